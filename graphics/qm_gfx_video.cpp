// Graphics contexts and the colour entries.
#include "graphics/GfxHandles.h"
#include "graphics/QmFont.h"
#include "graphics/QmOffScreen.h"

#include "vmservices/mvLog.h"
#include "vmservices/mvMemory.h"

QmGraphicsContext* gfxContextFromHandle(int32_t context)
{
    return static_cast<QmGraphicsContext*>(gfxHandleLookup(GfxHandleType::Context, context));
}

// Target 0 stands for the screen and is kept as a null target; another value must be a live
// surface handle, or the call fails with -1.
int32_t QmGraphicsCreateContext(int32_t target)
{
    QmOffScreen* surface = nullptr;
    if (target != 0 && !(surface = gfxSurfaceFromHandle(target)))
        return -1;
    // The screen's surface is used here for the size alone. Without one the clip starts as 0 x 0.
    const QmOffScreen* sized = surface ? surface : gfxGetScreenSurface();
    auto* context = static_cast<QmGraphicsContext*>(AmMemAllocPointer(sizeof(QmGraphicsContext)));
    if (!context) {
        mvLog_error("QmGraphicsCreateContext Fail (OutOfMemory)\n");
        return -1;
    }
    *context = QmGraphicsContext {};
    context->target = surface;
    context->clip = QmRect { 0, 0, sized ? sized->width : 0, sized ? sized->height : 0 };
    context->font = QmFontGetDefaultFont(0);
    int32_t handle = gfxHandleInsert(GfxHandleType::Context, context);
    // The record is not in the table yet, so it has to be freed here or it would be lost.
    if (handle == 0) {
        AmMemFreePointer(context);
        mvLog_error("QmGraphicsCreateContext Fail (OutOfMemory)\n");
        return -1;
    }
    return handle;
}

void QmGraphicsDestroyContext(int32_t context)
{
    AmMemFreePointer(gfxHandleRemove(GfxHandleType::Context, context));
}

// Keeps the colour both as given and packed. An unknown handle returns 0, which is also the packed
// value of black.
uint16_t QmGraphicsSetColor(int32_t context, uint32_t colour)
{
    QmGraphicsContext* c = gfxContextFromHandle(context);
    if (!c)
        return 0;
    c->colour565 = gfxPackRGB565(colour);
    c->colour = colour;
    return c->colour565;
}

void QmGraphicsSetStrokeStyle(int32_t context, int32_t style)
{
    if (QmGraphicsContext* c = gfxContextFromHandle(context))
        c->strokeStyle = style;
}

int32_t QmGraphicsGetStrokeStyle(int32_t context)
{
    QmGraphicsContext* c = gfxContextFromHandle(context);
    return c ? c->strokeStyle : 0;
}

// Leaves out untouched when the handle is unknown, so the caller should fill it beforehand.
void QmGraphicsGetClip(int32_t context, QmRect* out)
{
    QmGraphicsContext* c = gfxContextFromHandle(context);
    if (c && out)
        *out = c->clip;
}

// The rectangle is stored as given, without being cut to the target's size.
void QmGraphicsSetClip(int32_t context, const QmRect* clip)
{
    QmGraphicsContext* c = gfxContextFromHandle(context);
    if (c && clip)
        c->clip = *clip;
}

// Packing and widening again gives the colour as it looks after the loss of the low bits in
// RGB565.
uint32_t QmVideoGetDisplayColor(uint32_t colour) { return gfxWidenRGB565(gfxPackRGB565(colour)); }

int32_t QmVideoNoOp(int32_t value) { return value; }
