// Nested message loops for dialogs and message boxes: the calling thread keeps dispatching its
// posted messages and serving sent ones until the loop is ended. A WM_QUIT met inside ends the
// loop and is posted again, so that the outer loop ends too.
#pragma once

#include "platform/user/UserTypes.h"

#include <functional>

namespace platform::user {

struct ModalLoop {
    // Asked before each wait and after each message; true ends the loop.
    std::function<bool()> ended;
    // Sees each message before TranslateMessage / DispatchMessageW; true when it handled it
    // (a dialog's keyboard navigation).
    std::function<bool(MSG& msg)> preTranslate;
};

// False when WM_QUIT ended the loop.
bool RunModalLoop(const ModalLoop& loop);
// Modal loops now running on the calling thread.
int ModalLoopDepth();

} // namespace platform::user
