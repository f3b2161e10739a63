// Small wide-text helpers of the security core, shared by the push code and its addresses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The value of the decimal digits at the start (no sign; 0 when there are none).
int32_t DecimalPrefixValueW(const std::u16string& text);
// The pieces between separators, in order; with keepEmpty 0 the empty pieces are dropped.
void SplitTextW(const std::u16string& text, char16_t separator, int32_t keepEmpty,
    std::vector<std::u16string>& pieces);
std::vector<std::u16string> SplitWString(const std::u16string& text, char16_t separator);
// Like ReadTextLine over UTF-16: 0 at the end; else the line (CR, LF or CR LF ends it) and 1.
int32_t ReadTextLineW(const std::u16string& text, size_t& position, std::u16string& line);
