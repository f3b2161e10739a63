// The handset's screen as the run tests read it: 0x00RRGGBB pixels from a PNG file (libpng is
// the reader) or from mivrel-screen's capture of the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace run_test {

struct Screen {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb; // 0x00RRGGBB
    uint32_t At(int x, int y) const { return rgb[size_t(y) * width + x]; }
};

bool ReadPng(const std::string& path, Screen& s);
// The device's screen, captured to `path`; empty when the capture fails.
Screen CaptureDevice(const std::string& path);

} // namespace run_test
