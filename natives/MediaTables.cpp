#include "natives/MediaTables.h"

#include "platform/vm/VmSections.h"
#include "vmservices/mvMedia.h"
#include "wbx/src/MMAPIv2/MediaPlayer.h"
#include "wbx/src/MMAPIv2/ToneSeqPlayer.h"

namespace {

constexpr std::int32_t kCapacity = 512;

struct Entry {
    MediaTableKind kind;
    const void* table;
    const MediaHandlerTable* handler; // the handler the table was reached from
};

struct Registry {
    bool built;
    std::int32_t count;
    Entry entries[kCapacity];
};

MIVREL_VM_BSS Registry g_tables;

std::int32_t Add(const void* table, MediaTableKind kind, const MediaHandlerTable* handler)
{
    if (!table)
        return 0;
    // A sub-table shared by several types gets an entry per type, so each finds its own.
    for (std::int32_t i = 0; i < g_tables.count; ++i) {
        const Entry& entry = g_tables.entries[i];
        if (entry.table == table && entry.kind == kind && entry.handler == handler)
            return i + 1;
    }
    if (g_tables.count == kCapacity)
        return 0;
    g_tables.entries[g_tables.count] = { kind, table, handler };
    return ++g_tables.count;
}

// The registry list at word 2 of a type's stream table: {count, {code, value}...}.
struct RegistryPair {
    std::int32_t code;
    const void* value;
};
struct RegistryList {
    std::int32_t count;
    const RegistryPair* pairs;
};

void AddHandler(const MediaHandlerTable* handler)
{
    Add(handler, MediaTableKind::Handler, handler);
    // The tone player's words 23 and 25 are option functions without arguments, not an event
    // or user table of the layout the natives call: they stay unregistered, so missing.
    const bool tone = handler == ToneSeqPlayer_HandlerTable();
    if (!tone) {
        Add(handler->toneOptionsA, MediaTableKind::Event, handler);
        Add(handler->toneOptionsB, MediaTableKind::User, handler);
    }
    Add(handler->volumeControl, MediaTableKind::Volume, handler);
    if (const MediaPrimaryControls* primary = handler->primaryControls; primary && !tone) {
        // The tone player's word 26 leads to its player links, not to stream control.
        Add(primary, MediaTableKind::Stream, handler);
        Add(primary->controls[0], MediaTableKind::StreamControl, handler);
        if (const auto* list = static_cast<const RegistryList*>(primary->controls[2])) {
            for (std::int32_t i = 0; i < list->count; ++i)
                Add(list->pairs[i].value, MediaTableKind::InputstreamControl, handler);
        }
    }
    if (const MediaExtendedControls* set = handler->extendedControls) {
        for (int i = 0; i < kMediaControlSetSize; ++i)
            Add(set->controls[i], kMediaControlSetKinds[i], handler);
    }
}

} // namespace

std::int32_t mvMediaTables_initialize()
{
    const std::int32_t result = mvMedia_initialize();
    if (!g_tables.built) {
        std::int32_t count = 0;
        const MediaHandlerTable* const* handlers = mvMedia_getTypeHandlers(&count);
        for (std::int32_t i = 0; i < count; ++i)
            AddHandler(handlers[i]);
        for (std::int32_t i = 0; i < MediaStreamHandlerList_GetCount(); ++i)
            Add(MediaStreamHandlerList_Get(i), MediaTableKind::StreamHandler, nullptr);
        g_tables.built = count > 0 || result == 0;
        // Players' events reach Java through the services layer's media event queue.
        MediaPlayer_SetEventPoster(AmMediaPostEvent);
    }
    return result;
}

const void* mvMediaTables_find(std::int32_t id, MediaTableKind kind)
{
    if (id < 1 || id > g_tables.count)
        return nullptr;
    const Entry& entry = g_tables.entries[id - 1];
    return entry.kind == kind ? entry.table : nullptr;
}

std::int32_t mvMediaTables_idOf(const void* table, MediaTableKind kind)
{
    if (!table)
        return 0;
    for (std::int32_t i = 0; i < g_tables.count; ++i) {
        if (g_tables.entries[i].table == table && g_tables.entries[i].kind == kind)
            return i + 1;
    }
    return 0;
}

std::int32_t mvMediaTables_subTable(std::int32_t handlerId, MediaTableKind kind)
{
    const auto* handler = mvMediaTables_get<MediaHandlerTable>(handlerId, MediaTableKind::Handler);
    if (!handler)
        return 0;
    for (std::int32_t i = 0; i < g_tables.count; ++i) {
        const Entry& entry = g_tables.entries[i];
        if (entry.kind == kind && entry.handler == handler)
            return i + 1;
    }
    return 0;
}
