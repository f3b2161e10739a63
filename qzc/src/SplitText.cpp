/*
 * Takes apart tables and records kept as UTF-16 text: one function cuts off a line, another cuts
 * text at a separator, and a third turns leading digits into a number. Nothing is kept between
 * calls; a caller reading lines holds the position and passes it back each time.
 */
#include "qzc/src/SplitText.h"

int32_t DecimalPrefixValueW(const std::u16string& text)
{
    int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is:
        // "2147483648" returns 2147483647.
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

void SplitTextW(const std::u16string& text, char16_t separator, int32_t keepEmpty,
    std::vector<std::u16string>& pieces)
{
    pieces.clear();
    if (text.empty()) {
        if (keepEmpty)
            pieces.emplace_back();
        return;
    }
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        // "a,,b" gives "a" and "b", or "a", "" and "b" with keepEmpty set.
        std::u16string piece = text.substr(start, end == std::u16string::npos ? end : end - start);
        if (keepEmpty || !piece.empty())
            pieces.push_back(std::move(piece));
        if (end == std::u16string::npos)
            return;
        start = end + 1;
    }
}

std::vector<std::u16string> SplitWString(const std::u16string& text, char16_t separator)
{
    std::vector<std::u16string> pieces;
    SplitTextW(text, separator, 0, pieces);
    return pieces;
}

int32_t ReadTextLineW(const std::u16string& text, size_t& position, std::u16string& line)
{
    if (position >= text.size())
        return 0;
    size_t end = position;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    line = text.substr(position, end - position);
    if (end < text.size() && text[end] == u'\r') {
        if (++end < text.size() && text[end] == u'\n')
            ++end;
    } else if (end < text.size()) {
        ++end;
    }
    position = end;
    return 1;
}
