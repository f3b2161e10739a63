// Until the VM window takes the exception hand-over: the line is dropped.
#include "host/VmWndException.h"

void PostExceptionText(const char16_t*) { }
