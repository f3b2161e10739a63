// Icons made by CreateIconIndirect and image lists. Masks are bitmaps of the screen's format:
// black where the image shows, white where the screen shows through (mask AND, then image XOR,
// as icons are drawn; an image list blacks out an image's transparent pixels when it adds it).
#include "platform/gdi/Icons.h"

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Raster.h"
#include "platform/win/Edge.h"

using namespace platform::gdi;

namespace {

// Keeps icons and image lists as bitmap objects and draws them through one masked routine. The
// public calls turn handles into shared objects, so an object stays alive during a call even if
// its handle is removed meanwhile. Bitmaps handed in are copied to RGB565, never kept. An image
// list holds images and masks in two vectors that must stay the same length, with a null mask for
// an image that has none; its lock guards both. Drawing goes from handle to DrawTarget to
// DrawMasked.
std::shared_ptr<BitmapObject> BitmapOf(HBITMAP bitmap)
{
    return LookupObjectAs<BitmapObject>(reinterpret_cast<HGDIOBJ>(bitmap), ObjectKind::Bitmap);
}

// A copy of `src` at width x height (stretched when the sizes differ), in the screen's format.
std::shared_ptr<BitmapObject> Resampled(const Surface& src, int srcX, int width, int height)
{
    std::shared_ptr<BitmapObject> copy = MakeBitmap(width, height, PixelFormat::Rgb565);
    if (!copy)
        return nullptr;
    // The wanted columns are clipped to the source, then shifted back so that they start at column
    // 0. With srcX 32, width 16 and a source 40 wide, source columns 32 to 39 land in 0 to 7.
    PixelRect area = PixelRect { srcX, 0, srcX + width, height }.Intersect(src.Bounds());
    if (!area.Empty())
        BlitRect(copy->surface, area.Offset(-srcX, 0), src, area.left, area.top, SourceOp::Copy);
    return copy;
}

// Sets the last error itself, so a caller that gets null only has to return its failure value.
std::shared_ptr<IconObject> LookupIcon(HICON icon)
{
    std::shared_ptr<IconObject> object = Module().icons.Lookup(FromHandle(icon));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Like LookupIcon, reports a bad handle through the last error. The list comes back unlocked;
// callers that touch its vectors must take its lock.
std::shared_ptr<ImageList> LookupList(HIMAGELIST list)
{
    std::shared_ptr<ImageList> object = Module().imageLists.Lookup(FromHandle(list));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// The AND keeps the screen where the mask is white and clears it where the mask is black; the
// image then goes on top. Over a screen pixel 0x1234, mask 0xFFFF and image 0 leave 0x1234, while
// mask 0 and image 0xF800 give 0xF800. The mask must go first, or it would wipe out the image.
void DrawMasked(DrawTarget& target, int x, int y, int width, int height, const BitmapObject* mask,
    const BitmapObject* image, SourceOp imageOp)
{
    auto draw = [&](const BitmapObject& bitmap, SourceOp op) {
        const Surface& s = bitmap.surface;
        // Decided for each bitmap by itself, so a mask and an image of different sizes both end up
        // covering the same area.
        if (s.width == width && s.height == height)
            CopyArea(target, x, y, width, height, s, 0, 0, op);
        else
            StretchArea(target, x, y, width, height, s, 0, 0, s.width, s.height, op);
    };
    if (mask)
        draw(*mask, SourceOp::And);
    // With no mask nothing was cleared, and XOR or OR would mix the image with the screen, so it
    // is copied instead.
    if (image)
        draw(*image, mask ? imageOp : SourceOp::Copy);
}

} // namespace

namespace platform::gdi {

// False when the handle is not in the icon table. A draw already under way keeps its own reference
// to the icon.
bool DestroyGdiIcon(HICON icon) { return Module().icons.Remove(FromHandle(icon)) != nullptr; }

} // namespace platform::gdi

HICON CreateIconIndirect(PICONINFO info)
{
    return platform::win::Guarded(HICON(nullptr), [&]() -> HICON {
        if (!info || (!info->hbmColor && !info->hbmMask)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto icon = std::make_shared<IconObject>();
        // The same steps serve both bitmaps. The icon enters the table only after the loop, so an
        // early return simply frees a half-made one.
        for (auto [handle, slot] : { std::pair { info->hbmColor, &icon->color },
                 std::pair { info->hbmMask, &icon->mask } }) {
            if (!handle)
                continue;
            std::shared_ptr<BitmapObject> bitmap = BitmapOf(handle);
            if (!bitmap)
                return nullptr;
            *slot = Resampled(bitmap->surface, 0, bitmap->surface.width, bitmap->surface.height);
            if (!*slot)
                return nullptr;
        }
        std::uint32_t handle = Module().icons.Insert(std::move(icon));
        // Insert gives 0 when it fails, so 0 is never a usable icon handle.
        if (!handle)
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return ToHandle<HICON>(handle);
    });
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        // The icon is looked up only when the DC is good, so a bad DC's error is not overwritten.
        std::shared_ptr<IconObject> object = dc ? LookupIcon(icon) : nullptr;
        if (!object)
            return FALSE;
        // One of the two is there, because CreateIconIndirect refuses an icon with neither. The
        // colour bitmap's size wins when both exist.
        const Surface& own = (object->color ? object->color : object->mask)->surface;
        if (width == 0)
            width = own.width;
        if (height == 0)
            height = own.height;
        DrawTarget target(*dc);
        if (!target.Ok())
            return FALSE;
        // A part whose flag is missing is passed as null: DI_IMAGE alone draws the colour bitmap
        // as a plain copy, DI_MASK alone only ANDs the mask.
        DrawMasked(target, x, y, width, height, (flags & DI_MASK) ? object->mask.get() : nullptr,
            (flags & DI_IMAGE) ? object->color.get() : nullptr, SourceOp::Xor);
        return TRUE;
    });
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon)
{
    return platform::win::Guarded(
        FALSE, [&]() -> BOOL { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); });
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int)
{
    return platform::win::Guarded(HIMAGELIST(nullptr), [&]() -> HIMAGELIST {
        // Zero must be refused because ImageList_Add and ImageList_AddIcon divide by these sizes.
        if (cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto list = std::make_shared<ImageList>();
        list->cx = cx;
        list->cy = cy;
        // The flags are only stored here. The initial and grow counts are ignored, since the
        // vectors grow as needed.
        list->flags = flags;
        std::uint32_t handle = Module().imageLists.Insert(std::move(list));
        if (!handle)
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return ToHandle<HIMAGELIST>(handle);
    });
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        // Drops the table's reference; a call still using the list keeps it alive until it
        // returns.
        if (!Module().imageLists.Remove(FromHandle(list))) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        return TRUE;
    });
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask)
{
    return platform::win::Guarded(-1, [&]() -> int {
        std::shared_ptr<ImageList> object = LookupList(list);
        std::shared_ptr<BitmapObject> bitmap = object ? BitmapOf(image) : nullptr;
        if (!bitmap)
            return -1;
        std::shared_ptr<BitmapObject> maskBitmap;
        // No mask is fine and makes the images opaque; a mask handle that can't be resolved fails
        // the call before anything is added.
        if (mask && !(maskBitmap = BitmapOf(mask)))
            return -1;
        // Held over the whole loop, so the new images get consecutive indices starting at `first`.
        std::lock_guard lock(object->lock);
        const int first = int(object->images.size());
        // A bitmap wider than the list holds several images side by side.
        const int count = std::max(1, bitmap->surface.width / object->cx);
        // A bitmap 50 wide in a list of 16 gives 50 / 16 = 3 images, and the last 2 columns are
        // dropped. One narrower than the list still counts as one image.
        for (int i = 0; i < count; ++i) {
            std::shared_ptr<BitmapObject> picture
                = Resampled(bitmap->surface, i * object->cx, object->cx, object->cy);
            std::shared_ptr<BitmapObject> cut;
            if (maskBitmap)
                cut = Resampled(maskBitmap->surface, i * object->cx, object->cx, object->cy);
            if (!picture || (maskBitmap && !cut))
                return -1;
            if (cut) {
                // ImageList_Draw combines with OR, so any colour left under a white mask pixel
                // would show on the screen. Both copies are cx by cy, so the same coordinates fit
                // both.
                for (int y = 0; y < object->cy; ++y)
                    for (int x = 0; x < object->cx; ++x)
                        if (ReadPixel(cut->surface, x, y) != 0)
                            WritePixel(picture->surface, x, y, 0);
            }
            object->images.push_back(std::move(picture));
            // Pushed even when null, to keep the two vectors in step.
            object->masks.push_back(std::move(cut));
        }
        return first;
    });
}

int ImageList_AddIcon(HIMAGELIST list, HICON icon)
{
    return platform::win::Guarded(-1, [&]() -> int {
        std::shared_ptr<ImageList> object = LookupList(list);
        std::shared_ptr<IconObject> source = object ? LookupIcon(icon) : nullptr;
        if (!source)
            return -1;
        std::lock_guard lock(object->lock);
        // Scales a bitmap to the list's size by nearest pixel. Each list column takes source
        // column x * s.width / cx: an icon 32 wide in a list of 16 uses columns 0, 2, 4 up to 30,
        // and one 16 wide in a list of 32 uses 0, 0, 1, 1 and so on.
        auto fit
            = [&](const std::shared_ptr<BitmapObject>& bitmap) -> std::shared_ptr<BitmapObject> {
            if (!bitmap)
                return nullptr;
            std::shared_ptr<BitmapObject> copy
                = MakeBitmap(object->cx, object->cy, PixelFormat::Rgb565);
            const Surface& s = bitmap->surface;
            std::vector<int> columns, rows;
            for (int x = 0; x < object->cx; ++x)
                columns.push_back(x * s.width / object->cx);
            for (int y = 0; y < object->cy; ++y)
                rows.push_back(y * s.height / object->cy);
            StretchRect(copy->surface, copy->surface.Bounds(), s, columns, rows, SourceOp::Copy);
            return copy;
        };
        std::shared_ptr<BitmapObject> picture = fit(source->color);
        // An icon with only a mask still needs an entry in `images`, or the indices of the two
        // vectors would drift apart.
        if (!picture)
            picture = MakeBitmap(object->cx, object->cy, PixelFormat::Rgb565);
        object->images.push_back(std::move(picture));
        object->masks.push_back(fit(source->mask));
        return int(object->images.size()) - 1;
    });
}

BOOL ImageList_Remove(HIMAGELIST list, int index)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<ImageList> object = LookupList(list);
        if (!object)
            return FALSE;
        std::lock_guard lock(object->lock);
        if (index == -1) {
            object->images.clear();
            object->masks.clear();
            return TRUE;
        }
        if (index < 0 || index >= int(object->images.size())) {
            SetLastError(ERROR_INVALID_INDEX);
            return FALSE;
        }
        // Later images move down by one, so indices a caller kept past this one are out of date:
        // after removing 1, the old 2 is 1.
        object->images.erase(object->images.begin() + index);
        object->masks.erase(object->masks.begin() + index);
        return TRUE;
    });
}

int ImageList_GetImageCount(HIMAGELIST list)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<ImageList> object = LookupList(list);
        // An empty list also gives 0; only the last error tells a bad handle apart.
        if (!object)
            return 0;
        std::lock_guard lock(object->lock);
        return int(object->images.size());
    });
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<ImageList> object = LookupList(list);
        // No lock is needed for the size: it is set before the list gets its handle, and no call
        // here changes it.
        if (!object || !cx || !cy)
            return FALSE;
        *cx = object->cx;
        *cy = object->cy;
        return TRUE;
    });
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<ImageList> object = LookupList(list);
        std::shared_ptr<DeviceContext> dc = object ? LookupDc(hdc) : nullptr;
        if (!dc)
            return FALSE;
        std::shared_ptr<BitmapObject> image, mask;
        {
            // Held just long enough to take references to the two bitmaps. Drawing then runs
            // without the lock, and an ImageList_Remove in the meantime can't free them.
            std::lock_guard lock(object->lock);
            if (index < 0 || index >= int(object->images.size())) {
                SetLastError(ERROR_INVALID_INDEX);
                return FALSE;
            }
            image = object->images[std::size_t(index)];
            mask = object->masks[std::size_t(index)];
        }
        DrawTarget target(*dc);
        if (!target.Ok())
            return FALSE;
        // OR works like XOR where the mask has cleared the screen to 0, and leaves the screen
        // alone where the image is black.
        DrawMasked(target, x, y, object->cx, object->cy, mask.get(), image.get(), SourceOp::Or);
        return TRUE;
    });
}
