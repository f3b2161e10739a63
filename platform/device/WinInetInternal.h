// What the WinINet stand-in's two units share: the request option that WinInetHttp.cpp answers
// for InternetQueryOptionW (WinInet.cpp).
#pragma once

#include "platform/device/WinInet.h"

namespace platform::device {

BOOL QueryCertificateOption(HINTERNET request, void* buffer, DWORD* length);

} // namespace platform::device
