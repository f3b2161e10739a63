// Small text helpers of the suite store's readers: splitting a wide text at a separator, and the
// value of a text's leading decimal digits. Used by the push registry, connection addresses
// and the certificate table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Clears `pieces` and fills it with the texts between separators, in order. With keepEmpty 0
// empty pieces are dropped (an empty text gives none); with 1 every piece stays, a leading and
// a trailing empty one included (an empty text gives one empty piece).
void SplitTextW(const std::u16string& text, char16_t separator, int keepEmpty,
    std::vector<std::u16string>& pieces);
// The value of the digits 0-9 at the start of the text (no sign, stops at the first other
// character), 0 when there is none; saturates at INT32_MAX.
int32_t DecimalPrefixValueW(const std::u16string& text);
