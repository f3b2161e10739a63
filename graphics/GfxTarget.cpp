// The target and effective clip of every drawing call, and the virtual screen's surface that a
// null target stands for. Nothing here touches the VM, so the pixel routines link without it.
#include "graphics/QmOffScreen.h"

#include "platform/win/ModuleState.h"

#include <algorithm>

namespace {

// The virtual screen's buffer outlives the VM runs, so its record is process state
struct Screen {
    QmOffScreen* surface = nullptr;
};

Screen& ScreenState() { return platform::win::Module<Screen>(); }

void ResetScreen() { ScreenState().surface = nullptr; }
MIVREL_TEST_RESET(Graphics, ResetScreen);

} // namespace

QmOffScreen* gfxGetScreenSurface() { return ScreenState().surface; }

void gfxSetScreenSurface(QmOffScreen* screen) { ScreenState().surface = screen; }

int32_t gfxResolveTarget(QmOffScreen*& target, const QmRect* clip, GfxClip& out)
{
    if (!target)
        target = gfxGetScreenSurface();
    if (!target || !target->writable)
        return -1;
    if (!clip) {
        out = GfxClip { 0, 0, target->width, target->height };
    } else {
        // Clips are stored as given; a negative width or height leaves nothing
        out.left = std::max(clip->x, 0);
        out.top = std::max(clip->y, 0);
        out.right = static_cast<int32_t>(
            std::min<int64_t>(int64_t(clip->x) + clip->width, target->width));
        out.bottom = static_cast<int32_t>(
            std::min<int64_t>(int64_t(clip->y) + clip->height, target->height));
    }
    return out.left < out.right && out.top < out.bottom ? 1 : 0;
}
