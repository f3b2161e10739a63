// The tone-sequence player. States: create 0 -> set 1 -> load 2 -> start 3 <-> pause 4 / restart
// 3; stop -> 2; unload -> 1; the sequence's end -> 2; destroy removes the record. One recursive
// lock guards the list, its records and the channel table; the entries and the 2 ms ticks take
// it. Timers are killed and events posted only once the outermost hold of the lock ends, since
// killing waits for a running tick, and a tick waits for the lock.
#include "wbx/src/MMAPIv2/ToneSeqPlayer.h"

#include "wbx/src/MMAPIv2/MediaPlayer.h"
#include "wbx/src/MMAPIv2/MidiComm.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiRegKey.h"
#include "wbx/src/MMAPIv2/mvToneSequence.h"

#include "platform/win/MmTimer.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int32_t kToneType = 257;
// Live ids are 1-65535 and CheckOpen's handles are the id plus this base, so 65541 names the
// player with id 5.
constexpr int32_t kHandleBase = 65536;
// Must stay equal to kTickMs in microseconds: the sequence is parsed into steps of this length and
// the media time advances by it on each tick.
constexpr int32_t kTickUs = 2000;
constexpr UINT kTickMs = 2;
constexpr int32_t kChannels = 4;
constexpr int32_t kMaxTime = 0x7FFFFFFF;

struct TonePlayer {
    int32_t id = 0;
    int32_t state = kPlayerNoMedia;
    // Borrowed, not copied: Check and ResumeVM parse it again, so the caller's buffer has to
    // outlive the player's use of it.
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t volume = 100;
    int32_t mediaTime = 0; // µs
    int32_t soundingNote = -1;
    int32_t rate = 100000;
    int32_t sequenceTempo = 120;
    // Milli-beats per minute, against whole beats in `sequenceTempo`. Step scales event lengths by
    // the ratio of the two, which is 1 at the defaults of 120 and 120000.
    int32_t tempo = 120000;
    int32_t stopHigh = kMaxTime;
    int32_t stopLow = -1;
    // The one value Step compares with. `stopHigh` and `stopLow` keep the caller's words for
    // GetStopTime.
    int32_t stopLimit = kMaxTime;
    int32_t pitch = 0;
    int32_t channel = -1;
    int32_t pan = 64;
    // Id of the player this one is linked to, 0 for none.
    int32_t master = 0;
    mvToneSequence* sequence = nullptr;
    UINT timer = 0;
    int32_t ticksLeft = 0;
    // Passes left, the current one included; 0 or less repeats without end.
    int32_t loopCount = 0;

    ~TonePlayer() { mvToneSequence_free(sequence); }
};

// The media time is copied when the event is queued, so a seek made before the delivery does not
// change it.
struct PendingEvent {
    int32_t player;
    int32_t event;
    int32_t time;
};

struct TonePlayers {
    std::recursive_mutex lock;
    int depth = 0; // holds of the lock by its current owner
    std::vector<std::unique_ptr<TonePlayer>> players; // creation order
    bool channelInUse[kChannels] = {};
    int32_t channelsInUse = 0;
    int32_t lastId = 0;
    // Left for the end of the outermost hold.
    std::vector<UINT> timersToKill;
    std::vector<PendingEvent> eventsToPost;
    std::vector<std::unique_ptr<TonePlayer>> recordsToFree;
};

TonePlayers& Players() { return platform::win::Module<TonePlayers>(); }

// Takes the list lock for a scope and may be nested on one thread. The work left in the three
// lists is done by the outermost Hold, after it has released the lock.
class Hold {
public:
    Hold()
        : m_players(Players())
    {
        m_players.lock.lock();
        ++m_players.depth;
    }
    ~Hold()
    {
        // Unload holds the lock once and its call of Stop once more: the inner Hold drops the
        // depth from 2 to 1 and leaves the queued work to the outer one.
        if (--m_players.depth > 0) {
            m_players.lock.unlock();
            return;
        }
        // Moved to locals while the lock is still held, because another thread may fill the shared
        // lists as soon as it is released.
        auto timers = std::move(m_players.timersToKill);
        auto events = std::move(m_players.eventsToPost);
        auto records = std::move(m_players.recordsToFree);
        m_players.timersToKill.clear();
        m_players.eventsToPost.clear();
        m_players.recordsToFree.clear();
        m_players.lock.unlock();
        for (UINT timer : timers)
            timeKillEvent(timer);
        for (const PendingEvent& e : events)
            MediaPlayer_PostEvent(e.player, kToneType, e.event, e.time);
        // `records` goes last: no tick of theirs runs any more.
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    TonePlayers* operator->() { return &m_players; }

private:
    TonePlayers& m_players;
};

// Lets entries take a plain id or a handle: 65541 becomes 5 and 5 stays 5. 65536 stays as it is
// and matches no player.
int32_t Normalise(int32_t id) { return id > kHandleBase ? id - kHandleBase : id; }

// The pointer is good while the caller's Hold lasts and the record is not destroyed.
TonePlayer* Find(Hold& hold, int32_t id)
{
    id = Normalise(id);
    for (auto& player : hold->players)
        if (player->id == id)
            return player.get();
    return nullptr;
}

void* HeapAlloc(size_t size) { return std::malloc(size); }
void HeapFree(void* block) { std::free(block); }

uint8_t Byte(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 127)); }

void Send(const TonePlayer& p, int32_t status, int32_t data1, int32_t data2)
{
    // Without a channel the message is dropped, so settings can be changed before a load. `status`
    // comes with its low four bits clear: 0x90 on channel 2 goes out as 0x92.
    if (p.channel >= 0 && p.channel < kChannels)
        midiCommShortMsg(static_cast<uint8_t>(status | p.channel), Byte(data1), Byte(data2));
}

void KillTimer(Hold& hold, TonePlayer& p)
{
    if (p.timer)
        hold->timersToKill.push_back(p.timer);
    // Cleared at once although the kill comes later: a tick already waiting for the lock then
    // fails Tick's comparison of timer ids.
    p.timer = 0;
}

void Silence(TonePlayer& p)
{
    // In MIDI a note on with velocity 0 is a note off. This needs the channel, so it has to run
    // before the channel is given up.
    if (p.soundingNote >= 0)
        Send(p, 0x90, p.soundingNote, 0);
    p.soundingNote = -1;
}

int32_t ToneSeqLimit()
{
    // Read anew on each call, so a changed setting applies to the next load. The cap keeps the
    // cast from going negative.
    return static_cast<int32_t>(std::min<DWORD>(
        MmapiReadDwordSetting(HKEY_CURRENT_USER, u"Software\\Mivrel", u"ToneSeqLimitation", 256),
        INT32_MAX));
}

// Whether another prefetched, started or paused player leaves room under the limit.
bool UnderLimit(Hold& hold, const TonePlayer& self)
{
    int32_t count = 0;
    for (auto& p : hold->players)
        if (p.get() != &self && p->state >= kPlayerPrefetched)
            ++count;
    return count < ToneSeqLimit();
}

void CALLBACK Tick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

int32_t LoadOne(Hold& hold, TonePlayer& p);
int32_t StartOne(Hold& hold, TonePlayer& p, int32_t loopCount);
void StopOne(Hold& hold, TonePlayer& p);
void PauseOne(Hold& hold, TonePlayer& p);
int32_t SetTimeOne(Hold& hold, TonePlayer& p, int32_t high, int32_t low);

// An operation on a linked player fails; on any other it applies to the player and to every
// player linked to it, in list order. 0 when it succeeded for at least one of them.
template <class Operation> int32_t ForGroup(int32_t id, Operation operation)
{
    // Held over the whole group, so no tick runs between the first member's operation and the last
    // one's.
    Hold hold;
    TonePlayer* leader = Find(hold, id);
    if (!leader || leader->master != 0)
        return -1;
    // The record's own id is compared, since `id` may be a handle with the base added while
    // `master` holds plain ids.
    const int32_t leaderId = leader->id;
    bool any = false;
    // The pointers stay valid through the second loop because the operations change records but
    // neither add nor remove any.
    std::vector<TonePlayer*> group;
    for (auto& p : hold->players)
        if (p->id == leaderId || p->master == leaderId)
            group.push_back(p.get());
    for (TonePlayer* p : group) {
        const int32_t result = operation(hold, *p);
        // StartOne gives -2 when a member cannot be loaded. The members after it are not tried,
        // and those before it keep what was done to them.
        if (result == -2)
            return -1; // refused at once
        any = any || result == 0;
    }
    return any ? 0 : -1;
}

int32_t LoadOne(Hold& hold, TonePlayer& p)
{
    if (p.state == kPlayerNoMedia || !p.sequence)
        return -1;
    // The channel tells whether a player is loaded, not the state: after a VM suspension the state
    // may still be prefetched or higher with no channel held.
    if (p.channel >= 0)
        return 0;
    if (!UnderLimit(hold, p))
        return -1;
    if (hold->channelsInUse == 0)
        std::fill(std::begin(hold->channelInUse), std::end(hold->channelInUse), false);
    // The lowest free channel wins: with 0 and 2 taken it is 1. With all four taken the load
    // fails, whatever the limit setting allows.
    int32_t channel = 0;
    while (channel < kChannels && hold->channelInUse[channel])
        ++channel;
    if (channel == kChannels)
        return -1;
    hold->channelInUse[channel] = true;
    ++hold->channelsInUse;
    p.channel = channel;
    mvToneSequence_reset(p.sequence);
    // Pitch-bend range 12 semitones, then no parameter selected.
    for (auto [control, value] :
        { std::pair { 101, 0 }, { 100, 0 }, { 6, 12 }, { 38, 0 }, { 101, 127 }, { 100, 127 } })
        Send(p, 0xB0, control, value);
    // The state is only raised here, so a started or paused player that lost its channel keeps its
    // state.
    if (p.state < kPlayerPrefetched)
        p.state = kPlayerPrefetched;
    return 0;
}

int32_t StartOne(Hold& hold, TonePlayer& p, int32_t loopCount)
{
    // A player never loaded is loaded first: without a channel its messages would be garbage.
    if (p.channel < 0 && LoadOne(hold, p) != 0)
        return -2;
    // Starting a running player replaces its timer; ticks of the old one no longer match.
    KillTimer(hold, p);
    // Sent on each start, because a pan set while the player had no channel was only stored.
    Send(p, 0xB0, 10, p.pan);
    p.state = kPlayerStarted;
    // With no wait left, the first tick fetches an event from where the sequence stands. The
    // position itself is not touched, so a start after a seek plays from there.
    p.ticksLeft = 0;
    p.loopCount = loopCount;
    // The tick gets the id instead of a pointer and looks the record up, so one that fires after a
    // destroy does not reach freed memory.
    p.timer = timeSetEvent(kTickMs, kTickMs, Tick, static_cast<DWORD_PTR>(p.id), TIME_PERIODIC);
    if (!p.timer) {
        p.state = kPlayerPrefetched;
        return -1;
    }
    return 0;
}

void StopOne(Hold& hold, TonePlayer& p)
{
    KillTimer(hold, p);
    Silence(p);
    // Only lowers the state: a player with just its media set stays there.
    if (p.state > kPlayerPrefetched)
        p.state = kPlayerPrefetched;
    p.ticksLeft = 0;
    p.mediaTime = 0;
    if (p.sequence)
        mvToneSequence_reset(p.sequence);
}

void PauseOne(Hold& hold, TonePlayer& p)
{
    // The wait, the media time and the sequence's position are kept for Restart. The note cut off
    // here is not struck again; the rest of its time passes in silence.
    KillTimer(hold, p);
    Silence(p);
    p.state = kPlayerPaused;
}

int32_t UnloadOne(Hold& hold, TonePlayer& p)
{
    StopOne(hold, p);
    if (p.channel >= 0) {
        // Has to go out before the channel is cleared, since Send drops messages of a player
        // without one.
        Send(p, 0xB0, 123, 0); // all notes off
        hold->channelInUse[p.channel] = false;
        --hold->channelsInUse;
        p.channel = -1;
    }
    if (p.state > kPlayerMediaSet)
        p.state = kPlayerMediaSet;
    return 0;
}

int32_t SetTimeOne(Hold& hold, TonePlayer& p, int32_t high, int32_t low)
{
    const bool started = p.state == kPlayerStarted;
    // StopOne also clears the wait for the old event, which must not delay the one at the new
    // position. StartOne below then sets a new timer with the loop count unchanged.
    if (started)
        StopOne(hold, p);
    // Times that do not fit a non-negative low word become the maximum: high 0 and low 1500000
    // give 1.5 s, high 1 gives kMaxTime.
    const int32_t time = high == 0 && low >= 0 ? low : kMaxTime;
    if (p.sequence) {
        mvToneSequence_seek(p.sequence, time);
        p.mediaTime = time;
    }
    if (started)
        StartOne(hold, p, p.loopCount);
    return 0;
}

void Post(Hold& hold, const TonePlayer& p, int32_t event)
{
    hold->eventsToPost.push_back({ p.id, event, p.mediaTime });
}

// One 2 ms step of a started player.
void Step(Hold& hold, TonePlayer& p)
{
    if (p.ticksLeft > 0) {
        --p.ticksLeft;
    } else {
        // The previous note ends when its wait is over, before the next event or the end of the
        // sequence is handled.
        Silence(p);
        mvToneEvent event {};
        if (mvToneSequence_next(p.sequence, &event) != 1) {
            // A count of 3 plays three times: the first end lowers it to 2, the second to 1, and
            // the third comes here and finishes.
            if (p.loopCount == 1) {
                KillTimer(hold, p);
                // Set directly instead of through StopOne, which would zero the media time: the
                // end event and GetTime report the time reached.
                p.state = kPlayerPrefetched;
                mvToneSequence_reset(p.sequence);
                Post(hold, p, QmMediaEvent::kEndOfMedia);
            } else {
                if (p.loopCount > 0)
                    --p.loopCount;
                // Queued before the seek to 0, so the event carries the time at which the pass
                // ended.
                Post(hold, p, QmMediaEvent::kRepeat);
                SetTimeOne(hold, p, 0, 0);
            }
            return;
        }
        // A 14-bit bend around 8192 over the 12 semitones LoadOne set up. A pitch of 1000 gives
        // 8192 + 682 = 8874, sent as 42 and 69; 12000 gives 16384, which is clamped to 16383.
        const int32_t bend = std::clamp(8192 + p.pitch * 8192 / 12000, 0, 16383);
        Send(p, 0xE0, bend & 0x7F, bend >> 7);
        if (event.note >= 0) {
            // Loudness goes through the channel volume while the velocity stays 127. Volume 100
            // with an event volume of 80 gives 80. Above 127 nothing is clamped: no note is struck
            // and the event just takes its time.
            const int32_t level = p.volume * event.volume / 100;
            if (level <= 127) {
                Send(p, 0xB0, 7, level);
                Send(p, 0x90, event.note, 127);
            }
        }
        // A negative note is a rest, for which Silence later sends nothing.
        p.soundingNote = event.note;
        // The event's own tick counts as its first. A rate above 100000 plays faster.
        const int64_t ticks
            = int64_t { event.ticks } * 100000 / p.rate * p.sequenceTempo * 1000 / p.tempo;
        // For 500 ticks at rate 200000, sequence tempo 120 and tempo 240000: 500 becomes 250 by
        // the rate and 125 by the tempo, which leaves 124 to wait. The 64-bit type keeps the
        // products from overflowing.
        p.ticksLeft = static_cast<int32_t>(std::clamp<int64_t>(ticks - 1, 0, INT32_MAX));
    }
    // Counts the time really played, so rate and tempo do not change its pace.
    p.mediaTime += kTickUs;
    // The stop time works once: it is reset to none below, so a restart plays past it. PauseOne
    // also cuts a note struck in this same tick.
    if (p.mediaTime >= p.stopLimit) {
        PauseOne(hold, p);
        Post(hold, p, QmMediaEvent::kStoppedAtTime);
        p.stopHigh = kMaxTime;
        p.stopLow = -1;
        p.stopLimit = kMaxTime;
    }
}

void CALLBACK Tick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    // StartOne and Restart set the timer while holding the lock, so a first tick that comes early
    // waits here until its timer id is stored.
    Hold hold;
    TonePlayer* p = Find(hold, static_cast<int32_t>(user));
    // Filters out ticks of a timer since replaced or killed, and of a player stopped while the
    // tick waited.
    if (p && p->timer == id && p->state == kPlayerStarted && p->sequence)
        Step(hold, *p);
}

// ---- The table's entries ---------------------------------------------------------------------

int32_t GetMimeType(const char16_t** text)
{
    static const char16_t kMime[] = u"audio/x-tone-seq";
    if (text)
        *text = kMime;
    // The length in characters, without the terminating zero; it has to change with the text.
    return 16;
}

int32_t CheckData(const uint8_t* data, int32_t length)
{
    // The header check gives 0 for good data, the table's entry 1.
    return mvToneSequence_checkHeader(data, length) == 0 ? 1 : 0;
}

int32_t Create()
{
    Hold hold;
    // At most 65535 players live at once, which leaves a free id for the loop below to find. 0 is
    // the failure result and so not an id.
    if (hold->players.size() >= kHandleBase - 1)
        return 0;
    // Counts on from the last id and wraps: 7 is followed by 8, 65535 by 65535 % 65535 + 1 = 1.
    int32_t id = hold->lastId;
    do
        id = id % (kHandleBase - 1) + 1; // 1-65535, none live twice
    while (Find(hold, id));
    hold->lastId = id;
    auto player = std::make_unique<TonePlayer>();
    player->id = id;
    hold->players.push_back(std::move(player));
    return id;
}

int32_t Destroy(int32_t id)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!p)
        return -1;
    // Players linked to this one become independent; with a stale master they would refuse every
    // group operation.
    for (auto& other : hold->players)
        if (other->master == p->id)
            other->master = 0;
    p->master = 0;
    UnloadOne(hold, *p);
    auto at = std::find_if(hold->players.begin(), hold->players.end(),
        [&](const auto& entry) { return entry.get() == p; });
    // Leaves an empty pointer in the list, so the entry must be erased before anything walks the
    // list again.
    hold->recordsToFree.push_back(std::move(*at));
    hold->players.erase(at);
    return 0;
}

int32_t CheckOpen(const uint8_t* data, int32_t length)
{
    const int32_t id = Create();
    if (id == 0)
        return 0;
    Hold hold;
    TonePlayer* p = Find(hold, id);
    p->data = data;
    p->length = length;
    // The base marks the id as a handle for Check, GetMediaSize and CloseOpen.
    return id + kHandleBase;
}

int32_t Parse(TonePlayer& p)
{
    // The old sequence goes first, so after a failed parse there is none and LoadOne refuses the
    // player.
    mvToneSequence_free(p.sequence);
    p.sequence = mvToneSequence_parse(p.data, p.length, kTickUs, HeapAlloc, HeapFree);
    return p.sequence ? 0 : -1;
}

int32_t Check(int32_t handle)
{
    Hold hold;
    TonePlayer* p = Find(hold, handle);
    return p ? Parse(*p) : -1;
}

int32_t CloseOpen(int32_t handle) { return Destroy(handle - kHandleBase); }

int32_t GetMediaSize(int32_t handle, int32_t* width, int32_t* height)
{
    Hold hold;
    if (!width || !height || !Find(hold, handle))
        return -1;
    *width = 0;
    *height = 0;
    return 0;
}

int32_t Set(int32_t id, const uint8_t* data, int32_t length)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!p)
        return -1;
    if (p->state >= kPlayerPrefetched)
        UnloadOne(hold, *p); // new data is never played on the old sequence's channel
    if (!data) {
        mvToneSequence_free(p->sequence);
        p->sequence = nullptr;
        p->state = kPlayerNoMedia;
        return 0;
    }
    p->data = data;
    p->length = length;
    if (Parse(*p) != 0)
        return -1;
    const int32_t tempo = mvToneSequence_getTempo(p->sequence);
    // In beats per minute; a sequence outside 20-508 is refused.
    if (tempo < 20 || tempo > 508)
        return -1;
    p->sequenceTempo = tempo;
    // Replaces a tempo set earlier by SetTempo: a sequence of 120 beats gives 120000, so new data
    // starts at its own speed.
    p->tempo = tempo * 1000;
    p->mediaTime = 0;
    // Delivered when the lock is released, by which time the state below is set.
    hold->eventsToPost.push_back({ p->id, QmMediaEvent::kDurationUpdate, 0 });
    p->state = kPlayerMediaSet;
    return 0;
}

int32_t Load(int32_t id)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    return p ? LoadOne(hold, *p) : -1;
}

int32_t Start(int32_t id, int32_t loopCount)
{
    return ForGroup(id, [&](Hold& hold, TonePlayer& p) { return StartOne(hold, p, loopCount); });
}

int32_t Stop(int32_t id)
{
    return ForGroup(id, [](Hold& hold, TonePlayer& p) {
        if (p.state < kPlayerPrefetched)
            return -1;
        StopOne(hold, p);
        return 0;
    });
}

int32_t Pause(int32_t id)
{
    return ForGroup(id, [](Hold& hold, TonePlayer& p) {
        if (p.state != kPlayerStarted && p.state != kPlayerPaused)
            return -1;
        PauseOne(hold, p);
        return 0;
    });
}

int32_t Restart(int32_t id)
{
    return ForGroup(id, [](Hold& hold, TonePlayer& p) {
        if (p.state != kPlayerPaused && p.state != kPlayerStarted)
            return -1;
        // Unlike StartOne this keeps the wait and the loop count, so play goes on inside the
        // interrupted event.
        KillTimer(hold, p);
        Send(p, 0xB0, 10, p.pan);
        p.state = kPlayerStarted;
        p.timer = timeSetEvent(kTickMs, kTickMs, Tick, static_cast<DWORD_PTR>(p.id), TIME_PERIODIC);
        return p.timer ? 0 : -1;
    });
}

int32_t Unload(int32_t id)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    // Stop covers the linked players too, but only this one gives up its channel. Stop refuses a
    // linked player, so that one cannot be unloaded before it is unlinked.
    if (!p || Stop(id) != 0)
        return -1;
    return UnloadOne(hold, *p);
}

int32_t GetState(int32_t id)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    return p ? p->state : -1;
}

int32_t GetDuration(int32_t id, int32_t* high, int32_t* low)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!high || !low || !p)
        return -1;
    // Both words -1 mean that the duration is unknown.
    if (!p->sequence) {
        *high = -1;
        *low = -1;
        return 0;
    }
    *high = 0;
    *low = mvToneSequence_getDuration(p->sequence);
    return 0;
}

int32_t SetTime(int32_t id, int32_t high, int32_t low)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    return p ? SetTimeOne(hold, *p, high, low) : -1;
}

int32_t GetTime(int32_t id, int32_t* high, int32_t* low)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!high || !low || !p)
        return -1;
    *high = 0;
    *low = p->mediaTime;
    return 0;
}

int32_t GetIncludedContents(int32_t id)
{
    Hold hold;
    return Find(hold, id) ? 1 : 0;
}

// A VM suspension releases the channel and the timer and keeps the state and the media time.
int32_t SuspendVM(int32_t id)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!p)
        return -1;
    // Saved first, because UnloadOne lowers the state and zeroes the media time.
    const int32_t state = p->state, time = p->mediaTime;
    if (state >= kPlayerPrefetched)
        UnloadOne(hold, *p);
    p->state = state;
    p->mediaTime = time;
    return 0;
}

// A paused player comes back prefetched at its position, a started one plays on from it.
int32_t ResumeVM(int32_t id)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!p)
        return -1;
    const int32_t state = p->state, time = p->mediaTime;
    // The order matters: any player with media is parsed again, and one that was not loaded then
    // needs nothing more.
    if (state < kPlayerMediaSet || Parse(*p) != 0 || state == kPlayerMediaSet)
        return 0;
    // Lowered so that LoadOne raises it to prefetched; if the load fails, the player stays at
    // media set.
    p->state = kPlayerMediaSet;
    if (LoadOne(hold, *p) != 0)
        return 0;
    // Has to follow the load, which resets the sequence to its beginning. The state is prefetched
    // here, so the seek starts no timer.
    SetTimeOne(hold, *p, 0, time);
    if (state == kPlayerStarted)
        StartOne(hold, *p, p->loopCount);
    return 0;
}

// ---- Controls ---------------------------------------------------------------------------------

int32_t SetVolume(int32_t id, int32_t level)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!p || level < 0 || level > 127)
        return -1;
    // The multiplier below puts the level into both 16-bit halves: 64 gives 0x80008000 and 127
    // gives 0xFE00FE00.
    p->volume = level;
    // The whole device's output: every tone player and the single tones follow it.
    midiCommSetVolume(static_cast<DWORD>(level) * 0x2000200u);
    return 0;
}

int32_t GetVolume(int32_t id)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    return p ? p->volume : 0;
}

int32_t LinkCount() { return 4; }

int32_t Link(int32_t id, int32_t masterId)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    TonePlayer* master = Find(hold, masterId);
    // A player that is itself linked cannot become a master.
    if (!p || !master || p == master || master->master != 0)
        return -1;
    // Links are made only while both players stand at time 0. Asking again for a link that exists
    // succeeds, while a second master is refused.
    if (p->master != 0 || p->mediaTime != 0 || master->mediaTime != 0)
        return p->master == master->id ? 0 : -1;
    p->master = master->id;
    return 0;
}

int32_t Unlink(int32_t id)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!p)
        return -1;
    p->master = 0;
    return 0;
}

int32_t GetMaster(int32_t id)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    return p && p->master != 0 ? p->master : -1;
}

int32_t SetPan(int32_t id, int32_t pan)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!p || pan < 0 || pan > 127)
        return -1;
    p->pan = pan;
    // Heard at once on a loaded player; otherwise StartOne sends the stored value.
    Send(*p, 0xB0, 10, pan);
    return 0;
}

int32_t GetPan(int32_t id)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    return p ? p->pan : -1;
}

int32_t SetTempo(int32_t id, int32_t milliBeats)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!p)
        return -1;
    if (milliBeats > 0)
        p->tempo = milliBeats; // a tempo of 0 or less would divide by zero: the last one stays
    return p->tempo;
}

int32_t GetTempo(int32_t id)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    return p ? p->tempo : -1;
}

int32_t SetRate(int32_t id, int32_t milliPercent)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!p)
        return -1;
    // 300000 becomes 200000. Step works out an event's length when it fetches it, so a new rate
    // applies from the next event.
    p->rate = std::clamp(milliPercent, 50000, 200000);
    return p->rate;
}

int32_t GetRate(int32_t id)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    return p ? p->rate : -1;
}

int32_t GetRateRange(int32_t, int32_t* minimum, int32_t* maximum)
{
    if (!minimum || !maximum)
        return -1;
    *minimum = 50000;
    *maximum = 200000;
    return 0;
}

int32_t SetStopTime(int32_t id, int32_t high, int32_t low)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!p)
        return -1;
    p->stopHigh = high;
    p->stopLow = low;
    // High 0 with low 1500000 stops at 1.5 s. A negative high word gives 0, which stops at the
    // next tick; a positive one, or a negative low word, means no stop.
    p->stopLimit = high < 0 ? 0 : high != 0 || low < 0 ? kMaxTime : low;
    return 0;
}

int32_t GetStopTime(int32_t id, int32_t* high, int32_t* low)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!high || !low || !p)
        return -1;
    *high = p->stopHigh;
    *low = p->stopLow;
    return 0;
}

int32_t SetPitch(int32_t id, int32_t milliSemitones)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    if (!p)
        return -1;
    // One octave either way, matching the bend range set in LoadOne; heard from the next event on.
    p->pitch = std::clamp(milliSemitones, -12000, 12000);
    return p->pitch;
}

int32_t GetPitch(int32_t id)
{
    Hold hold;
    TonePlayer* p = Find(hold, id);
    return p ? p->pitch : -1;
}

int32_t GetPitchRange(int32_t, int32_t* minimum, int32_t* maximum)
{
    if (!minimum || !maximum)
        return -1;
    *minimum = -12000;
    *maximum = 12000;
    return 0;
}

int32_t Nothing() { return 0; }

const MediaVolumeControlTable kVolume = { SetVolume, GetVolume };
const TonePlayerLinkTable kLink = { LinkCount, Link, Unlink, GetMaster, SetPan, GetPan };
const ToneTempoControlTable kTempo = { SetTempo, GetTempo };
const ToneRateControlTable kRate = { SetRate, GetRate, GetRateRange };
const ToneStopTimeControlTable kStopTime = { SetStopTime, GetStopTime };
const TonePitchControlTable kPitch = { SetPitch, GetPitch, GetPitchRange };
// Words 23 and 25: options that do nothing.
int32_t (*const kNoOptions[4])() = { Nothing, Nothing, Nothing, Nothing };
const MediaPrimaryControls kPrimary = { { &kLink, nullptr, nullptr } };
const MediaExtendedControls kExtended = { { &kTempo, &kRate, &kStopTime, &kPitch, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr } };

// Filled by position, so the order must follow the fields of MediaHandlerTable.
const MediaHandlerTable kTable = { kToneType, GetMimeType, CheckData, CheckOpen, Check, CloseOpen,
    GetMediaSize, Create, Destroy, Set, Load, Start, Stop, Pause, Restart, Unload, GetState,
    GetDuration, SetTime, GetTime, GetIncludedContents, SuspendVM, ResumeVM, kNoOptions, &kVolume,
    kNoOptions, &kPrimary, &kExtended };

void ResetTonePlayersForTests()
{
    // The ids are copied first because Destroy removes entries from the list. This hold ends
    // before the loop, so each Destroy kills its own timers on return.
    std::vector<int32_t> ids;
    {
        Hold hold;
        for (auto& p : hold->players)
            ids.push_back(p->id);
    }
    for (int32_t id : ids)
        Destroy(id);
    Hold hold;
    // The next player created gets id 1 again.
    hold->lastId = 0;
    hold->channelsInUse = 0;
    std::fill(std::begin(hold->channelInUse), std::end(hold->channelInUse), false);
}

} // namespace

MIVREL_TEST_RESET(Services, ResetTonePlayersForTests);

const MediaHandlerTable* ToneSeqPlayer_HandlerTable() { return &kTable; }
