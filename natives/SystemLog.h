// The levelled log as com/mivrel/util/SystemLog writes to it: Java text at info level in
// pieces of at most 255 characters, each as one "%s". VM run thread.
#pragma once

#include <cstdint>

constexpr std::int32_t kSystemLogPieceChars = 255;

void SystemLogPrint(const char16_t* chars, std::int32_t length);
