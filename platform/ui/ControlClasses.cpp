// The standard and common control classes, registered once per process as system classes
// (they outlive the tests' resets of the window layer, as the handset's do its programs).
#include "platform/ui/ControlBase.h"
#include "platform/win/Edge.h"

#include <mutex>

namespace platform::ui {

bool EnsureControlClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterStaticClass();
        RegisterButtonClass();
        RegisterEditClass();
        RegisterScrollBarClass();
        RegisterListBoxClass();
        RegisterComboBoxClass();
        RegisterListViewClass();
        RegisterProgressClass();
        RegisterUpDownClass();
    });
    WNDCLASSW wc {};
    return GetClassInfoW(nullptr, WC_LISTVIEW, &wc) != FALSE;
}

} // namespace platform::ui

void InitCommonControls()
{
    platform::win::Guarded([&] { platform::ui::EnsureControlClasses(); });
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return platform::ui::EnsureControlClasses() ? TRUE : FALSE;
    });
}
