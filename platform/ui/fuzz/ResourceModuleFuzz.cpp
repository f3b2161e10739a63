// libFuzzer target: resource modules as a program meets them. The first byte chooses the input:
// even, the rest is a resource source that the compiler turns into an image; odd, the rest is
// a raw image. The image is loaded as a language module from the device's file system, and
// every entry its table names is read through the calls a program makes (dialogs, menus, menu
// bars, strings, icons and bitmaps), so that any read outside the module shows under ASan.
#include "platform/gdi/Gdi.h"
#include "platform/ui/DialogInternals.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ResourceFormat.h"
#include "platform/ui/Resources.h"
#include "platform/ui/tool/ResourceCompiler.h"
#include "platform/user/Metrics.h"
#include "platform/win/DeviceRoot.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {

using namespace platform::user;

// A device root of its own for the run, removed at exit.
struct FuzzDevice {
    FuzzDevice()
    {
        std::random_device seed;
        root = std::filesystem::temp_directory_path()
            / ("mivrel-fuzz-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(root);
        platform::win::SetDeviceRootForTests(root.string());
        module = platform::win::DeviceFsDir() + "/fuzz.mui";
    }
    ~FuzzDevice()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path root;
    std::string module;
};

FuzzDevice& Device()
{
    static FuzzDevice device;
    return device;
}

void ReadEntry(HMODULE module, std::uint32_t type, std::uint32_t id)
{
    if (type > 0xFFFF || id == 0 || id > 0xFFFF)
        return; // named entries are found by the same lookups
    LPCWSTR name = MAKEINTRESOURCEW(id);
    switch (type) {
    case resfmt::kTypeDialog:
        if (HRSRC found = FindResourceW(module, name, RT_DIALOG)) {
            ParsedTemplate parsed;
            ParseDialogTemplate(LockResource(LoadResource(module, found)), parsed);
        }
        break;
    case resfmt::kTypeMenu:
        if (HMENU menu = LoadMenuW(module, name))
            DestroyMenu(menu);
        break;
    case resfmt::kTypeRcData: {
        MenuBarResource bar;
        LoadMenuBarResource(module, id, bar);
        break;
    }
    case resfmt::kTypeString:
        for (UINT slot = 0; slot < resfmt::kStringsPerBlock; ++slot) {
            UINT string = (id - 1) * resfmt::kStringsPerBlock + slot;
            char16_t copy[8];
            LoadStringW(module, string, copy, 8);
            const char16_t* pointer = nullptr;
            if (LoadStringW(module, string, reinterpret_cast<LPWSTR>(&pointer), 0) > 0 && pointer)
                for (; *pointer; ++pointer) { }
        }
        break;
    case resfmt::kTypeGroupIcon:
        if (HANDLE icon = LoadImageW(module, name, IMAGE_ICON, 0, 0, 0))
            DestroyIcon(static_cast<HICON>(icon));
        break;
    case resfmt::kTypeBitmap:
        if (HANDLE bitmap = LoadImageW(module, name, IMAGE_BITMAP, 0, 0, 0))
            DeleteObject(bitmap);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::vector<std::uint8_t> image;
    if (data[0] % 2 == 0) {
        try {
            image = platform::ui::rc::CompileResources(
                std::string(data + 1, data + size), "/nonexistent");
        } catch (const std::runtime_error&) {
            return 0;
        }
    } else {
        image.assign(data + 1, data + size);
    }
    const FuzzDevice& device = Device();
    std::ofstream(device.module, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    HMODULE module = LoadLibraryExW(u"\\fuzz.mui", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return 0;
    // The module took its checks: its table lies inside the image.
    std::size_t count = resfmt::Read16(image.data() + 6);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = image.data() + resfmt::kHeaderBytes + i * resfmt::kEntryBytes;
        ReadEntry(module, resfmt::Read32(entry), resfmt::Read32(entry + 4));
    }
    FreeLibrary(module);
    return 0;
}
