// Look entries and the common look of the list-box classes, in plain memory for the toolkit run.
#include "toolkit/QginLook.h"

#include "toolkit/Qgin.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"

#include <cstring>

namespace {

// Resolves look entries to colours for a graphics context and keeps one shared table for the run.
// The table starts as these defaults, may have its first group replaced, and is then copied out or
// read in place. State 3, for example, selects group 2, whose entries start at index 6.
constexpr QginLookEntry kDefaultLook[kQginCommonLookEntries] = {
    { 1, 0x00000000 }, { 1, 0xFF000000 }, { 1, 0xFF000000 }, // group 0
    { 1, 0xFF000000 }, { 1, 0xFF808080 }, { 1, 0xFF000000 }, // group 1 (focused)
    { 1, 0xFF000000 }, { 1, 0xFF808080 }, { 1, 0xFF000000 }, // group 2 (active)
};
// Overlays entries 0 to 2 only; the middle one follows the component's background.
constexpr QginLookEntry kDojaGroup0[3]
    = { { 1, 0xFF000000 }, { 3, 0x00000000 }, { 1, 0xFF000000 } };

QginLookEntry* Common() { return reinterpret_cast<QginLookEntry*>(QginRunState().commonLook); }

} // namespace

int32_t QginLookGroup(int32_t state) { return state == 2 ? 1 : state == 3 ? 2 : 0; }

uint32_t QginLookColor(const QginLookEntry* entry, const QginComponent* object)
{
    if (entry->source == 2)
        return object->foreground;
    if (entry->source == 3)
        return object->background;
    return entry->argb;
}

int32_t QginLookApply(int32_t context, const QginLookEntry* entry, const QginComponent* object)
{
    const uint32_t colour = QginLookColor(entry, object);
    // Tested after the source is resolved, so a foreground or background of alpha 0 also leaves
    // the context's colour as it was.
    if ((colour >> 24) == 0)
        return 0;
    QginGraphicsSetColor(context, colour & 0xFFFFFF);
    return 1;
}

void QginLookCopy(QginLookEntry* to, int32_t count)
{
    const QginLookEntry* from = Common();
    // The table is null until module row 16 has started and after it stops. A count of 0 passes
    // and copies nothing.
    if (!from || count < 0 || count > kQginCommonLookEntries) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    std::memcpy(to, from, static_cast<size_t>(count) * sizeof(QginLookEntry));
}

const QginLookEntry* QginGetCommonLook() { return Common(); }

int32_t QginLookInitialize()
{
    auto* look = static_cast<QginLookEntry*>(QginPlatformAlloc(kQginCommonLookBytes));
    if (!look)
        return -1;
    std::memcpy(look, kDefaultLook, sizeof kDefaultLook);
    // QginInitialize settles the style before it runs the rows, so the flag is ready here.
    if (QginIsStyleDoja())
        std::memcpy(look, kDojaGroup0, sizeof kDojaGroup0);
    QginRunState().commonLook = reinterpret_cast<uint32_t*>(look);
    return 0;
}

int32_t QginLookFinalize()
{
    // Skipped when null, since QginPlatformFree reports an error for a null pointer.
    if (QginLookEntry* look = Common()) {
        QginRunState().commonLook = nullptr;
        QginPlatformFree(look);
    }
    return 0;
}
