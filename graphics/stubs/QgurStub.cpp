// Until the native scroll bar is built: the toolkit's classes keep their own handlers.
#include "graphics/Qgur.h"

int32_t QgurInitialize(int32_t, const char* const*) { return 0; }
