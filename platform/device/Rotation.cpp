// Turning the screen: the angle the system reads, then the shell's reset notification to every
// top-level window of the device, in whatever process.
#include "platform/device/Simulator.h"
#include "platform/device/SimulatorStore.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Messages.h"
#include "platform/win/Errors.h"

namespace platform::device {

bool RotateScreen(DWORD angleDegrees)
{
    if (angleDegrees % 90 != 0 || angleDegrees >= 360) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    LONG result = WriteDword(kRotationKey, kRotationAngleValue, angleDegrees);
    if (result != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(result));
        return false;
    }
    // Written before the broadcast, so that every window reads the new angle when it hears.
    platform::user::BroadcastToTopLevelWindows(WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
    return true;
}

} // namespace platform::device
