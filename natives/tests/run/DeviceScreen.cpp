// See DeviceScreen.h.
#include "natives/tests/run/DeviceScreen.h"

#include "platform/testsupport/TestSupport.h"

#include <png.h>

namespace run_test {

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
