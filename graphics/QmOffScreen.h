// Surfaces and graphics contexts: the RGB565 pixel record that serves as screen, offscreen or
// image, the drawing state that draws into it, the read-back of pixels as ARGB values and the
// writer of the alpha plane. The Java side names records by the handles of GfxHandles.h; the
// drawing routines take the records themselves.
#pragma once

#include "graphics/GfxColour.h"

#include <cstdint>

struct QmFont;

// The alpha plane value of a surface that has none; never dereferenced.
#define QM_NO_ALPHA_PLANE (reinterpret_cast<uint8_t*>(1))

struct QmOffScreen {
    uint16_t* pixels; // width x height, stride = width
    int32_t width;
    int32_t height;
    int32_t alphaKind; // 0 opaque, 1 bit mask, 2 translucent
    int32_t writable;
    uint8_t* alpha; // kinds 1 and 2: width x height bytes; kind 0: QM_NO_ALPHA_PLANE
};

struct QmRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct QmGraphicsContext {
    QmOffScreen* target; // null: the virtual screen
    QmRect clip; // as given, not intersected with the target
    uint16_t colour565;
    uint32_t colour; // as given
    int32_t strokeStyle; // 0 solid, else dotted
    QmFont* font;
    uint32_t reserved;
};

// ---- Surfaces, by handle (-1 on failure)

// A black, writable, opaque surface; -1 when a side is not positive, the pixels would exceed
// the image memory, or memory runs out.
int32_t QmOffScreenCreate(int32_t width, int32_t height);
void QmOffScreenDestroy(int32_t surface);
int32_t QmOffScreenGetWidth(int32_t surface);
int32_t QmOffScreenGetHeight(int32_t surface);
// The region as 0xFFRRGGBB values, row k at out + k * scanLength (upwards for a negative
// one). Only indexes [-before, length) of out are written: `before` values of the caller's
// array lie in front of out and `length` from out to its end. 0, or -1 for a bad surface or
// scan length.
int32_t QmOffScreenGetARGB(int32_t surface, uint32_t* out, int32_t before, int32_t length,
    int32_t scanLength, const QmRect* region);
// The record of a live surface handle, or null.
QmOffScreen* gfxSurfaceFromHandle(int32_t surface);

// ---- Surfaces, by record

// A surface's size; for the virtual screen the display area's (the screen property record's),
// the part of it that reaches the window. -1 for a null surface.
int32_t QmOffScreenWidthOf(const QmOffScreen* surface);
int32_t QmOffScreenHeightOf(const QmOffScreen* surface);

// The virtual screen's surface (null until the virtual screen exists); gfxSetScreenSurface is
// how the virtual screen makes itself known.
QmOffScreen* gfxGetScreenSurface();
void gfxSetScreenSurface(QmOffScreen* screen);

// 0x00RRGGBB values, row after row scanLength apart; a region reaching past the left or top
// edge keeps the place of its clipped part in out. -1 for a null surface, a negative side or a
// scan length below the width.
int32_t gfxReadOffScreenARGB(uint32_t* out, int32_t scanLength, const QmOffScreen* surface,
    int32_t x, int32_t y, int32_t width, int32_t height);
// The same with the alpha byte from the surface's alpha kind and plane.
int32_t gfxReadImageARGB(uint32_t* out, int32_t scanLength, const QmOffScreen* surface, int32_t x,
    int32_t y, int32_t width, int32_t height);
// QmOffScreenGetARGB's and QmImageGetARGB's read by record: the alpha byte opaque, or from the
// image's alpha kind and plane.
int32_t gfxGetRegionARGB(const QmOffScreen* surface, bool imageAlpha, uint32_t* out, int32_t before,
    int32_t length, int32_t scanLength, const QmRect* region);
// Stores ARGB values (rows of width values) into the pixels and the alpha plane, within the
// clip; with processAlpha the plane gets levels and run marks, else every byte opaque.
int32_t gfxWriteARGB(QmOffScreen* surface, const QmRect* clip, int32_t x, int32_t y,
    const uint32_t* argb, int32_t width, int32_t height, int32_t processAlpha);
void gfxMarkOpaqueRuns(uint8_t* plane, int32_t width, int32_t rows);

// The target and effective clip of a drawing call: a null target becomes the virtual screen;
// the clip (null: the whole target) is intersected with the target, right and bottom
// exclusive. -1 for a missing or unwritable target, 0 when nothing is left to draw, 1 to draw.
struct GfxClip {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
int32_t gfxResolveTarget(QmOffScreen*& target, const QmRect* clip, GfxClip& out);

// ---- Contexts, by handle

// target 0 is the virtual screen. -1 for a bad target handle or without memory.
int32_t QmGraphicsCreateContext(int32_t target);
void QmGraphicsDestroyContext(int32_t context);
// The stored RGB565 value (0 for a bad handle).
uint16_t QmGraphicsSetColor(int32_t context, uint32_t colour);
void QmGraphicsSetStrokeStyle(int32_t context, int32_t style);
int32_t QmGraphicsGetStrokeStyle(int32_t context);
void QmGraphicsGetClip(int32_t context, QmRect* out);
void QmGraphicsSetClip(int32_t context, const QmRect* clip);
QmGraphicsContext* gfxContextFromHandle(int32_t context);

// The colour the screen really shows for a requested 0x00RRGGBB colour.
uint32_t QmVideoGetDisplayColor(uint32_t colour);
int32_t QmVideoNoOp(int32_t value);
