// The error dialog's scripted answers; see InternetErrorDlg.h.
#include "platform/shell/InternetErrorDlg.h"

#include "platform/ui/Scripted.h"
#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"

#include <deque>
#include <mutex>
#include <utility>

namespace {

// Answers the error dialog from scripts, with queued credentials used first in, first out. Tests
// fill the queue, and a retry answer takes one pair from it and hands it to the device layer for
// that request.
struct DialogModule {
    std::mutex lock;
    std::deque<std::pair<std::string, std::string>> credentials;
};

DialogModule& Dialog() { return platform::win::Module<DialogModule>(); }

void ForgetQueuedCredentials()
{
    std::lock_guard hold(Dialog().lock);
    Dialog().credentials.clear();
}

MIVREL_TEST_RESET(Shell, ForgetQueuedCredentials);

} // namespace

DWORD InternetErrorDlg(HWND, HINTERNET request, DWORD, DWORD, void**)
{
    const DWORD answer = platform::user::TakeInternetErrorDialogAnswer().value_or(ERROR_CANCELLED);
    // Other answers leave the credentials queued. A retry with none queued is still returned, just
    // without a password.
    if (answer == ERROR_INTERNET_FORCE_RETRY) {
        DialogModule& dialog = Dialog();
        std::lock_guard hold(dialog.lock);
        if (!dialog.credentials.empty()) {
            // The pair is passed from the queue's front, so it is removed only after the call.
            platform::device::InternetRememberCredentials(
                request, dialog.credentials.front().first, dialog.credentials.front().second);
            dialog.credentials.pop_front();
        }
    }
    return answer;
}

namespace platform::shell {

void QueueInternetErrorDialogCredentials(const std::string& user, const std::string& password)
{
    std::lock_guard hold(Dialog().lock);
    Dialog().credentials.emplace_back(user, password);
}

} // namespace platform::shell
