// Text splitting and leading decimal values; see TextFields.h.
#include "qzc/src/TextFields.h"

#include <limits>

// Cuts a wide text at each separator by repeated finds, and reads a leading decimal number digit
// by digit; neither keeps state between calls.
void SplitTextW(const std::u16string& text, char16_t separator, int keepEmpty,
    std::vector<std::u16string>& pieces)
{
    pieces.clear();
    if (text.empty()) {
        if (keepEmpty)
            pieces.emplace_back();
        return;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        const std::size_t stop = end == std::u16string::npos ? text.size() : end;
        if (keepEmpty || stop > start)
            pieces.push_back(text.substr(start, stop - start));
        if (end == std::u16string::npos)
            return;
        // With keepEmpty set, "a;" leaves start at 2, the text's size, where substr still gives
        // the empty last piece.
        start = end + 1;
    }
}

int32_t DecimalPrefixValueW(const std::u16string& text)
{
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        // Tested after each digit, so the 64-bit value cannot overflow however many digits follow.
        if (value > kMax)
            return static_cast<int32_t>(kMax);
    }
    return static_cast<int32_t>(value);
}
