// The size a new screen is made with: the device's screen setting, read where the window layer
// reads it for GetSystemMetrics, so that the screen and the metrics always agree.
#include "platform/display/Screen.h"

#include "platform/user/Metrics.h"

namespace platform::display {

ScreenSize ConfiguredScreenSize()
{
    platform::user::ScreenSize size = platform::user::ConfiguredScreenSize();
    return { size.width, size.height };
}

} // namespace platform::display
