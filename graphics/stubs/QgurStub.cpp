// Until the native date and time editor is built: no date editor opens, and a date field's
// value is formatted as no text.
#include "graphics/Qgur.h"

void QgurDateFieldGetString(int32_t, int32_t, int32_t) { }
int32_t QgurDateFieldLaunchDateModule(int32_t) { return 0; }
int32_t QgurDateFieldCancelDateModule(int32_t) { return 0; }
