// Key and pen events handed to the window layer's injection, which finds the window they go to
// and keeps the device's key state (so the previous-state bit is right across processes).
#include "platform/display/Input.h"

#include "platform/user/Input.h"
#include "platform/user/UserErrors.h"
#include "platform/win/Errors.h"

namespace platform::display {

namespace {

bool Key(UINT virtualKey, bool down, UINT repeatCount)
{
    if (platform::user::InjectKey(virtualKey, down, repeatCount))
        return true;
    if (GetLastError() == ERROR_SUCCESS)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

} // namespace

bool SendKey(UINT virtualKey, KeyAction action, UINT repeatCount)
{
    if (virtualKey < 1 || virtualKey > 254 || repeatCount < 1 || repeatCount > 0xFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    if (action != KeyAction::Up && !Key(virtualKey, true, repeatCount))
        return false;
    // A release counts once, whatever the press's repeat count.
    return action == KeyAction::Down || Key(virtualKey, false, 1);
}

bool SendPen(PenAction action, int x, int y)
{
    using platform::user::InjectPen;
    SetLastError(ERROR_SUCCESS);
    platform::user::PenAction userAction = action == PenAction::Down
        ? platform::user::PenAction::Down
        : action == PenAction::Move ? platform::user::PenAction::Move
                                    : platform::user::PenAction::Up;
    if (InjectPen(userAction, x, y))
        return true;
    if (GetLastError() == ERROR_SUCCESS)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

bool Tap(int x, int y) { return SendPen(PenAction::Down, x, y) && SendPen(PenAction::Up, x, y); }

} // namespace platform::display
