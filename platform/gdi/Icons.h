// The records behind HICON (icons made by CreateIconIndirect) and HIMAGELIST.
#pragma once

#include "platform/gdi/Objects.h"

namespace platform::gdi {

struct IconObject {
    std::shared_ptr<BitmapObject> color; // may be null: the mask alone
    std::shared_ptr<BitmapObject> mask; // may be null: opaque
};

// Images side by side in one bitmap of the screen's format, with an optional mask.
class ImageList {
public:
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    std::mutex lock;
    std::vector<std::shared_ptr<BitmapObject>> images;
    std::vector<std::shared_ptr<BitmapObject>> masks; // null entries where no mask was given
};

// A bitmap of its own pixels, outside the handle table (images held by lists and icons).
std::shared_ptr<BitmapObject> MakeBitmap(int width, int height, PixelFormat format);

} // namespace platform::gdi
