// The module's tables and stock objects, and the typed lookups every call goes through.
#include "platform/gdi/Objects.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Icons.h"
#include "platform/win/ModuleState.h"

namespace platform::gdi {
namespace {

// The module is made again after a test's reset; the slot lives as long as the process.
struct ModuleSlot {
    std::mutex lock;
    std::unique_ptr<GdiModule> module;
};

ModuleSlot& Slot() { return platform::win::Module<ModuleSlot>(); }

// Inserts through the module passed in, because InsertObject would call Module(), whose lock is
// already held while the constructor runs. `object` is not moved into the table, since the last
// line still needs it. Slots of `stock` that the constructor does not fill stay null.
void AddStock(GdiModule& module, int index, std::shared_ptr<GdiObject> object)
{
    object->stock = true;
    object->handle = module.objects.Insert(object);
    module.stock[index] = std::move(object);
}

} // namespace

GdiModule::GdiModule()
{
    AddStock(*this, WHITE_BRUSH, std::make_shared<BrushObject>(BS_SOLID, RGB(255, 255, 255)));
    AddStock(*this, LTGRAY_BRUSH, std::make_shared<BrushObject>(BS_SOLID, RGB(192, 192, 192)));
    AddStock(*this, GRAY_BRUSH, std::make_shared<BrushObject>(BS_SOLID, RGB(128, 128, 128)));
    AddStock(*this, DKGRAY_BRUSH, std::make_shared<BrushObject>(BS_SOLID, RGB(64, 64, 64)));
    AddStock(*this, BLACK_BRUSH, std::make_shared<BrushObject>(BS_SOLID, RGB(0, 0, 0)));
    AddStock(*this, NULL_BRUSH, std::make_shared<BrushObject>(BS_NULL, 0));
    AddStock(*this, WHITE_PEN, std::make_shared<PenObject>(PS_SOLID, 1, RGB(255, 255, 255)));
    AddStock(*this, BLACK_PEN, std::make_shared<PenObject>(PS_SOLID, 1, RGB(0, 0, 0)));
    AddStock(*this, NULL_PEN, std::make_shared<PenObject>(PS_NULL, 1, 0));
    AddStock(*this, SYSTEM_FONT, std::make_shared<FontObject>(SystemLogFont()));
    AddStock(*this, DEFAULT_GUI_FONT, std::make_shared<FontObject>(SystemLogFont()));

    // The bitmap a new memory DC holds: one pixel of the screen's format.
    auto one = std::make_shared<BitmapObject>();
    // The pixel takes two of the four bytes and the rest pads the row to a DWORD. The storage is
    // sized before the surface takes its pointer, since a later resize could move it.
    one->storage.assign(4, 0);
    one->surface = { one->storage.data(), 4, 1, 1, PixelFormat::Rgb565 };
    one->stock = true;
    one->handle = objects.Insert(one);
    defaultBitmap = std::move(one);

    for (int i = 0; i < kSysColorCount; ++i) {
        auto brush = std::make_shared<BrushObject>(BS_SOLID, GetSysColor(i));
        brush->stock = true;
        brush->handle = objects.Insert(brush);
        sysColorBrushes[i] = std::move(brush);
    }
}

// Defaulted here, where DeviceContext, ImageList and IconObject are complete; Objects.h only
// forward-declares them.
GdiModule::~GdiModule() = default;

GdiModule& Module()
{
    // Held through the construction, so two threads making the first call get the same module. The
    // reference stays valid until ResetGdiForTests takes the module out of the slot.
    std::lock_guard lock(Slot().lock);
    auto& slot = Slot().module;
    if (!slot)
        slot = std::make_unique<GdiModule>();
    return *slot;
}

void ResetGdiForTests()
{
    std::unique_ptr<GdiModule> old;
    {
        // Only the move happens under the lock. The old module is destroyed on return, so a
        // destructor that reaches Module() does not block on this lock.
        std::lock_guard lock(Slot().lock);
        old = std::move(Slot().module);
    }
    SetFontBackendForTests(std::nullopt);
}
MIVREL_TEST_RESET(Gdi, ResetGdiForTests);

HGDIOBJ InsertObject(std::shared_ptr<GdiObject> object)
{
    // Taken before the move empties `object`. When Insert returns 0 the reference is not used
    // again, as nothing may own the object any more.
    GdiObject& raw = *object;
    std::uint32_t handle = Module().objects.Insert(std::move(object));
    if (handle == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    raw.handle = handle;
    return ToHandle<HGDIOBJ>(handle);
}

std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle)
{
    std::shared_ptr<GdiObject> object = Module().objects.Lookup(FromHandle(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

std::shared_ptr<BrushObject> LookupBrush(HBRUSH brush)
{
    auto value = reinterpret_cast<std::uintptr_t>(brush);
    // Value 6 gives sysColorBrushes[5]; 0 and values above kSysColorCount go on to the handle
    // table.
    if (value >= 1 && value <= std::uintptr_t(kSysColorCount))
        return Module().sysColorBrushes[value - 1];
    return LookupObjectAs<BrushObject>(reinterpret_cast<HGDIOBJ>(brush), ObjectKind::Brush);
}

} // namespace platform::gdi
