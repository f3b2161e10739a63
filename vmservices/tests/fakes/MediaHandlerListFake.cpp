/*
 * Stands in for the media port by offering two player types and logging the calls made to them.
 * Each Player instantiation supplies a handler table whose functions append a line to one
 * process-wide record, as the tone functions do. A test calls Reset first, runs the glue, and then
 * compares the lines Calls returns, which are in the order they were noted.
 */
#include "vmservices/tests/fakes/MediaHandlerListFake.h"

#include "wbx/src/MMAPIv2/MediaHandlerList.h"

#include <mutex>

namespace {

struct Record {
    std::mutex lock;
    std::vector<std::string> calls;
    bool types = true;
};

Record& TheRecord()
{
    // Constructed on first use, so it is ready even for a call made during static initialisation.
    static Record record;
    return record;
}

void Note(std::string call)
{
    std::lock_guard guard(TheRecord().lock);
    TheRecord().calls.push_back(std::move(call));
}

template <int Type, char First> struct Player {
    static int32_t Test(const uint8_t* data, int32_t length)
    {
        // The length is tested first, so empty data matches neither type and is not read.
        return length > 0 && data[0] == First;
    }
    static int32_t Destroy(int32_t p)
    {
        Note("destroy " + std::to_string(Type) + " " + std::to_string(p));
        return 0;
    }
    static int32_t Suspend(int32_t p)
    {
        Note("suspend " + std::to_string(Type) + " " + std::to_string(p));
        return 0;
    }
    static int32_t Resume(int32_t p)
    {
        Note("resume " + std::to_string(Type) + " " + std::to_string(p));
        return 0;
    }
    // One table for each instantiation, built at compile time; the empty braces leave no member
    // indeterminate when only these five are assigned.
    static constexpr MediaHandlerTable kTable = [] {
        MediaHandlerTable table {};
        table.typeCode = Type;
        table.checkData = Test;
        table.destroy = Destroy;
        table.suspendVM = Suspend;
        table.resumeVM = Resume;
        return table;
    }();
};

using Wave = Player<media_fake::kWaveType, 'W'>;
using Midi = Player<media_fake::kMidiType, 'M'>;

// 999 sits between the two real codes and has no table, so MediaHandlerList_Find returns null for
// it and a caller walking the list meets a gap in the middle.
constexpr int32_t kCodes[] = { media_fake::kWaveType, 999, media_fake::kMidiType };

} // namespace

namespace media_fake {

void Reset(bool types)
{
    std::lock_guard guard(TheRecord().lock);
    TheRecord().calls.clear();
    TheRecord().types = types;
}

std::vector<std::string> Calls()
{
    std::lock_guard guard(TheRecord().lock);
    // Returns a copy made under the lock, so the caller can read it while other threads go on
    // noting calls.
    return TheRecord().calls;
}

} // namespace media_fake

const int32_t* MediaHandlerList_GetAll(int32_t* outCount)
{
    bool types = TheRecord().types;
    *outCount = types ? 3 : 0;
    return types ? kCodes : nullptr;
}

const MediaHandlerTable* MediaHandlerList_Find(int32_t typeCode)
{
    if (typeCode == media_fake::kWaveType)
        return &Wave::kTable;
    if (typeCode == media_fake::kMidiType)
        return &Midi::kTable;
    return nullptr;
}

int32_t ToneSeq_PlayTone(int32_t note, int32_t duration, int32_t volume)
{
    Note("tone " + std::to_string(note) + " " + std::to_string(duration) + " "
        + std::to_string(volume));
    return 1;
}

void ToneSeq_StopTones() { Note("stop tones"); }
