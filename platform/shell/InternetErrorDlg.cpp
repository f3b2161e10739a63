// The error dialog's scripted answers; see InternetErrorDlg.h.
#include "platform/shell/InternetErrorDlg.h"

#include "platform/ui/Scripted.h"
#include "platform/win/Errors.h"

#include <deque>
#include <mutex>
#include <utility>

namespace {

std::mutex g_lock;
std::deque<std::pair<std::string, std::string>> g_credentials;

} // namespace

DWORD InternetErrorDlg(HWND, HINTERNET request, DWORD, DWORD, void**)
{
    const DWORD answer = platform::user::TakeInternetErrorDialogAnswer().value_or(ERROR_CANCELLED);
    if (answer == ERROR_INTERNET_FORCE_RETRY) {
        std::lock_guard hold(g_lock);
        if (!g_credentials.empty()) {
            platform::device::InternetRememberCredentials(
                request, g_credentials.front().first, g_credentials.front().second);
            g_credentials.pop_front();
        }
    }
    return answer;
}

namespace platform::shell {

void QueueInternetErrorDialogCredentials(const std::string& user, const std::string& password)
{
    std::lock_guard hold(g_lock);
    g_credentials.emplace_back(user, password);
}

} // namespace platform::shell
