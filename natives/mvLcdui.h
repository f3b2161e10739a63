// What the LCDUI natives share: the cached field indexes of Graphics and Image, the checked
// reads of the handles those objects keep in int fields, font handles, and the binding tables
// of the Graphics, Font, Image, game and GameCanvas classes. VM run thread only, inside a native
// call.
#pragma once

#include "graphics/QmFont.h"
#include "graphics/QmOffScreen.h"
#include "platform/vm/Bindings.h"

#include <cstdint>
#include <span>

// The int fields of javax/microedition/lcdui/Graphics, in their declared order.
enum GraphicsField : int32_t {
    kGraphicsWidth,
    kGraphicsHeight,
    kGraphicsOriginX,
    kGraphicsOriginY,
    kGraphicsClipX,
    kGraphicsClipY,
    kGraphicsClipW,
    kGraphicsClipH,
    kGraphicsUpperClipX,
    kGraphicsUpperClipY,
    kGraphicsUpperClipW,
    kGraphicsUpperClipH,
    kGraphicsRgb,
    kGraphicsIdScreen,
    kGraphicsId,
    kGraphicsFieldCount,
};

struct GraphicsFieldIndexes {
    int32_t fields[kGraphicsFieldCount];
    int32_t imageIsOffScreen; // byte offset
    int32_t imageWidth;
    int32_t imageHeight;
    int32_t imageId;
    int32_t cached; // 1 once this run has looked them up
};
// Looks the indexes up once per run; false when Graphics or Image is absent.
bool mvGraphics_cacheFields();
const GraphicsFieldIndexes& mvGraphics_fields();

int32_t mvGraphics_get(JavaRef graphics, GraphicsField field);
void mvGraphics_set(JavaRef graphics, GraphicsField field, int32_t value);
// Stores the MIDlet's clip (user coordinates) and sets the context's clip to it translated, cut
// by the upper clip and the surface.
void mvGraphics_applyClip(JavaRef graphics, int32_t x, int32_t y, int32_t w, int32_t h);
// The context of a Graphics, null when its handle is not a live context.
QmGraphicsContext* mvGraphics_context(JavaRef graphics);

// An Image's surface: its offscreen for a mutable image, else its image record; null when the
// handle names neither (a failed creation, a forged value).
QmOffScreen* mvImage_surface(JavaRef image);
bool mvImage_isMutable(JavaRef image);
int32_t mvImage_handle(JavaRef image);

// Fonts travel as 1 + their index in the port's font table (never 0 or -1).
int32_t mvFont_handle(const QmFont* font);
// Null for a value that names no font of the table.
QmFont* mvFont_fromHandle(int32_t handle);

std::span<const platform::vm::NativeBinding> mvGraphics_bindings();
std::span<const platform::vm::NativeBinding> mvFontImage_bindings();
std::span<const platform::vm::NativeBinding> mvGame_bindings();
std::span<const platform::vm::NativeBinding> mvGameCanvas_bindings();
