// What the recording native editors of the toolkit's tests saw and will answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace toolkit_test {

struct NativeEditors {
    // "launch N", "cancel N", "verify N", "date launch N", "date cancel N" in order.
    std::vector<std::string> calls;
    int32_t answer = 0;
    // The text a cancel writes back (none when empty).
    std::u16string writeBack;
    // Texts up to this length are acceptable.
    int32_t acceptableLength = 1000;
    void Clear() { *this = NativeEditors {}; }
};
NativeEditors& Editors();

} // namespace toolkit_test
