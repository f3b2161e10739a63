// The VM window's exception hand-over: the lines are kept for the test.
#include "host/VmWndException.h"

#include "host/tests/fakes/PropertyStubs.h"
#include "platform/win/Utf.h"

void PostExceptionText(const char16_t* line)
{
    property_stubs::ExceptionRecorder().Record(
        platform::win::ToUtf8(line ? line : u"", platform::win::LoneSurrogates::Keep));
}
