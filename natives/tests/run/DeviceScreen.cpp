// See DeviceScreen.h.
#include "natives/tests/run/DeviceScreen.h"

#include "platform/testsupport/Files.h"
#include "platform/testsupport/Java.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <png.h>

namespace run_test {

// Sets up a device for the real host, installs and starts test suites on it, and reads back what
// they did. Results come by two paths: the screen, captured to a PNG file and decoded into pixels,
// and the trace file, polled for expected text. The device root must be prepared before a suite is
// installed, since the install and the trace both depend on it.
bool PrepareHostDevice(const platform::testsupport::TestDeviceRoot& root)
{
    if (!platform::win::PrepareDeviceRoot({ { "Mivrel_VM.exe", MIVREL_VM_PROGRAM },
            { "Mivrel_VM.exe.0409.mui", MIVREL_VM_LANGUAGE_MODULE } }))
        return false;
    RegUtil::SetString(
        HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"JavaHeapSize", 0x1000000, 1);
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"TraceLog", 1, 1);
    return platform::testsupport::WriteRomOverlay(root);
}

// Fills the screen only after the whole picture has decoded, so on a false return the caller's old
// contents are still there.
bool ReadPng(const std::string& path, Screen& s)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Set between the two read calls: it makes libpng convert to three bytes a pixel, and the
    // buffer size below is computed from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        return false;
    s.width = int(image.width);
    s.height = int(image.height);
    s.rgb.clear();
    // Packs each byte triple into one value: 0x10, 0x20, 0x40 becomes 0x102040.
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        s.rgb.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
    return true;
}

Screen CaptureDevice(const std::string& path)
{
    Screen s;
    if (platform::testsupport::RunCommand({ MIVREL_SCREEN_TOOL, "capture", path }).exitCode != 0
        || !ReadPng(path, s))
        s = Screen {};
    return s;
}

// The ASSERT macros return from this helper alone, so a calling test goes on after a failure here.
void HostTest::InstallAndStart(
    const std::string& name, const std::string& manifest, const char* classes)
{
    // Shared by the JAR's manifest and the JAD, so the attributes in both agree.
    const std::string descriptor = "MIDlet-Name: " + name
        + "\nMIDlet-Vendor: Mivrel Tests\nMIDlet-Version: 1.0\n" + manifest;
    const std::string manifestPath = m_dir / (name + ".mf");
    platform::testsupport::WriteTextFile(manifestPath, descriptor);
    const std::string jar = m_dir / (name + ".jar");
    platform::testsupport::RunTool({ "jar", "cfm", jar, manifestPath, "-C", classes, "." });
    const std::string jad = m_dir / (name + ".jad");
    // Written after the JAR, whose size on disk it has to state.
    platform::testsupport::WriteTextFile(jad,
        descriptor + "MIDlet-Jar-URL: " + name
            + ".jar\nMIDlet-Jar-Size: " + std::to_string(std::filesystem::file_size(jar)) + "\n");
    const auto installed = platform::testsupport::RunCommand({ MIVREL_INSTALL_TOOL, jad });
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    // Widens the name char by char, which suits ASCII only; the vendor is quoted because it holds
    // a space.
    std::u16string line = u"-SuiteName " + std::u16string(name.begin(), name.end())
        + u" -VendorName \"Mivrel Tests\"";
    ASSERT_TRUE(CreateProcessW(u"\\Program Files\\Mivrel\\Mivrel_VM.exe", line.data(), nullptr,
        nullptr, FALSE, 0, nullptr, nullptr, nullptr, &m_process));
}

std::string HostTest::Trace() const
{
    return platform::testsupport::RunCommand(
        { "sh", "-c",
            "iconv -f UTF-16LE -t UTF-8 '" + platform::win::InstallDirHostPath()
                + "/Mivrel_VM.trace.txt'" })
        .output;
}

// Rereads the whole trace on each poll, for up to 30 seconds. Matches may overlap, as the search
// resumes one character on: "aa" counts twice in "aaa".
bool HostTest::Shows(const std::string& text, int times) const
{
    return platform::testsupport::WaitUntil(
        [&] {
            const std::string trace = Trace();
            int seen = 0;
            for (auto at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
                ++seen;
            return seen >= times;
        },
        std::chrono::seconds(30));
}

} // namespace run_test
