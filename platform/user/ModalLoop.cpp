// Nested message loops of dialogs and message boxes. The loop looks at its queue the way
// GetMessageW does, and asks whether it has ended after every look, so that a dialog ended by a
// sent message (served while the loop waited) does not wait for one more posted message.
#include "platform/user/ModalLoop.h"

#include "platform/user/MessageQueue.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowInternals.h"

namespace platform::user {

namespace {

thread_local int t_modalDepth = 0;

} // namespace

bool RunModalLoop(const ModalLoop& loop)
{
    struct Depth {
        Depth() { ++t_modalDepth; }
        ~Depth() { --t_modalDepth; }
    } depth;
    std::function<bool()> ended = [&] { return loop.ended && loop.ended(); };
    MessageFilter anything;
    for (;;) {
        if (ended())
            return true;
        MSG msg {};
        int got = NextMessage(msg, anything, nullptr, &ended);
        if (got < 0)
            return true;
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam)); // for the loop outside
            return false;
        }
        if (loop.preTranslate && loop.preTranslate(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

int ModalLoopDepth() { return t_modalDepth; }

} // namespace platform::user
