// The binding tables of the MIDlet, display, canvas and event natives, and the helpers they
// share with their tests.
#pragma once

#include "platform/vm/Bindings.h"

#include <cstdint>
#include <span>

std::span<const platform::vm::NativeBinding> mvMidletNatives_bindings();
std::span<const platform::vm::NativeBinding> mvEventNatives_bindings();

// The length of the UTF-8 bytes without a sequence cut off at their end.
int32_t mvNative_utf8WholeLength(const char* bytes, int32_t length);

// The canvas's kept screen size and layout mode, and its game-action table (27 key indexes).
struct MvCanvasScreenInfo {
    int32_t width;
    int32_t height;
    int32_t mode; // 0 full screen, 2 normal
};
MvCanvasScreenInfo mvCanvas_getScreenInfo();
