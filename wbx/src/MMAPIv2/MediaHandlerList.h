// The media types the port's players support, each with its table of player functions, as the
// services layer's media glue and the media natives use them.
#pragma once

#include "wbx/src/MMAPIv2/ToneSeq.h"

#include <cstdint>

struct MediaVolumeControlTable {
    int32_t (*setVolume)(int32_t player, int32_t level);
    int32_t (*getVolume)(int32_t player);
};

struct MediaStreamControlTable {
    // The open handle of the class's newest player, now reading the stream; 0 on failure.
    int32_t (*checkOpen)(int32_t ignored, int32_t streamId);
    int32_t (*reserved)(int32_t ignored);
    int32_t (*setStream)(int32_t player, int32_t ignored, int32_t streamId);
};

struct MediaVideoControlTable {
    int32_t (*getScalingMode)(int32_t player);
    int32_t (*setBounds)(int32_t player, int32_t x, int32_t y, int32_t width, int32_t height);
    int32_t (*reserved1)(int32_t player);
    int32_t (*reserved2)(int32_t player);
    int32_t (*startUpdate)(int32_t player);
    int32_t (*stopUpdate)(int32_t player);
};

struct MediaFrameControlTable {
    int32_t (*getCurFrame)(int32_t player);
    int32_t (*convFrameToTime)(int32_t player, int32_t frame, int32_t* high, int32_t* low);
    int32_t (*convTimeToFrame)(int32_t player, int32_t high, int32_t low, int32_t* frame);
};

// The metadata control: the count of tags, and a tag's key or value by index (characters
// copied, at most `capacity`, no terminating zero; -1 past the count).
struct MediaMetaDataControlTable {
    int32_t (*count)(int32_t player);
    int32_t (*key)(int32_t player, int32_t index, char16_t* buffer, int32_t capacity);
    int32_t (*value)(int32_t player, int32_t index, char16_t* buffer, int32_t capacity);
};

// Word 0 the stream control table (or the tone player's link table); words 1 and 2 stay null.
struct MediaPrimaryControls {
    const void* controls[3];
};

constexpr int kMediaTempoControl = 0;
constexpr int kMediaRateControl = 1;
constexpr int kMediaStopTimeControl = 2;
constexpr int kMediaPitchControl = 3;
constexpr int kMediaMetaDataControl = 4;
constexpr int kMediaVideoControl = 7;
constexpr int kMediaFrameControl = 8;

// One control table per position; a null position is a control the type does not offer.
struct MediaExtendedControls {
    const void* controls[13];
};

// One table per media type with a player (17 of the codes 257..276). Times cross as two 32-bit
// words, the high word first; an open handle is a player id plus 65536.
struct MediaHandlerTable {
    int32_t typeCode;
    // The MIME text's length (the text stays the table's), 0 when none.
    int32_t (*getMimeType)(const char16_t** text);
    // 1 when the data's leading bytes are this type's signature.
    int32_t (*checkData)(const uint8_t* data, int32_t length);
    int32_t (*checkOpen)(const uint8_t* data, int32_t length);
    int32_t (*check)(int32_t handle);
    int32_t (*closeOpen)(int32_t handle);
    int32_t (*getMediaSize)(int32_t handle, int32_t* width, int32_t* height);
    int32_t (*create)();
    int32_t (*destroy)(int32_t player);
    int32_t (*set)(int32_t player, const uint8_t* data, int32_t length);
    int32_t (*load)(int32_t player);
    int32_t (*start)(int32_t player, int32_t loopCount);
    int32_t (*stop)(int32_t player);
    int32_t (*pause)(int32_t player);
    int32_t (*restart)(int32_t player);
    int32_t (*unload)(int32_t player);
    int32_t (*getState)(int32_t player);
    int32_t (*getDuration)(int32_t player, int32_t* high, int32_t* low);
    int32_t (*setTime)(int32_t player, int32_t high, int32_t low);
    int32_t (*getTime)(int32_t player, int32_t* high, int32_t* low);
    int32_t (*getIncludedContents)(int32_t player);
    int32_t (*suspendVM)(int32_t player);
    int32_t (*resumeVM)(int32_t player);
    const void* toneOptionsA;
    const MediaVolumeControlTable* volumeControl;
    const void* toneOptionsB;
    const MediaPrimaryControls* primaryControls;
    const MediaExtendedControls* extendedControls;
};

// The type codes of the 17 tables in list order (count stored); built once on first use.
const int32_t* MediaHandlerList_GetAll(int32_t* outCount);
// Non-zero when the code has a table.
int32_t MediaHandlerList_Has(int32_t typeCode);
// The table of that type, or null.
const MediaHandlerTable* MediaHandlerList_Find(int32_t typeCode);
