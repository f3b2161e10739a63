// The device a real host runs on in the run tests, and its screen as they read it: 0x00RRGGBB
// pixels from a PNG file (libpng is the reader) or from mivrel-screen's capture of the device.
#pragma once

#include "platform/shell/ShellService.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Windows.h"

#include <gtest/gtest.h>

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

// A test of the host on a prepared device root under the handset's shell (which redraws its
// strips whenever a window or its state changes); the VM process the test starts is ended
// whatever the test's outcome.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrepareHostDevice(m_root));
        ASSERT_TRUE(platform::shell::StartShell());
    }
    void TearDown() override
    {
        if (m_process.hProcess) {
            TerminateProcess(m_process.hProcess, 1);
            WaitForSingleObject(m_process.hProcess, 10000);
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
        }
        platform::shell::StopShell();
    }

    // Installs the suite `name` (vendor "Mivrel Tests") from its descriptor and a JAR of the
    // compiled classes under `manifest`, then starts its first MIDlet in the host.
    void InstallAndStart(const std::string& name, const std::string& manifest, const char* classes);
    // The host's trace so far, as UTF-8.
    std::string Trace() const;
    // Waits until the trace holds `text` at least `times` times.
    bool Shows(const std::string& text, int times = 1) const;

    platform::testsupport::TestDeviceRoot m_root;
    platform::testsupport::ScratchDir m_dir;
    PROCESS_INFORMATION m_process {};
};

bool ReadPng(const std::string& path, Screen& s);
// The device's screen, captured to `path`; empty when the capture fails.
Screen CaptureDevice(const std::string& path);

} // namespace run_test
