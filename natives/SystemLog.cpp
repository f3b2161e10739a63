/*
 * Converts Java text to UTF-8 piece by piece and logs it; 600 characters give pieces of 255, 255
 * and 90.
 */
#include "natives/SystemLog.h"

#include "vmservices/mvLog.h"
#include "vmservices/mvUtf.h"

#include <algorithm>

void SystemLogPrint(const char16_t* chars, std::int32_t length)
{
    // A UTF-16 unit takes at most three bytes of UTF-8.
    char piece[kSystemLogPieceChars * 3 + 1];
    for (std::int32_t start = 0; start < length; start += kSystemLogPieceChars) {
        const std::int32_t count = std::min(kSystemLogPieceChars, length - start);
        std::int32_t bytes = 0;
        // A piece that cannot be converted is logged as empty text, and the loop goes on.
        if (vmUnicodeToUtf8(chars + start, count, piece, sizeof piece - 1, &bytes) < 0)
            bytes = 0;
        piece[bytes] = '\0';
        mvLog_info("%s", piece);
    }
}
