// The device a real host runs on in the run tests, and its screen as they read it: 0x00RRGGBB
// pixels from a PNG file (libpng is the reader) or from mivrel-screen's capture of the device.
#pragma once

#include "platform/testsupport/TestSupport.h"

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

// Prepares the test's device root as `mivrel-device prepare` does for a run of the host: its
// install directory with the host and its language module, the settings the host reads (a 16 MiB
// heap, the trace log on) and the ROM overlay a fresh handset starts from. False on a failure.
bool PrepareHostDevice(const platform::testsupport::TestDeviceRoot& root);

bool ReadPng(const std::string& path, Screen& s);
// The device's screen, captured to `path`; empty when the capture fails.
Screen CaptureDevice(const std::string& path);

} // namespace run_test
