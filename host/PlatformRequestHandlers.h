// The VM window's handling of a MIDlet's platform requests: a web address is offered to the
// browser, a "tel:" number to the phone, each after the user said yes in a box; anything else is
// dropped. The list itself is PlatformRequests.h's.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <string>

constexpr UINT kStrOpenBrowser = 1470; // %s: the address
constexpr UINT kStrDialNumber = 1481; // %s: the number
constexpr size_t kPlatformRequestTextChars = 1280;

// The list's poster: posts WM_PLATFORM_REQUEST when the MIDlet runs (state 1).
void PostPlatformRequestWhenRunning();
LRESULT VmWnd_OnPlatformRequest(UINT message, WPARAM wParam, LPARAM lParam);
void OnPlatformRequest(const std::u16string& address);
void DialNumber(const std::u16string& address);
