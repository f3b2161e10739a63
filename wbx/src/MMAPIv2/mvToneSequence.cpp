/*
 * Checks a tone-format byte array in one forward pass, then works out its length by playing it
 * through. Validate records the tempo, the resolution, where each block starts and where the main
 * sequence begins, and ComputeDuration then runs mvToneSequence_next to the end to total the
 * ticks. Playback state lives in the sequence itself: a read position, a volume, a pending rest
 * and one return position per block, which serves as the call stack. mvToneSequence_reset clears
 * that state, and seeking resets and replays from the start, so only one reader can use a sequence
 * at a time.
 */
#include "wbx/src/MMAPIv2/mvToneSequence.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr int8_t kVersion = -2;
constexpr int8_t kTempo = -3;
constexpr int8_t kResolution = -4;
constexpr int8_t kBlockStart = -5;
constexpr int8_t kBlockEnd = -6;
constexpr int8_t kPlayBlock = -7;
constexpr int8_t kSetVolume = -8;
constexpr int8_t kRepeat = -9;
constexpr int8_t kSilence = -1;
constexpr int32_t kDefaultTempo = 30;
// Lies outside the 5 to 127 a tempo pair may hold, so it cannot be mistaken for a given tempo.
constexpr int32_t kTempoNotGiven = 255;

// kNoEvent ends a run of events and leaves the caller to judge the byte; kBad is an event with a
// missing or out-of-range operand and fails the parse.
enum class Kind { kNoEvent, kBad, kNote, kPlayBlock, kSetVolume, kRepeat };

struct Event {
    Kind kind;
    int8_t code;
    int32_t value;
};

// Does no bounds check, so callers compare the position with the length first. The cast makes
// bytes from 0x80 up negative: 0xF9 reads as -7, a play-block.
int8_t At(const mvToneSequence* s, int32_t position)
{
    return static_cast<int8_t>(s->data[position]);
}

bool NoteOrSilence(int8_t code) { return code >= 0 || code == kSilence; }

// The event at `position`; every byte it needs must lie inside the data.
Event ReadEvent(const mvToneSequence* s, int32_t position)
{
    int8_t code = At(s, position);
    bool known = NoteOrSilence(code) || code == kPlayBlock || code == kSetVolume || code == kRepeat;
    if (!known)
        return { Kind::kNoEvent, code, 0 };
    // A code in the last byte has no operand.
    if (position + 1 >= s->length)
        return { Kind::kBad, code, 0 };
    int32_t value = At(s, position + 1);
    if (NoteOrSilence(code))
        return { value >= 1 && value <= 127 ? Kind::kNote : Kind::kBad, code, value };
    if (code == kPlayBlock)
        return { value >= 0 && value <= 127 ? Kind::kPlayBlock : Kind::kBad, code, value };
    if (code == kSetVolume)
        return { value >= 0 && value <= 100 ? Kind::kSetVolume : Kind::kBad, code, value };
    // The repeat also checks the note it repeats, which is read as the next event.
    if (value < 2 || value > 127 || position + 3 >= s->length)
        return { Kind::kBad, code, value };
    // Only looks ahead: the caller still moves on by 2, so the note comes up again as an event of
    // its own.
    int8_t note = At(s, position + 2);
    int32_t length = At(s, position + 3);
    if (!NoteOrSilence(note) || length < 1 || length > 127)
        return { Kind::kBad, code, value };
    return { Kind::kRepeat, code, value };
}

bool Defined(const mvToneSequence* s, int32_t block) { return s->blocks[block].defined; }

// Reads events from `position` until a byte that is no event; false for an invalid event or a
// play-block of a block not yet defined (or of `self`).
bool ReadEventRun(const mvToneSequence* s, int32_t& position, int32_t self, int32_t& count)
{
    while (position < s->length) {
        Event e = ReadEvent(s, position);
        if (e.kind == Kind::kNoEvent)
            return true;
        if (e.kind == Kind::kBad)
            return false;
        // A block is marked defined before its body is read, hence the separate test against self.
        // Blocks can thus call only blocks completed earlier, which rules out recursion.
        if (e.kind == Kind::kPlayBlock && (e.value == self || !Defined(s, e.value)))
            return false;
        position += 2;
        // Counts each valid pair, volume changes and repeats included, unlike eventCount, which
        // counts what playback returns.
        ++count;
    }
    return true;
}

bool Validate(mvToneSequence* s)
{
    // Skips the version pair, which mvToneSequence_checkHeader has already accepted.
    int32_t position = 2;
    if (position + 1 < s->length && At(s, position) == kTempo) {
        int32_t tempo = At(s, position + 1);
        if (tempo < 5 || tempo > 127)
            return false;
        s->tempo = tempo;
        position += 2;
    }
    // Tempo must come before resolution. A tempo pair found after it is no event, so the main run
    // stops short of the end and the parse fails.
    if (position + 1 < s->length && At(s, position) == kResolution) {
        int32_t resolution = At(s, position + 1);
        if (resolution < 1 || resolution > 127)
            return false;
        s->resolution = resolution;
        position += 2;
    }
    while (position < s->length && At(s, position) == kBlockStart) {
        if (position + 1 >= s->length)
            return false;
        int32_t number = At(s, position + 1);
        if (number < 0 || number > 127 || Defined(s, number))
            return false;
        mvToneBlock& block = s->blocks[number];
        block.defined = true;
        block.start = position + 2;
        position += 2;
        int32_t count = 0;
        if (!ReadEventRun(s, position, number, count))
            return false;
        // The run may have stopped at any non-event byte or at the end of the data, so the end
        // pair and its block number are checked here.
        if (position + 1 >= s->length || At(s, position) != kBlockEnd
            || At(s, position + 1) != number)
            return false;
        block.end = position;
        position += 2;
    }
    s->sequenceStart = position;
    int32_t count = 0;
    // No play-block operand is negative, so -1 as self matches no block.
    if (!ReadEventRun(s, position, -1, count))
        return false;
    // Rejects an empty sequence, and one whose run stopped at a byte that is no event, such as a
    // block defined after the main sequence began.
    if (count == 0 || position != s->length)
        return false;
    if (s->tempo == kTempoNotGiven)
        s->tempo = kDefaultTempo;
    return true;
}

// Sums the events' lengths in 64 bits: a sum past the signed 32-bit µs range fails the parse.
bool ComputeDuration(mvToneSequence* s)
{
    mvToneSequence_reset(s);
    int64_t sum = 0;
    int32_t count = 0;
    mvToneEvent event;
    int32_t result;
    while ((result = mvToneSequence_next(s, &event)) == 1) {
        sum += static_cast<int64_t>(s->tickLength) * event.ticks;
        // Checked after each event, so blocks that multiply each other's length stop the count as
        // soon as the limit is passed.
        if (sum > INT32_MAX)
            return false;
        ++count;
    }
    if (result < 0)
        return false;
    s->duration = static_cast<int32_t>(sum);
    s->eventCount = count;
    mvToneSequence_reset(s);
    return true;
}

} // namespace

int32_t mvToneSequence_checkHeader(const uint8_t* data, int32_t length)
{
    if (!data || length < 4 || static_cast<int8_t>(data[0]) != kVersion || data[1] != 1)
        return -1;
    return 0;
}

mvToneSequence* mvToneSequence_parse(const uint8_t* data, int32_t length, int32_t tickLength,
    mvToneAllocFn allocate, mvToneFreeFn free)
{
    if (!allocate || !free || mvToneSequence_checkHeader(data, length) != 0 || tickLength <= 0)
        return nullptr;
    void* memory = allocate(sizeof(mvToneSequence));
    if (!memory)
        return nullptr;
    // Zeroing leaves all blocks undefined, but a return position of 0 would mean "being played",
    // so those are set to -1 below.
    auto* s = static_cast<mvToneSequence*>(std::memset(memory, 0, sizeof(mvToneSequence)));
    s->data = data;
    s->length = length;
    s->tempo = kTempoNotGiven;
    s->resolution = 64;
    s->volume = 100;
    s->tickLength = tickLength;
    s->allocate = allocate;
    s->free = free;
    for (mvToneBlock& block : s->blocks)
        block.returnPosition = -1;
    if (!Validate(s) || !ComputeDuration(s)) {
        // Works on a half-filled sequence because the free function was stored before validation.
        mvToneSequence_free(s);
        return nullptr;
    }
    return s;
}

int32_t mvToneSequence_free(mvToneSequence* sequence)
{
    if (!sequence)
        return -1;
    sequence->free(sequence);
    return 0;
}

int32_t mvToneSequence_reset(mvToneSequence* sequence)
{
    if (!sequence)
        return -1;
    // Relies on Validate having set sequenceStart. Clearing the return positions below abandons
    // any block calls in progress.
    sequence->position = sequence->sequenceStart;
    sequence->pendingRest = 0;
    sequence->volume = 100;
    for (mvToneBlock& block : sequence->blocks)
        block.returnPosition = -1;
    return 0;
}

int32_t mvToneSequence_next(mvToneSequence* s, mvToneEvent* event)
{
    if (!s || !event)
        return -1;
    // Left by a seek into the middle of a note; it goes out before anything else is read.
    if (s->pendingRest > 0) {
        *event = { kSilence, s->pendingRest, 0 };
        s->pendingRest = 0;
        return 1;
    }
    // Local to the call: ReadEvent accepts a repeat only with a note right after it, so the repeat
    // and its note are handled in the same call.
    int64_t multiplier = 1;
    while (s->position < s->length) {
        Event e = ReadEvent(s, s->position);
        switch (e.kind) {
        case Kind::kNoEvent: {
            if (e.code != kBlockEnd || s->position + 1 >= s->length)
                return -1;
            int32_t number = At(s, s->position + 1);
            // A block end is valid only while its block is being played.
            if (number < 0 || s->blocks[number].returnPosition < 0)
                return -1;
            s->position = s->blocks[number].returnPosition;
            s->blocks[number].returnPosition = -1;
            break;
        }
        case Kind::kBad:
            return -1;
        case Kind::kPlayBlock:
            // Each block has one return slot, so a block already being played cannot be entered
            // again.
            if (!Defined(s, e.value) || s->blocks[e.value].returnPosition >= 0)
                return -1;
            s->blocks[e.value].returnPosition = s->position + 2;
            s->position = s->blocks[e.value].start;
            break;
        case Kind::kSetVolume:
            s->volume = e.value;
            s->position += 2;
            break;
        case Kind::kRepeat:
            multiplier = e.value;
            s->position += 2;
            break;
        case Kind::kNote: {
            // A whole note is four beats at 4 x tempo beats a minute, or 60000000 / tempo µs. With
            // tempo 30 and resolution 64 a unit lasts 31250 µs.
            int64_t usPerUnit = 60000000 / (static_cast<int64_t>(s->resolution) * s->tempo);
            // Divides last to lose less to rounding: 31250 x 8 units x 2 repeats / 2000 µs gives
            // 250 ticks.
            int64_t ticks = usPerUnit * e.value * multiplier / s->tickLength;
            // A single event past the int32 µs range cannot be played (and fails the parse).
            if (ticks * s->tickLength > INT32_MAX)
                return -1;
            bool silence = e.code == kSilence;
            *event = { e.code, static_cast<int32_t>(ticks), silence ? 0 : s->volume };
            s->position += 2;
            return 1;
        }
        }
    }
    return 0;
}

int32_t mvToneSequence_seek(mvToneSequence* s, int64_t time)
{
    if (!s)
        return -1;
    int64_t tick = s->tickLength;
    // Rounds down to a whole tick: with 2000 µs ticks, 5001 becomes 4000.
    int64_t target = std::clamp<int64_t>(time, 0, s->duration) / tick * tick;
    mvToneSequence_reset(s);
    if (target == 0)
        return 0;
    int64_t sum = 0;
    mvToneEvent event;
    // Replaying rather than jumping also restores the volume and the open block calls at the
    // target.
    while (sum < target && mvToneSequence_next(s, &event) == 1)
        sum += tick * event.ticks;
    // A 250-tick note of 2000 µs ticks sought at 300000 µs ends at 500000, leaving a rest of 100
    // ticks.
    if (sum > target)
        s->pendingRest = static_cast<int32_t>((sum - target) / tick);
    return 0;
}

int32_t mvToneSequence_getDuration(const mvToneSequence* sequence)
{
    return sequence ? sequence->duration : -1;
}

int32_t mvToneSequence_getTempo(const mvToneSequence* sequence)
{
    if (!sequence || sequence->tempo == kTempoNotGiven)
        return -1;
    return 4 * sequence->tempo;
}
