// See DeviceScreen.h.
#include "natives/tests/run/DeviceScreen.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <cstdlib>

#include <png.h>

namespace run_test {

bool PrepareHostDevice(const platform::testsupport::TestDeviceRoot& root)
{
    if (!platform::win::PrepareDeviceRoot({ { "Mivrel_VM.exe", MIVREL_VM_PROGRAM },
            { "Mivrel_VM.exe.0409.mui", MIVREL_VM_LANGUAGE_MODULE } }))
        return false;
    RegUtil::SetString(
        HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"JavaHeapSize", 0x1000000, 1);
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"TraceLog", 1, 1);
    const std::string source = std::getenv("MIVREL_SOURCE_DIR");
    return platform::testsupport::RunCommand(
               { source + "/scripts/device-overlay",
                   root.FsPath("Program Files/Mivrel/QZFS2_Rom.bin") })
               .exitCode
        == 0;
}

bool ReadPng(const std::string& path, Screen& s)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        return false;
    s.width = int(image.width);
    s.height = int(image.height);
    s.rgb.clear();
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

} // namespace run_test
