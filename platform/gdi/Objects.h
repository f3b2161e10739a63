// GDI's objects (bitmaps, pens, brushes, fonts, regions) and device contexts live in typed
// handle tables of one process-wide module; an HGDIOBJ or HDC is a table handle, checked on
// every use, so that a stale, forged or wrong-type handle is refused like any bad argument.
// Objects are shared: a device context holds what is selected into it, so deleting a selected
// pen, brush or font only retires its handle. Tables and selection flags are locked; a device
// context itself belongs to the thread that draws through it, as in Windows.
#pragma once

#include "platform/gdi/FontTypes.h"
#include "platform/gdi/Surface.h"
#include "platform/win/Errors.h"
#include "platform/win/HandleTable.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::gdi {

enum class ObjectKind { Bitmap, Pen, Brush, Font, Region };

class GdiObject {
public:
    explicit GdiObject(ObjectKind kind)
        : m_kind(kind)
    {
    }
    virtual ~GdiObject() = default;
    ObjectKind Kind() const { return m_kind; }

    std::uint32_t handle = 0; // set once inserted
    bool stock = false; // stock objects ignore DeleteObject

private:
    ObjectKind m_kind;
};

class BitmapObject : public GdiObject {
public:
    BitmapObject()
        : GdiObject(ObjectKind::Bitmap)
    {
    }
    std::vector<BYTE> storage; // never resized once the surface points into it
    Surface surface;
    bool dibSection = false;
    BITMAPINFOHEADER header {}; // as the caller described the section
    DWORD masks[3] {};
    bool selected = false; // into a memory DC; under SelectionLock()
};

class PenObject : public GdiObject {
public:
    PenObject(int style, int width, COLORREF color)
        : GdiObject(ObjectKind::Pen)
        , style(style)
        , width(width)
        , color(color)
    {
    }
    int style;
    int width;
    COLORREF color;
};

class BrushObject : public GdiObject {
public:
    BrushObject(UINT style, COLORREF color)
        : GdiObject(ObjectKind::Brush)
        , style(style)
        , color(color)
    {
    }
    UINT style;
    COLORREF color;
};

class RegionObject : public GdiObject {
public:
    explicit RegionObject(const RECT& rect)
        : GdiObject(ObjectKind::Region)
        , rect(rect)
    {
    }
    RECT rect; // only rectangles; an empty one is an empty region
};

class FontFace;
class FontObject : public GdiObject {
public:
    explicit FontObject(const LOGFONTW& logFont)
        : GdiObject(ObjectKind::Font)
        , logFont(logFont)
    {
    }
    LOGFONTW logFont;
    std::mutex faceLock;
    std::shared_ptr<FontFace> face; // made on first use (FaceOf), under faceLock
};

class DeviceContext;
class ImageList;
struct IconObject;

// The module's process-wide state, made on first use.
struct GdiModule {
    GdiModule();
    ~GdiModule();
    win::HandleTable<GdiObject> objects { 0x47 };
    win::HandleTable<DeviceContext> dcs { 0x44 };
    win::HandleTable<ImageList> imageLists { 0x49 };
    win::HandleTable<IconObject> icons { 0x4E };
    std::array<std::shared_ptr<GdiObject>, DEFAULT_GUI_FONT + 1> stock;
    std::shared_ptr<BitmapObject> defaultBitmap;
    std::array<std::shared_ptr<BrushObject>, kSysColorCount> sysColorBrushes;
    std::mutex selectionLock;
};
GdiModule& Module();
// Tests: forget every object, device context and image list; stock objects are made anew.
void ResetGdiForTests();

template <typename H> H ToHandle(std::uint32_t value)
{
    return reinterpret_cast<H>(static_cast<std::uintptr_t>(value));
}
inline std::uint32_t FromHandle(const void* handle)
{
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    return value > 0xFFFFFFFFu ? 0 : std::uint32_t(value);
}

// Enters the object; null with ERROR_NOT_ENOUGH_MEMORY when the table is full.
HGDIOBJ InsertObject(std::shared_ptr<GdiObject> object);
// The object of `handle` when it is one of `kind`; otherwise null with ERROR_INVALID_HANDLE.
std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle);
template <typename T> std::shared_ptr<T> LookupObjectAs(HGDIOBJ handle, ObjectKind kind)
{
    std::shared_ptr<GdiObject> object = LookupObject(handle);
    if (!object || object->Kind() != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}
// A brush handle, or a system colour index + 1 in its place (as FillRect and the window
// classes accept).
std::shared_ptr<BrushObject> LookupBrush(HBRUSH brush);

template <typename T> std::shared_ptr<T> StockAs(int index)
{
    return std::static_pointer_cast<T>(Module().stock[index]);
}

} // namespace platform::gdi
