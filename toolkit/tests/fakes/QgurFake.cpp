// The port's toolkit set-up as the fake port scripts it: the native scroll bar is not built,
// and the start's undoing needs a set-up that fails.
#include "graphics/Qgur.h"
#include "toolkit/tests/FakePort.h"

int32_t QgurInitialize(int32_t, const char* const*)
{
    toolkit_test::FakePort* port = toolkit_test::FakePort::CurrentOrNull();
    if (!port)
        return 0;
    ++port->qgurCalls;
    port->log.push_back("QgurInitialize");
    return port->qgurResult;
}
