/*
 * Builds the process-wide list of media handler tables and looks tables up by type code. Templates
 * stamp out one table per file type, binding the player class and type code into plain function
 * pointers. The first lookup attaches the volume, stream, video, frame and metadata controls that
 * suit each type and puts the tone sequence table in front. After that the list is only read, so
 * lookups need no further locking.
 */
#include "wbx/src/MMAPIv2/MediaHandlerList.h"

#include "wbx/src/MMAPIv2/DShowPlayer.h"
#include "wbx/src/MMAPIv2/GifMediaPlayer.h"
#include "wbx/src/MMAPIv2/MediaPorting.h"
#include "wbx/src/MMAPIv2/MediaTypeProps.h"
#include "wbx/src/MMAPIv2/ToneSeqPlayer.h"
#include "wbx/src/MMAPIv2/WmpPlayer.h"

#include <memory>
#include <mutex>
#include <string_view>

namespace {

constexpr MediaPlayerClass kDShow
    = { "DShowPlayer", NewDShowPlayer, IsDShowPlayer, MediaPrefetchLimit_DShow };
constexpr MediaPlayerClass kWmp
    = { "WmpPlayer", NewWmpPlayer, IsWmpPlayer, MediaPrefetchLimit_Wmp };
constexpr MediaPlayerClass kGif
    = { "GifMediaPlayer", NewGifMediaPlayer, IsGifMediaPlayer, MediaPrefetchLimit_Gif };

// Returns the length in UTF-16 units, or 0 when the type has no MIME name. Pass null to get the
// length alone.
template <int32_t Type> int32_t GetMimeType(const char16_t** text)
{
    const char16_t* mime = QmMediaType::MimeType(Type);
    if (text)
        *text = mime;
    return mime ? static_cast<int32_t>(std::u16string_view(mime).size()) : 0;
}

// A type without a parser counts as no match. The parser lives only for this call, so the data
// need not outlast it.
template <int32_t Type> int32_t CheckData(const uint8_t* data, int32_t length)
{
    std::unique_ptr<BasicMediaFileParser> parser(QmMediaType::FileParser(Type, data, length));
    return parser && parser->CheckSignature() ? 1 : 0;
}

// The handlers get no argument naming their table, so class and type are template arguments where
// a function needs them. The trailing nulls include the control words that TheList fills in.
template <const MediaPlayerClass& Class, int32_t Type> constexpr MediaHandlerTable FileTable()
{
    using namespace QmMediaControl;
    return { Type, GetMimeType<Type>, CheckData<Type>, checkOpen<Class>, check, closeOpen,
        getMediaSize, create<Class, Type>, destroy, set, load<Class>, start, stop, pause, restart,
        unload, getState, getDuration, setTime, getTime, getIncludedContents, suspendVM, resumeVM,
        nullptr, nullptr, nullptr, nullptr, nullptr };
}

// Fills control slots that need a function but have nothing to do.
int32_t NoOperation(int32_t) { return 0; }

const MediaVolumeControlTable kVolume
    = { QmMediaVolumeControl::setVolume, QmMediaVolumeControl::getVolume };
const MediaStreamControlTable kDShowStream
    = { QmMediaStreamControl::checkOpen<kDShow>, NoOperation, QmMediaStreamControl::setStream };
const MediaStreamControlTable kWmpStream
    = { QmMediaStreamControl::checkOpen<kWmp>, NoOperation, QmMediaStreamControl::setStream };
const MediaVideoControlTable kVideo
    = { QmMediaVideoControl::getScalingMode, QmMediaVideoControl::setBounds, NoOperation,
          NoOperation, QmMediaVideoControl::startUpdate, QmMediaVideoControl::stopUpdate };
const MediaMetaDataControlTable kMetaData
    = { QmMediaMetaDataControl::count, QmMediaMetaDataControl::key, QmMediaMetaDataControl::value };
const MediaFrameControlTable kFrame = { QmMediaFrameControl::getCurFrame,
    QmMediaFrameControl::convFrameToTime, QmMediaFrameControl::convTimeToFrame };

constexpr int kFileTables = 16;

// The file-based tables in list order; their control words are filled when the list is built.
MediaHandlerTable g_fileTables[kFileTables] = {
    FileTable<kDShow, 262>(),
    FileTable<kDShow, 263>(),
    FileTable<kDShow, 264>(),
    FileTable<kDShow, 258>(),
    FileTable<kDShow, 260>(),
    FileTable<kDShow, 259>(),
    FileTable<kDShow, 261>(),
    FileTable<kDShow, 266>(),
    FileTable<kDShow, 265>(),
    FileTable<kDShow, 275>(),
    FileTable<kDShow, 276>(),
    FileTable<kWmp, 267>(),
    FileTable<kWmp, 268>(),
    FileTable<kWmp, 269>(),
    FileTable<kWmp, 273>(),
    FileTable<kGif, 274>(),
};
// Static storage starts zeroed, so control slots that TheList does not assign stay null.
MediaPrimaryControls g_primary[kFileTables];
MediaExtendedControls g_extended[kFileTables];

constexpr int kTables = kFileTables + 1;

struct List {
    const MediaHandlerTable* tables[kTables];
    int32_t codes[kTables];
};

List g_list;
std::once_flag g_built;

// Built exactly once: callers keep the table addresses for the whole process.
const List& TheList()
{
    // Threads that arrive during the first build wait here until it is finished, so none sees a
    // half-filled list.
    std::call_once(g_built, [] {
        g_list.tables[0] = ToneSeqPlayer_HandlerTable();
        for (int i = 0; i < kFileTables; ++i) {
            MediaHandlerTable& table = g_fileTables[i];
            int32_t type = table.typeCode;
            bool gif = type == 274;
            bool wmp = type == 267 || type == 268 || type == 269 || type == 273;
            // The GIF type gets no volume control and its word stays null.
            if (!gif)
                table.volumeControl = &kVolume;
            g_primary[i].controls[0] = gif ? nullptr : wmp ? &kWmpStream : &kDShowStream;
            table.primaryControls = &g_primary[i];
            // Video control goes to all file types, audio ones included. Frame control is added
            // for GIF alone, metadata for the WmpPlayer types.
            g_extended[i].controls[kMediaVideoControl] = &kVideo;
            if (gif)
                g_extended[i].controls[kMediaFrameControl] = &kFrame;
            if (wmp)
                g_extended[i].controls[kMediaMetaDataControl] = &kMetaData;
            table.extendedControls = &g_extended[i];
            // Slot 0 holds the tone table, so file tables sit one higher: type 262 at 1, GIF at
            // 16.
            g_list.tables[i + 1] = &table;
        }
        // Codes are copied last, from the finished table array, so both arrays share the same
        // order.
        for (int i = 0; i < kTables; ++i)
            g_list.codes[i] = g_list.tables[i]->typeCode;
    });
    return g_list;
}

} // namespace

// The array belongs to the list and must not be freed. The count may be left out by passing null.
const int32_t* MediaHandlerList_GetAll(int32_t* outCount)
{
    const List& list = TheList();
    if (outCount)
        *outCount = kTables;
    return list.codes;
}

const MediaHandlerTable* MediaHandlerList_Find(int32_t typeCode)
{
    const List& list = TheList();
    // A linear scan is enough for 17 tables. If a code occurred twice, the earlier table would
    // win.
    for (const MediaHandlerTable* table : list.tables)
        if (table->typeCode == typeCode)
            return table;
    return nullptr;
}

int32_t MediaHandlerList_Has(int32_t typeCode) { return MediaHandlerList_Find(typeCode) ? 1 : 0; }
