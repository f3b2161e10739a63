// The natives of the ssl:// connections (com/ostrel/cldc/io/j2me/securesocket: the connection,
// its two streams, its security information and its server certificate) over the secure-socket
// port (wbx/mivrel_sock/QmSecureSocket.h), and of the https security information
// (com/ostrel/cldc/io/j2me/SecurityInfoImpl and ServerCertificate) over the HTTP port's security
// record (wbx/mivrel_sock/QmHttp.h). Operations end with a secure-socket event
// {3, port socket handle, code, value}. VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <cstdint>
#include <span>
#include <string>

std::span<const platform::vm::NativeBinding> SecureSocketNativeBindings();

// The serial number's bytes as upper-case hexadecimal pairs between colons ("0A:FF").
std::string mvSecure_serialText(const std::uint8_t* bytes, std::int32_t count);
// A certificate's validity time with a four-digit year: type 1 text of 13, 15, 17 or 19
// characters as it is; type 0 text two shorter with "20" before a first digit 0-4 and "19"
// before 5-9. Empty for anything else.
std::string mvSecure_validityText(const char* text, std::int32_t length, std::int32_t type);
