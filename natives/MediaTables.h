// The media tables as the Java media classes hold them: never an address, always an id of the
// run's table registry, which knows every handler table of the media layer and each sub-table
// reached from one, with its kind. A native takes a table back only as a registered id of the
// kind it calls; any other int (0 included) is a missing table, answered without a call.
// Also the layouts of the control tables that no media type of this system fills, as the media
// natives call them. VM run thread only.
#pragma once

#include "wbx/src/MMAPIv2/MediaHandlerList.h"
#include "wbx/src/MMAPIv2/MediaStream.h"

#include <cstdint>

enum class MediaTableKind : std::int32_t {
    Handler = 1,
    Event,
    Volume,
    User,
    Stream, // word 26: the stream-control table first
    StreamControl,
    Tempo,
    Speed,
    StopTime,
    Pitch,
    MetaData,
    Midi,
    Sync,
    Video,
    Frame,
    Snapshot,
    InputDevice,
    Record,
    StreamHandler,
    InputstreamControl,
};

// The control set's positions, in the media layer's order.
constexpr int kMediaControlSetSize = 12;
constexpr MediaTableKind kMediaControlSetKinds[kMediaControlSetSize] = {
    MediaTableKind::Tempo,
    MediaTableKind::Speed,
    MediaTableKind::StopTime,
    MediaTableKind::Pitch,
    MediaTableKind::MetaData,
    MediaTableKind::Midi,
    MediaTableKind::Sync,
    MediaTableKind::Video,
    MediaTableKind::Frame,
    MediaTableKind::Snapshot,
    MediaTableKind::InputDevice,
    MediaTableKind::Record,
};

// Starts the media layer (mvMedia_initialize) and, once per run, registers its tables and
// hands the players' events to the media event queue. 0, or the media layer's -1.
std::int32_t mvMediaTables_initialize();
// The table of a registered id of that kind, else null.
const void* mvMediaTables_find(std::int32_t id, MediaTableKind kind);
template <class T> const T* mvMediaTables_get(std::int32_t id, MediaTableKind kind)
{
    return static_cast<const T*>(mvMediaTables_find(id, kind));
}
// The id of a registered table of that kind; 0 for null or a table the registry does not know.
std::int32_t mvMediaTables_idOf(const void* table, MediaTableKind kind);
// The handler's sub-table of that kind (words 23-26 or the control set), as an id; 0 when the
// handler id is not a registered one or has no such table.
std::int32_t mvMediaTables_subTable(std::int32_t handlerId, MediaTableKind kind);

// ---- Layouts of tables no media type of this system fills ------------------------------------

struct MediaEventControlTable {
    std::int32_t (*text0)(
        std::int32_t player, std::int32_t index, char16_t* buffer, std::int32_t capacity);
    std::int32_t (*text1)(
        std::int32_t player, std::int32_t index, char16_t* buffer, std::int32_t capacity);
    std::int32_t (*call2)(std::int32_t player, std::int32_t value);
    std::int32_t (*call3)(std::int32_t player, std::int32_t value);
    std::int32_t (*text4)(
        std::int32_t player, std::int32_t index, char16_t* buffer, std::int32_t capacity);
};

struct MediaUserControlTable {
    std::int32_t (*count)(std::int32_t handler);
    std::int32_t (*name)(
        std::int32_t index, std::int32_t* value, char16_t* buffer, std::int32_t capacity);
    std::int32_t (*callWithValues)(std::int32_t a, std::int32_t b, std::int32_t c,
        const std::int32_t* values, std::int32_t count);
    std::int32_t (*fillValues)(
        std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t* values, std::int32_t count);
    std::int32_t (*setText)(
        std::int32_t a, std::int32_t b, std::int32_t c, const char16_t* text, std::int32_t length);
    std::int32_t (*getText)(
        std::int32_t a, std::int32_t b, std::int32_t c, char16_t* buffer, std::int32_t capacity);
};

// Tempo, speed and pitch: the level pair, speed and pitch also the range.
struct MediaLevelControlTable {
    std::int32_t (*setLevel)(std::int32_t player, std::int32_t value);
    std::int32_t (*getLevel)(std::int32_t player);
    std::int32_t (*getRange)(std::int32_t player, std::int32_t* minimum, std::int32_t* maximum);
};

// Times as two words, the high word first.
struct MediaStopTimeControlTable {
    std::int32_t (*setStopTime)(std::int32_t player, std::int32_t high, std::int32_t low);
    std::int32_t (*getStopTime)(std::int32_t player, std::int32_t* high, std::int32_t* low);
};

struct MediaSyncControlTable {
    std::int32_t (*sync)(std::int32_t a, std::int32_t b, std::int32_t c);
    std::int32_t (*getSyncTime)(std::int32_t player, std::int32_t* high, std::int32_t* low);
};

// One {key, key length, value, value length} per pair.
struct MediaKeyValue {
    const char16_t* key;
    std::int32_t keyLength;
    const char16_t* value;
    std::int32_t valueLength;
};

struct MediaSnapshotControlTable {
    std::int32_t (*count)(const MediaHandlerTable* handler);
    std::int32_t (*type)(std::int32_t index, char16_t* buffer, std::int32_t capacity);
    std::int32_t (*call2)(std::int32_t a);
    std::int32_t (*prepare)(std::int32_t player);
    std::int32_t (*take)(std::int32_t player, const MediaKeyValue* list, std::int32_t count,
        char16_t* buffer, std::int32_t capacity);
    std::int32_t (*call5)(std::int32_t player);
    std::int32_t (*call6)(std::int32_t player);
    const std::uint8_t* (*getData)(std::int32_t player, std::int32_t* length);
    std::int32_t (*release)(std::int32_t player);
};

struct MediaRecordControlTable {
    std::int32_t (*count)(const MediaHandlerTable* handler);
    std::int32_t (*type)(std::int32_t index, char16_t* buffer, std::int32_t capacity);
    std::int32_t (*setParameters)(std::int32_t player, const MediaKeyValue* list,
        std::int32_t count, char16_t* buffer, std::int32_t capacity);
    std::int32_t (*call3)(std::int32_t player);
    std::int32_t (*call4)(std::int32_t player);
    std::int32_t (*setStream)(std::int32_t player, const std::uint8_t* data, std::int32_t length);
    std::int32_t (*setLimit)(std::int32_t player, std::int32_t value);
    std::int32_t (*call7)(std::int32_t player);
    std::int32_t (*call8)(std::int32_t player);
    const std::uint8_t* (*getData)(std::int32_t player, std::int32_t value, std::int32_t* length);
    std::int32_t (*call10)(std::int32_t player);
    std::int32_t (*call11)(std::int32_t player);
    std::int32_t (*reserved12)(std::int32_t player);
    std::int32_t (*call13)(std::int32_t player);
    std::int32_t (*call14)(std::int32_t player);
    std::int32_t (*call15)(std::int32_t player);
};

struct MediaMidiControlTable {
    std::int32_t (*call0)(std::int32_t player);
    std::int32_t (*call1)(std::int32_t player, std::int32_t value);
    std::int32_t (*call2)(std::int32_t a, std::int32_t b, std::int32_t c);
    std::int32_t (*getPair)(
        std::int32_t player, std::int32_t value, std::int32_t* first, std::int32_t* second);
    std::int32_t (*call4)(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
    std::int32_t (*call5)(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
    std::int32_t (*sendData)(std::int32_t player, const std::uint8_t* data, std::int32_t length,
        std::int32_t a, std::int32_t b);
    std::int32_t (*count7)(std::int32_t player, std::int32_t flag);
    std::int32_t (*fill8)(
        std::int32_t player, std::int32_t flag, std::int32_t* buffer, std::int32_t count);
    std::int32_t (*count9)(std::int32_t player, std::int32_t value);
    std::int32_t (*fill10)(
        std::int32_t player, std::int32_t value, std::int32_t* buffer, std::int32_t count);
    std::int32_t (*text11)(std::int32_t player, std::int32_t a, std::int32_t b, char16_t* buffer,
        std::int32_t capacity);
    std::int32_t (*text12)(std::int32_t player, std::int32_t a, std::int32_t b, std::int32_t c,
        char16_t* buffer, std::int32_t capacity);
};

struct MediaInputDeviceTable {
    std::int32_t (*name)(const char16_t** text);
    std::int32_t (*setParameters)(const MediaKeyValue* list, std::int32_t count);
    std::int32_t (*call2)();
    std::int32_t (*call3)();
    std::int32_t (*reserved[5])();
    std::int32_t (*call9)(std::int32_t player, std::int32_t a, std::int32_t b, std::int32_t c);
};

// The control an input-stream code of a type's registry list names.
struct MediaInputstreamControlTable {
    std::int32_t (*feed)(const std::uint8_t* data, std::int32_t length, std::int32_t flag);
    std::int32_t (*feedAlternate)(const std::uint8_t* data, std::int32_t length, std::int32_t flag);
    std::int32_t (*reserved)();
    std::int32_t (*read)(
        std::int32_t id, std::uint8_t* data, std::int32_t a, std::int32_t b, std::int32_t flag);
    std::int32_t (*notify)(std::int32_t id, std::int32_t value);
};
