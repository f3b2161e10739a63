// Until the native scroll bar and the native editors are built: the toolkit's classes keep their
// own handlers, and no editor opens (an editor that is absent changes no text and formats no
// date, and every text is acceptable).
#include "graphics/Qgur.h"

int32_t QgurInitialize(int32_t, const char* const*) { return 0; }

int32_t QgurTextInputLaunchInputMethod(int32_t) { return 0; }
int32_t QgurTextInputCancelInputMethod(int32_t) { return 0; }
int32_t QgurTextInputGetMaxSize(int32_t, int32_t size) { return size <= 65535 ? size : 65535; }
int32_t QgurTextInputVerifyText(int32_t, const char16_t*, int32_t, int32_t) { return 1; }

void QgurDateFieldGetString(int32_t, int32_t, int32_t) { }
int32_t QgurDateFieldLaunchDateModule(int32_t) { return 0; }
int32_t QgurDateFieldCancelDateModule(int32_t) { return 0; }
