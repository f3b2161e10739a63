// The HTTP library's error dialog, which the handset's shell shows for a request that needs the
// user (a password, a certificate). The stand-in shows nothing: it answers with the scripted
// answer of platform/ui/Scripted.h, ERROR_CANCELLED when none is queued. With
// ERROR_INTERNET_FORCE_RETRY and credentials queued here, the dialog leaves them for the
// request's server, as the user's typed password would be.
#pragma once

#include "platform/device/WinInetAsync.h"
#include "platform/user/UserTypes.h"

#include <string>

constexpr DWORD FLAGS_ERROR_UI_FILTER_FOR_ERRORS = 0x01;
constexpr DWORD FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS = 0x02;
constexpr DWORD FLAGS_ERROR_UI_FLAGS_GENERATE_DATA = 0x04;

DWORD InternetErrorDlg(HWND owner, HINTERNET request, DWORD error, DWORD flags, void** data);

namespace platform::shell {

// The user name and password the next retry answer types in.
void QueueInternetErrorDialogCredentials(const std::string& user, const std::string& password);

} // namespace platform::shell
