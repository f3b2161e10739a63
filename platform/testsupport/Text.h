// Text in the byte form the host's codecs (iconv, python3) read and write: UTF-16LE.
#pragma once

#include <string>

namespace platform::testsupport {

std::string Utf16LeBytes(const std::u16string& text);
std::u16string FromUtf16LeBytes(const std::string& bytes); // an odd last byte is dropped

// python3's decoding of `bytes` with its `codec` and error handler (as bytes.decode takes them).
std::u16string PythonDecode(
    const std::string& bytes, const std::string& codec, const std::string& errors = "strict");

} // namespace platform::testsupport
