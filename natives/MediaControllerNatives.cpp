// The controls of a player: each controller class fetches its table from a handler, and its
// operation natives call that table with the player and the Java arguments. A table id that
// is not a registered table of the controller's kind (0 included) answers -1, -1, false or
// null without a call.
#include "natives/MediaNatives.h"

#include "natives/MediaText.h"
#include "natives/mvNative.h"
#include "vmservices/mvMedia.h"

#include <cstring>

namespace {

using Kind = MediaTableKind;

// T and kind are passed separately and nothing here ties them together, so each caller has to name
// the table struct that belongs to the kind. A null result is the "no table" case that callers
// test before they touch a member.
template <class T> const T* Table(std::int32_t id, Kind kind)
{
    return mvMediaTables_get<T>(id, kind);
}

// Joins the two words in which the tables carry a 64-bit time. The low word goes through uint32_t
// first: widened directly, a negative low word would sign-extend and overwrite the high half. High
// 1 with low -1 gives 0x1FFFFFFFF, that is 8589934591.
std::int64_t Time(std::int32_t high, std::int32_t low)
{
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32)
        | static_cast<std::uint32_t>(low));
}

// Upper word of a time for a table call, the inverse of Time together with Low. For 4294967301
// (0x100000005) High gives 1 and Low gives 5; for -1 both give -1, which Time joins to -1 again.
std::int32_t High(std::int64_t time)
{
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(time) >> 32);
}

// Keeps the bit pattern of the lower 32 bits, so the result is negative when bit 31 is set. Time
// undoes this by reading the word as unsigned.
std::int32_t Low(std::int64_t time)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(time)));
}

// Turns a handler id into the id of its table of kind K. Java gets the id, not a pointer, and
// hands it back as the first argument of the operation natives, which look it up again on each
// call.
template <Kind K> void GetTable()
{
    vmNativeReturnInt(mvMediaTables_subTable(vmNativePopInt(), K));
}

// ---- Level controls --------------------------------------------------------------------------

struct LevelPair {
    // Leading part shared by the volume, tempo, pitch and speed tables: SetLevel and GetLevel read
    // all four through this struct. Those tables must therefore begin with the set operation
    // followed by the get operation. Moving a member in one of them would make these natives call
    // the wrong function.
    std::int32_t (*setLevel)(std::int32_t player, std::int32_t value);
    std::int32_t (*getLevel)(std::int32_t player);
};

// Bound for volume, tempo, pitch and speed alike; only the kind used in the lookup differs between
// the instances.
template <Kind K> void SetLevel()
{
    // Arguments come off the stack last to first, so for the Java order (table, player, value) the
    // value is popped first and the table id last. The other natives here follow the same rule,
    // and swapping two pops of the same type would compile without complaint.
    const std::int32_t value = vmNativePopInt();
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<LevelPair>(vmNativePopInt(), K);
    vmNativeReturnInt(table ? table->setLevel(player, value) : -1);
}

// The player's answer is returned unchanged, so a -1 from the operation looks the same to Java as
// a missing table.
template <Kind K> void GetLevel()
{
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<LevelPair>(vmNativePopInt(), K);
    vmNativeReturnInt(table ? table->getLevel(player) : -1);
}

// Operation 2 (player, out minimum, out maximum); `failed` when it fails or there is no table.
template <Kind K, bool Maximum, std::int32_t Failed> void Range()
{
    // Reads the table as MediaLevelControlTable instead of LevelPair because the range operation
    // lies behind the two level operations.
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaLevelControlTable>(vmNativePopInt(), K);
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    // The table test has to come first, as it guards the call on its right. The operation reports
    // failure by a negative result; 0 and above mean that both out words count.
    if (!table || table->getRange(player, &minimum, &maximum) < 0) {
        vmNativeReturnInt(Failed);
        return;
    }
    // One call yields both bounds and Maximum selects one of them. The bindings pass 0 as Failed
    // for pitch and 100000 for speed, so a speed controller without a table answers 100000 for its
    // minimum and its maximum.
    vmNativeReturnInt(Maximum ? maximum : minimum);
}

// ---- Stop time, sync -------------------------------------------------------------------------

void Stop_nativeSetStopTime()
{
    // The Java signature is (IIJ)I: the long is the last argument and is popped as one 64-bit
    // value before the player and the table id.
    const std::int64_t time = vmNativePopLong();
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaStopTimeControlTable>(vmNativePopInt(), Kind::StopTime);
    // The table takes the time as two words, high before low. The order matters, since both are
    // plain int32_t.
    vmNativeReturnInt(table ? table->setStopTime(player, High(time), Low(time)) : -1);
}

// A 64-bit answer through two out words; -1 on failure or without table.
template <class T, Kind K,
    std::int32_t (*T::*Operation)(std::int32_t, std::int32_t*, std::int32_t*)>
void LongOut()
{
    // One body serves the stop time and the sync time: the binding supplies the table type, its
    // kind and the member to call, and the three must belong together.
    const std::int32_t player = vmNativePopInt();
    const T* table = Table<T>(vmNativePopInt(), K);
    std::int32_t high = 0;
    std::int32_t low = 0;
    if (!table || (table->*Operation)(player, &high, &low) < 0) {
        // The failure answer is a long as well, because the bound signatures end in J.
        vmNativeReturnLong(-1);
        return;
    }
    // Out words 0 and -1 join to 4294967295 here, not to -1, so a low word with its top bit set is
    // not mistaken for the failure answer.
    vmNativeReturnLong(Time(high, low));
}

// Hands the three words after the table id to the sync operation in their Java order.
void Sync_nativeSync()
{
    const std::int32_t c = vmNativePopInt();
    const std::int32_t b = vmNativePopInt();
    const std::int32_t a = vmNativePopInt();
    const auto* table = Table<MediaSyncControlTable>(vmNativePopInt(), Kind::Sync);
    vmNativeReturnInt(table ? table->sync(a, b, c) : -1);
}

void Sync_nativeSyncReset()
{
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaSyncControlTable>(vmNativePopInt(), Kind::Sync);
    // Reset has no table member of its own; it is the sync operation of Sync_nativeSync with both
    // remaining words 0.
    vmNativeReturnInt(table ? table->sync(player, 0, 0) : -1);
}

// ---- Operations of one argument, shared by several controllers --------------------------------

// Operation 0 (player) of a metadata, video or MIDI table.
void Shared_nativeCall0()
{
    // Three controller classes bind this one function, and nothing in the arguments says which
    // class called. The kind is found by trying the lookup for each possible kind in turn.
    const std::int32_t player = vmNativePopInt();
    // Popped once into a variable, because the id is needed for up to three lookups and a second
    // pop would take something else off the stack.
    const std::int32_t id = vmNativePopInt();
    // The chain relies on the lookup giving null for an id of another kind. A new class bound to
    // this function needs its own branch, or its calls end in the -1 at the bottom.
    if (const auto* meta = Table<MediaMetaDataControlTable>(id, Kind::MetaData))
        vmNativeReturnInt(meta->count(player));
    else if (const auto* video = Table<MediaVideoControlTable>(id, Kind::Video))
        vmNativeReturnInt(video->getScalingMode(player));
    else if (const auto* midi = Table<MediaMidiControlTable>(id, Kind::Midi))
        vmNativeReturnInt(midi->call0(player));
    else
        vmNativeReturnInt(-1);
}

// (table, player): operation of that member, -1 without table.
template <class T, Kind K, std::int32_t (*T::*Operation)(std::int32_t)> void Call()
{
    // The operation is a template argument, so each binding gets its own parameterless function,
    // which is the form the binding table stores.
    const std::int32_t player = vmNativePopInt();
    const T* table = Table<T>(vmNativePopInt(), K);
    // The brackets around table->*Operation are required: a call binds tighter than ->*, so
    // without them the member pointer itself would be called.
    vmNativeReturnInt(table ? (table->*Operation)(player) : -1);
}

// (table, player, value).
template <class T, Kind K, std::int32_t (*T::*Operation)(std::int32_t, std::int32_t)>
void CallValue()
{
    // As in Call, with one more word: the value is the last Java argument and so the first one
    // popped.
    const std::int32_t value = vmNativePopInt();
    const std::int32_t player = vmNativePopInt();
    const T* table = Table<T>(vmNativePopInt(), K);
    vmNativeReturnInt(table ? (table->*Operation)(player, value) : -1);
}

// ---- Texts -----------------------------------------------------------------------------------

using IndexText = std::int32_t (*)(std::int32_t, std::int32_t, char16_t*, std::int32_t);

// Adapts an operation that takes player and index to the (buffer, capacity) callable that
// mvMediaText_grow expects. The helper supplies the buffer, so operations passed here just write
// into it and report through their result.
JavaRef IndexedText(IndexText operation, std::int32_t player, std::int32_t index)
{
    return mvMediaText_grow(128, 0, [&](char16_t* buffer, std::int32_t capacity) {
        return operation(player, index, buffer, capacity);
    });
}

// (table, player, index): text 1 of a metadata table (a key) or an event table.
void Shared_nativeGetText1()
{
    // Shared by the metadata and event controllers, told apart by lookup as in Shared_nativeCall0.
    // The two tables name the operation differently, key and text1, but both have the IndexText
    // form.
    const std::int32_t index = vmNativePopInt();
    const std::int32_t player = vmNativePopInt();
    // Kept in a variable because both lookups need it.
    const std::int32_t id = vmNativePopInt();
    if (const auto* meta = Table<MediaMetaDataControlTable>(id, Kind::MetaData))
        vmNativeReturnInt(IndexedText(meta->key, player, index));
    else if (const auto* event = Table<MediaEventControlTable>(id, Kind::Event))
        vmNativeReturnInt(IndexedText(event->text1, player, index));
    else
        vmNativeReturnInt(0);
}

// For texts whose table kind is fixed by the binding. Without a table the answer is 0, the null
// reference, so Java sees a null String and not an empty one.
template <class T, Kind K, IndexText T::*Operation> void Text()
{
    const std::int32_t index = vmNativePopInt();
    const std::int32_t player = vmNativePopInt();
    const T* table = Table<T>(vmNativePopInt(), K);
    vmNativeReturnInt(table ? IndexedText(table->*Operation, player, index) : 0);
}

// ---- Video, frame ----------------------------------------------------------------------------

// (table, player, x, y, width, height, e, f): the players of this system take the rectangle.
void Video_nativeSetBounds()
{
    // The last two arguments are not passed on, but they still have to be popped: they lie above
    // height on the stack. Leaving out one of these pops would shift each following argument by
    // one place.
    vmNativePopInt();
    vmNativePopInt();
    const std::int32_t height = vmNativePopInt();
    const std::int32_t width = vmNativePopInt();
    const std::int32_t y = vmNativePopInt();
    const std::int32_t x = vmNativePopInt();
    const std::int32_t player = vmNativePopInt();
    const auto* video = Table<MediaVideoControlTable>(vmNativePopInt(), Kind::Video);
    // The rectangle goes on in the order x, y, width, height, the reverse of the pops above.
    vmNativeReturnInt(video ? video->setBounds(player, x, y, width, height) : -1);
}

// (table, a, b, c): operation 2 of a video table (with a) or a MIDI table.
void Shared_nativeCall2abc()
{
    const std::int32_t c = vmNativePopInt();
    const std::int32_t b = vmNativePopInt();
    const std::int32_t a = vmNativePopInt();
    const std::int32_t id = vmNativePopInt();
    // Video is tried before MIDI; an id that is neither falls through to -1.
    if (const auto* video = Table<MediaVideoControlTable>(id, Kind::Video))
        vmNativeReturnInt(video->reserved1(a));
    else if (const auto* midi = Table<MediaMidiControlTable>(id, Kind::Midi))
        vmNativeReturnInt(midi->call2(a, b, c));
    else
        vmNativeReturnInt(-1);
}

// The inverse of Frame_nativeTimeToFrame: frame in, 64-bit time out.
void Frame_nativeFrameToTime()
{
    const std::int32_t frame = vmNativePopInt();
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaFrameControlTable>(vmNativePopInt(), Kind::Frame);
    std::int32_t high = 0;
    std::int32_t low = 0;
    // The result of the conversion is a status, not the time. The time arrives in the two out
    // words, which are read only when the status is not negative.
    if (!table || table->convFrameToTime(player, frame, &high, &low) < 0) {
        vmNativeReturnLong(-1);
        return;
    }
    vmNativeReturnLong(Time(high, low));
}

// Takes (table, player, time) and splits the time into words for the table, as
// Stop_nativeSetStopTime does.
void Frame_nativeTimeToFrame()
{
    const std::int64_t time = vmNativePopLong();
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaFrameControlTable>(vmNativePopInt(), Kind::Frame);
    std::int32_t frame = 0;
    // Here too the call returns a status and the frame comes through the out word. Java gets -1
    // both for a failed conversion and for a missing table.
    if (!table || table->convTimeToFrame(player, High(time), Low(time), &frame) < 0) {
        vmNativeReturnInt(-1);
        return;
    }
    vmNativeReturnInt(frame);
}

// ---- Key-value lists -------------------------------------------------------------------------

// The pairs of two String arrays of equal length, their characters copied into one block of
// native memory; empty for a null key array.
class KeyValueList {
public:
    // Works in two passes: the first adds up the size of all texts, the second copies them. The
    // block holds count pairs followed by the characters. Keys "w", "h" with values "320", "240"
    // need two pairs plus 8 characters (16 bytes), laid out as w320h240, with pairs[1].key
    // pointing 4 characters in.
    KeyValueList(JavaRef keys, JavaRef values)
    {
        // A null key array is a valid empty list and not a failure: Pairs() stays null, Count()
        // stays 0 and the operation is still called.
        if (!keys)
            return;
        const std::int32_t count = mvNativeMethod_getArrayLength(keys);
        // The key array sets the count. A null or shorter value array fails the list; surplus
        // elements of a longer one are ignored.
        if (!values || mvNativeMethod_getArrayLength(values) < count) {
            m_failed = true;
            return;
        }
        // Summed as size_t and kept that wide until the limit below has been checked.
        std::size_t bytes = sizeof(MediaKeyValue) * static_cast<std::size_t>(count);
        for (std::int32_t i = 0; i < count; ++i)
            bytes += (Length(Element(keys, i)) + Length(Element(values, i))) * sizeof(char16_t);
        // The limit of 16777216 bytes is tested before the cast, so the cast to int32_t cannot
        // overflow. Two empty arrays need 0 bytes and ask for 1 instead, which keeps a null block
        // a sure sign of a failed allocation.
        if (bytes > (1u << 24)
            || !(m_block = mvMemory_allocPointer(static_cast<std::int32_t>(bytes ? bytes : 1)))) {
            m_failed = true;
            return;
        }
        auto* pairs = static_cast<MediaKeyValue*>(m_block);
        // Characters start right behind the last pair. The pairs come first because they need the
        // stricter alignment; char16_t can follow them without padding.
        auto* chars = reinterpret_cast<char16_t*>(pairs + count);
        for (std::int32_t i = 0; i < count; ++i) {
            // The pointer is stored before Copy runs, because Copy moves chars on to the place of
            // the next text. Storing it afterwards would make the key point at its value.
            pairs[i].key = chars;
            pairs[i].keyLength = Copy(Element(keys, i), chars);
            pairs[i].value = chars;
            pairs[i].valueLength = Copy(Element(values, i), chars);
        }
        // Set last, so a list that failed on the way still reports 0 pairs.
        m_count = count;
    }
    // Frees pairs and characters together, as they are one block. Pointers from Pairs() end here,
    // so the table operation has to run while the list is in scope.
    ~KeyValueList()
    {
        if (m_block)
            mvMemory_freePointer(m_block);
    }
    // A copy would hold the same block, and both destructors would free it.
    KeyValueList(const KeyValueList&) = delete;
    KeyValueList& operator=(const KeyValueList&) = delete;

    // To be asked before the list is used: a failed list also has null pairs and count 0, and
    // would otherwise pass for the valid empty one.
    bool Failed() const { return m_failed; }
    // Null for a null key array, and non-null for an array of length 0; Count() is 0 in both
    // cases.
    const MediaKeyValue* Pairs() const { return static_cast<const MediaKeyValue*>(m_block); }
    std::int32_t Count() const { return m_count; }

private:
    // Elements of a String array are references, read here as 32-bit words and converted back to
    // JavaRef.
    static JavaRef Element(JavaRef array, std::int32_t index)
    {
        return static_cast<JavaRef>(mvNativeMethod_getIntArrayElement(array, index));
    }
    // A null element counts as length 0, so it becomes an empty text instead of failing the list.
    static std::size_t Length(JavaRef string)
    {
        return string ? static_cast<std::size_t>(mvNativeMethod_getStringLength(string)) : 0;
    }
    // Copies one text to the write position and moves that position behind it; `to` is a reference
    // for this purpose. No terminator is written, so a reader has to use the stored length.
    static std::int32_t Copy(JavaRef string, char16_t*& to)
    {
        const auto length = static_cast<std::int32_t>(Length(string));
        // Keeps a null string away from getStringChars. An empty text still gets a pointer, which
        // is simply the place where the next text starts.
        if (length > 0)
            std::memcpy(to, mvNativeMethod_getStringChars(string), length * sizeof(char16_t));
        to += length;
        return length;
    }

    // Owned by the list; null until the allocation has succeeded.
    void* m_block = nullptr;
    std::int32_t m_count = 0;
    // Separates a list that could not be built from one that is empty, since both have count 0.
    bool m_failed = false;
};

// ---- Snapshot, record ------------------------------------------------------------------------

void Snapshot_nativePrepare()
{
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaSnapshotControlTable>(vmNativePopInt(), Kind::Snapshot);
    if (!table) {
        vmNativeReturnInt(-1);
        return;
    }
    // Lets go of data the player may still hold from an earlier snapshot before it prepares the
    // next one. This also runs for a player that has taken none, and its result is not looked at.
    table->release(player);
    vmNativeReturnInt(table->prepare(player));
}

// (table, player, keys, values) through an operation that writes a text: the text when its
// length is above 0.
template <class T, Kind K,
    std::int32_t (*T::*Operation)(
        std::int32_t, const MediaKeyValue*, std::int32_t, char16_t*, std::int32_t)>
void ParametersText()
{
    // Two slots for the two Declare calls below; the size has to grow with any further reference
    // kept here.
    HandleScope<2> scope;
    JavaRef* values = scope.Declare();
    JavaRef* keys = scope.Declare();
    *values = vmNativePopObject();
    *keys = vmNativePopObject();
    // Popped after both arrays, because table and player come before them in the Java signature.
    const std::int32_t player = vmNativePopInt();
    const T* table = Table<T>(vmNativePopInt(), K);
    if (!table) {
        vmNativeReturnInt(0);
        return;
    }
    // Declared in the function body so that it outlives the text call below, whose lambda hands
    // its pointers to the operation.
    KeyValueList list(*keys, *values);
    // An unusable pair of arrays answers null without calling the operation, which Java cannot
    // tell from a missing table.
    if (list.Failed()) {
        vmNativeReturnInt(0);
        return;
    }
    vmNativeReturnInt(mvMediaText_grow(128, 1, [&](char16_t* buffer, std::int32_t capacity) {
        return (table->*Operation)(player, list.Pairs(), list.Count(), buffer, capacity);
    }));
}

// Data the operation hands out, copied into a new byte array; null for none or length 0.
JavaRef CopyData(const std::uint8_t* data, std::int32_t length)
{
    // Covers a null pointer as well as a zero or negative length, so callers may pass on whatever
    // the operation left in its out word.
    if (!data || length <= 0)
        return 0;
    return mvNativeMethod_newByteArray(data, length);
}

// Fetches the picture, copies it into a Java array and then has the player drop its own copy, so a
// picture is handed to Java once.
void Snapshot_nativeGetSnapshot()
{
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaSnapshotControlTable>(vmNativePopInt(), Kind::Snapshot);
    if (!table) {
        vmNativeReturnInt(0);
        return;
    }
    std::int32_t length = 0;
    // The pointer refers to memory of the player, not of this function; it is used up to the
    // release call and not after it.
    const std::uint8_t* data = table->getData(player, &length);
    if (!data || length <= 0) {
        vmNativeReturnInt(0); // nothing to release
        return;
    }
    const JavaRef copy = CopyData(data, length);
    // Must follow the copy, since the data may be gone after it. It runs even when the copy could
    // not be made.
    table->release(player);
    // A null copy at this point means that the array could not be created, as missing data was
    // dealt with above. No answer is set then, instead of a null that would read as "no snapshot".
    if (copy)
        vmNativeReturnInt(copy);
}

void Record_nativeCall3()
{
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaRecordControlTable>(vmNativePopInt(), Kind::Record);
    // The signature ends in Z, so any nonzero answer is reduced to 1. The condition groups as
    // (table && call3(player) != 0), which makes a missing table false.
    vmNativeReturnInt(table && table->call3(player) != 0 ? 1 : 0);
}

// (table, player, data): the array stays pinned for the recorder (released with
// nativeUnlockData).
void Record_nativeSetStream()
{
    // The reference is popped first because the byte array is the last argument of (II[B)I.
    const JavaRef data = vmNativePopObject();
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaRecordControlTable>(vmNativePopInt(), Kind::Record);
    if (!table) {
        vmNativeReturnInt(-1);
        return;
    }
    // A null array is passed on as a null pointer with length 0; there is nothing to pin in this
    // case.
    if (!data) {
        vmNativeReturnInt(table->setStream(player, nullptr, 0));
        return;
    }
    // A nonzero result means that the array could not be pinned. The native then leaves with the
    // exception raised and sets no answer.
    if (mvMemory_objectLock(data) != 0) {
        mvNative_throwOutOfMemory();
        return;
    }
    // The address is taken after the lock, not before, because an unpinned array might still move.
    // The lock is not undone here, since the recorder goes on using the address after this call.
    vmNativeReturnInt(table->setStream(player,
        static_cast<const std::uint8_t*>(mvNativeMethod_getArrayData(data)),
        mvNativeMethod_getArrayLength(data)));
}

// Like Snapshot_nativeGetSnapshot, but with an extra word for the operation and without a release
// afterwards.
void Record_nativeGetData()
{
    const std::int32_t value = vmNativePopInt();
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaRecordControlTable>(vmNativePopInt(), Kind::Record);
    if (!table) {
        vmNativeReturnInt(0);
        return;
    }
    std::int32_t length = 0;
    const std::uint8_t* data = table->getData(player, value, &length);
    const JavaRef copy = CopyData(data, length);
    // Answers the copy, or null when there was no data. The one case left out is data that exists
    // but could not be copied, where no answer is set.
    if (copy || !data || length <= 0)
        vmNativeReturnInt(copy);
}

// ---- MIDI ------------------------------------------------------------------------------------

void Midi_nativeGetPair()
{
    // The result array is the last Java argument, so it is popped into its handle before the
    // words.
    HandleScope<1> scope;
    JavaRef* out = scope.Declare();
    *out = vmNativePopObject();
    const std::int32_t value = vmNativePopInt();
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaMidiControlTable>(vmNativePopInt(), Kind::Midi);
    std::int32_t first = 0;
    std::int32_t second = 0;
    // On failure the Java array keeps its old contents, because the out words go to locals first.
    if (!table || table->getPair(player, value, &first, &second) < 0) {
        vmNativeReturnInt(-1);
        return;
    }
    // An array that is null or shorter than 2 is skipped without an error, and the call still
    // answers 0. In a longer array the elements from index 2 on stay as they are.
    if (*out && mvNativeMethod_getArrayLength(*out) >= 2) {
        mvNativeMethod_setIntArrayElement(*out, 0, first);
        mvNativeMethod_setIntArrayElement(*out, 1, second);
    }
    vmNativeReturnInt(0);
}

// Bound with 4 and 5. The choice tests for 4 alone, so any other argument would select call5.
template <int Operation> void Midi_call4()
{
    const std::int32_t d = vmNativePopInt();
    const std::int32_t c = vmNativePopInt();
    const std::int32_t b = vmNativePopInt();
    const std::int32_t a = vmNativePopInt();
    const auto* table = Table<MediaMidiControlTable>(vmNativePopInt(), Kind::Midi);
    if (!table) {
        vmNativeReturnInt(-1);
        return;
    }
    vmNativeReturnInt(Operation == 4 ? table->call4(a, b, c, d) : table->call5(a, b, c, d));
}

void Midi_nativeSendData()
{
    // The byte array sits in the middle of the signature (II[BII)I: two words are popped before it
    // and two after it.
    const std::int32_t b = vmNativePopInt();
    const std::int32_t a = vmNativePopInt();
    const JavaRef data = vmNativePopObject();
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaMidiControlTable>(vmNativePopInt(), Kind::Midi);
    if (!table) {
        vmNativeReturnInt(-1);
        return;
    }
    // The object lives until the end of the function and so spans the sendData call.
    // Record_nativeSetStream differs in that its pin has to last beyond the native.
    PinnedArray<std::uint8_t> bytes(data);
    vmNativeReturnInt(table->sendData(
        player, bytes.Elements().data(), static_cast<std::int32_t>(bytes.Elements().size()), a, b));
}

// A list of n words: operation `count` gives n, operation `fill` the words.
template <bool Seven> void Midi_list()
{
    const std::int32_t value = vmNativePopInt();
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaMidiControlTable>(vmNativePopInt(), Kind::Midi);
    if (!table) {
        vmNativeReturnInt(0);
        return;
    }
    // The counting and filling operations go in pairs, count7 with fill8 and count9 with fill10.
    // Both calls get the same player and value, so that the count fits the words that follow.
    const std::int32_t count = Seven ? table->count7(player, value) : table->count9(player, value);
    // Negative counts are failures, and the upper limit of 65536 keeps the size computed below
    // small: at most 65536 * 4 = 262144 bytes.
    if (count < 0 || count > (1 << 16)) {
        vmNativeReturnInt(0);
        return;
    }
    // A count of 0 asks for one word, so the allocation is not empty and Java gets an array of
    // length 0 instead of null.
    auto* words = static_cast<std::int32_t*>(mvMemory_allocPointer(
        static_cast<std::int32_t>(sizeof(std::int32_t)) * (count ? count : 1)));
    if (!words) {
        vmNativeReturnInt(0);
        return;
    }
    // The result is a status where exactly 0 means success, unlike the operations here that fail
    // only below 0.
    const std::int32_t filled = Seven ? table->fill8(player, value, words, count)
                                      : table->fill10(player, value, words, count);
    // The Java array is filled from the words in this call, so the native block can be freed
    // directly afterwards on every path.
    const JavaRef list = filled == 0 ? mvNativeMethod_newIntArray(words, count) : 0;
    mvMemory_freePointer(words);
    // A failed fill answers null. When the fill succeeded but the array could not be created, no
    // answer is set.
    if (list || filled != 0)
        vmNativeReturnInt(list);
}

// Not done through Text, because this operation takes one word more than the IndexText form; the
// lambda supplies player and both words.
void Midi_nativeGetText11()
{
    const std::int32_t b = vmNativePopInt();
    const std::int32_t a = vmNativePopInt();
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaMidiControlTable>(vmNativePopInt(), Kind::Midi);
    vmNativeReturnInt(table ? mvMediaText_grow(128, 0,
                          [&](char16_t* buffer, std::int32_t capacity) {
                              return table->text11(player, a, b, buffer, capacity);
                          })
                            : 0);
}

// The same as Midi_nativeGetText11 with a third word between the player and the buffer.
void Midi_nativeGetText12()
{
    const std::int32_t c = vmNativePopInt();
    const std::int32_t b = vmNativePopInt();
    const std::int32_t a = vmNativePopInt();
    const std::int32_t player = vmNativePopInt();
    const auto* table = Table<MediaMidiControlTable>(vmNativePopInt(), Kind::Midi);
    vmNativeReturnInt(table ? mvMediaText_grow(128, 0,
                          [&](char16_t* buffer, std::int32_t capacity) {
                              return table->text12(player, a, b, c, buffer, capacity);
                          })
                            : 0);
}

// ---- User controls ---------------------------------------------------------------------------

template <bool Fill> void User_values()
{
    // One body for both directions: with Fill the operation writes the array, without it the
    // operation reads it. It works on a native copy, so the table gets plain int32_t words and not
    // the Java array.
    HandleScope<1> scope;
    JavaRef* values = scope.Declare();
    *values = vmNativePopObject();
    const std::int32_t c = vmNativePopInt();
    const std::int32_t b = vmNativePopInt();
    const std::int32_t a = vmNativePopInt();
    const auto* table = Table<MediaUserControlTable>(vmNativePopInt(), Kind::User);
    // A null array is treated as length 0, which also keeps the loops below from touching it.
    const std::int32_t count = *values ? mvNativeMethod_getArrayLength(*values) : 0;
    // Allocates only when there is a table, so the single null test below covers both a missing
    // table and a failed allocation.
    auto* words = table ? static_cast<std::int32_t*>(mvMemory_allocPointer(
                      static_cast<std::int32_t>(sizeof(std::int32_t)) * (count ? count : 1)))
                        : nullptr;
    if (!words) {
        vmNativeReturnInt(-1);
        return;
    }
    // With Fill the words start as 0, so those the operation leaves unwritten reach Java as 0 and
    // not as whatever the block held before.
    for (std::int32_t i = 0; i < count; ++i)
        words[i] = Fill ? 0 : mvNativeMethod_getIntArrayElement(*values, i);
    const std::int32_t result = Fill ? table->fillValues(a, b, c, words, count)
                                     : table->callWithValues(a, b, c, words, count);
    // Written back without looking at the result, so after a failed fill the Java array no longer
    // holds its old values.
    if (Fill) {
        for (std::int32_t i = 0; i < count; ++i)
            mvNativeMethod_setIntArrayElement(*values, i, words[i]);
    }
    mvMemory_freePointer(words);
    vmNativeReturnInt(result);
}

// User tables take three free words where the other controllers have a player; the lambda passes
// them on ahead of the buffer.
void User_nativeGetText5()
{
    const std::int32_t c = vmNativePopInt();
    const std::int32_t b = vmNativePopInt();
    const std::int32_t a = vmNativePopInt();
    const auto* table = Table<MediaUserControlTable>(vmNativePopInt(), Kind::User);
    vmNativeReturnInt(table ? mvMediaText_grow(128, 0,
                          [&](char16_t* buffer, std::int32_t capacity) {
                              return table->getText(a, b, c, buffer, capacity);
                          })
                            : 0);
}

void User_nativeSetText4()
{
    HandleScope<1> scope;
    JavaRef* text = scope.Declare();
    *text = vmNativePopObject();
    const std::int32_t c = vmNativePopInt();
    const std::int32_t b = vmNativePopInt();
    const std::int32_t a = vmNativePopInt();
    const auto* table = Table<MediaUserControlTable>(vmNativePopInt(), Kind::User);
    // Tested before the string is copied, so a missing table costs no allocation.
    if (!table) {
        vmNativeReturnInt(-1);
        return;
    }
    // The copy belongs to this function and lasts until setText has returned.
    NativeStringCopy copy(*text);
    // When the copy failed, the check has raised the exception, and the native leaves without
    // setting an answer.
    if (!copy.CheckOrThrow())
        return;
    vmNativeReturnInt(table->setText(a, b, c, copy.Chars(), copy.Length()));
}

// ---- Input devices ---------------------------------------------------------------------------

const MediaInputDeviceTable* DeviceOf(std::int32_t handlerId)
{
    // Takes a handler id, unlike the controllers, which pass a table id they fetched earlier. The
    // first step finds the id of the handler's device table and the second turns it into a
    // pointer. A handler without such a table ends in null at the second step.
    return Table<MediaInputDeviceTable>(
        mvMediaTables_subTable(handlerId, Kind::InputDevice), Kind::InputDevice);
}

// A constant, independent of the registered handlers; the signature ()Z has no arguments, so
// nothing is popped.
void Device_nativeIsAvailable() { vmNativeReturnInt(1); }

// Java passes the handler id here. A handler without an input device gives a null name.
void Device_nativeGetDeviceName()
{
    const MediaInputDeviceTable* device = DeviceOf(vmNativePopInt());
    vmNativeReturnInt(device ? mvMediaText_out(1, device->name) : 0);
}

void Device_nativeSetParameters()
{
    HandleScope<2> scope;
    JavaRef* values = scope.Declare();
    JavaRef* keys = scope.Declare();
    *values = vmNativePopObject();
    *keys = vmNativePopObject();
    const MediaInputDeviceTable* device = DeviceOf(vmNativePopInt());
    if (!device) {
        vmNativeReturnInt(-1);
        return;
    }
    KeyValueList list(*keys, *values);
    // Null key arrays form a valid empty list and reach the device as a null pointer with count 0;
    // a failed list answers -1 without a call.
    vmNativeReturnInt(list.Failed() ? -1 : device->setParameters(list.Pairs(), list.Count()));
}

// Device operations without a player: the handler id is the only argument, and Three chooses
// between call3 and call2.
template <bool Three> void Device_call()
{
    const MediaInputDeviceTable* device = DeviceOf(vmNativePopInt());
    vmNativeReturnInt(device ? (Three ? device->call3() : device->call2()) : -1);
}

void Device_nativeGetDefaultType()
{
    // Kept in a variable because it is needed for three lookups: the record table, the snapshot
    // table and the handler itself.
    const std::int32_t handlerId = vmNativePopInt();
    const auto* record = Table<MediaRecordControlTable>(
        mvMediaTables_subTable(handlerId, Kind::Record), Kind::Record);
    const auto* snapshot = Table<MediaSnapshotControlTable>(
        mvMediaTables_subTable(handlerId, Kind::Snapshot), Kind::Snapshot);
    const auto* handler = mvMediaTables_get<MediaHandlerTable>(handlerId, Kind::Handler);
    // Fetches entry 0 of a type list. The auto parameter lets it take the type operation of either
    // table.
    auto first = [](auto type) {
        return mvMediaText_grow(128, 1,
            [&](char16_t* buffer, std::int32_t capacity) { return type(0, buffer, capacity); });
    };
    // Recording types win over snapshot types. The count is asked first, so entry 0 is requested
    // only when it exists; a record table with an empty list falls through to the snapshot table.
    if (record && record->count(handler) >= 1)
        vmNativeReturnInt(first(record->type));
    else if (snapshot && snapshot->count(handler) > 0)
        vmNativeReturnInt(first(snapshot->type));
    else
        vmNativeReturnInt(0);
}

// Works on a device table id directly, where the MediaInputDevice natives start from a handler id
// and go through DeviceOf.
void DeviceControl_nativeCall9()
{
    const std::int32_t player = vmNativePopInt();
    const auto* device = Table<MediaInputDeviceTable>(vmNativePopInt(), Kind::InputDevice);
    vmNativeReturnInt(device ? device->call9(player, 0, 0, -1) : -1);
}

// ---- Tones and real-time MIDI ----------------------------------------------------------------

void ToneSeq_nativePlayTone()
{
    // The Java order is (note, duration, volume), so the pops run backwards. No table is involved;
    // the tone goes straight to the media service.
    const std::int32_t volume = vmNativePopInt();
    const std::int32_t duration = vmNativePopInt();
    const std::int32_t note = vmNativePopInt();
    vmNativeReturnInt(mvMedia_playTone(note, duration, volume));
}

void Realtime_nativeCreate()
{
    const auto* handler = mvMediaTables_get<MediaHandlerTable>(vmNativePopInt(), Kind::Handler);
    // The create member may be null, so it is tested along with the handler; either case answers
    // 0, the value for "no player".
    if (!handler || !handler->create) {
        vmNativeReturnInt(0);
        return;
    }
    const std::int32_t player = handler->create();
    // A player is registered with its handler before Java learns its id. A creation that gave 0 is
    // returned as it is and not registered.
    if (player != 0)
        mvMedia_registerControl(1, player, handler);
    vmNativeReturnInt(player);
}

void Realtime_nativeCheck()
{
    // Drops the second Java argument, which lies on top of the stack, to reach the first. The
    // answer depends on that first word alone: nonzero gives 1 and 0 gives -1.
    vmNativePopInt();
    vmNativeReturnInt(vmNativePopInt() != 0 ? 1 : -1);
}

// Joins two string literals at compile time, so the argument has to be a literal:
// MEDIA_CLASS("MediaSyncController") becomes "com/mivrel/media/core/MediaSyncController".
#define MEDIA_CLASS(name) "com/mivrel/media/core/" name

constexpr platform::vm::NativeBinding kBindings[] = {
    { MEDIA_CLASS("MediaVolumeController"), "nativeGetTable", "(I)I", GetTable<Kind::Volume> },
    { MEDIA_CLASS("MediaEventController"), "nativeGetTable", "(I)I", GetTable<Kind::Event> },
    { MEDIA_CLASS("MediaUserController"), "nativeGetTable", "(I)I", GetTable<Kind::User> },
    { MEDIA_CLASS("MediaTempoController"), "nativeGetTable", "(I)I", GetTable<Kind::Tempo> },
    { MEDIA_CLASS("MediaSpeedController"), "nativeGetTable", "(I)I", GetTable<Kind::Speed> },
    { MEDIA_CLASS("MediaStopController"), "nativeGetTable", "(I)I", GetTable<Kind::StopTime> },
    { MEDIA_CLASS("MediaPitchController"), "nativeGetTable", "(I)I", GetTable<Kind::Pitch> },
    { MEDIA_CLASS("MediaMetaDataController"), "nativeGetTable", "(I)I", GetTable<Kind::MetaData> },
    { MEDIA_CLASS("MediaMIDIController"), "nativeGetTable", "(I)I", GetTable<Kind::Midi> },
    { MEDIA_CLASS("MediaSyncController"), "nativeGetTable", "(I)I", GetTable<Kind::Sync> },
    { MEDIA_CLASS("MediaVideoController"), "nativeGetTable", "(I)I", GetTable<Kind::Video> },
    { MEDIA_CLASS("MediaFrameController"), "nativeGetTable", "(I)I", GetTable<Kind::Frame> },
    { MEDIA_CLASS("MediaSnapshotController"), "nativeGetTable", "(I)I", GetTable<Kind::Snapshot> },
    { MEDIA_CLASS("MediaRecordController"), "nativeGetTable", "(I)I", GetTable<Kind::Record> },

    { MEDIA_CLASS("MediaVolumeController"), "nativeSetLevel", "(III)I", SetLevel<Kind::Volume> },
    { MEDIA_CLASS("MediaVolumeController"), "nativeGetLevel", "(II)I", GetLevel<Kind::Volume> },
    { MEDIA_CLASS("MediaTempoController"), "nativeSetLevel", "(III)I", SetLevel<Kind::Tempo> },
    { MEDIA_CLASS("MediaTempoController"), "nativeGetLevel", "(II)I", GetLevel<Kind::Tempo> },
    { MEDIA_CLASS("MediaPitchController"), "nativeSetLevel", "(III)I", SetLevel<Kind::Pitch> },
    { MEDIA_CLASS("MediaPitchController"), "nativeGetLevel", "(II)I", GetLevel<Kind::Pitch> },
    { MEDIA_CLASS("MediaPitchController"), "nativeGetMinimum", "(II)I",
        Range<Kind::Pitch, false, 0> },
    { MEDIA_CLASS("MediaPitchController"), "nativeGetMaximum", "(II)I",
        Range<Kind::Pitch, true, 0> },
    { MEDIA_CLASS("MediaSpeedController"), "nativeSetLevel", "(III)I", SetLevel<Kind::Speed> },
    { MEDIA_CLASS("MediaSpeedController"), "nativeGetLevel", "(II)I", GetLevel<Kind::Speed> },
    { MEDIA_CLASS("MediaSpeedController"), "nativeGetMinimum", "(II)I",
        Range<Kind::Speed, false, 100000> },
    { MEDIA_CLASS("MediaSpeedController"), "nativeGetMaximum", "(II)I",
        Range<Kind::Speed, true, 100000> },

    { MEDIA_CLASS("MediaStopController"), "nativeSetStopTime", "(IIJ)I", Stop_nativeSetStopTime },
    { MEDIA_CLASS("MediaStopController"), "nativeGetStopTime", "(II)J",
        LongOut<MediaStopTimeControlTable, Kind::StopTime,
            &MediaStopTimeControlTable::getStopTime> },

    { MEDIA_CLASS("MediaMetaDataController"), "nativeCall0", "(II)I", Shared_nativeCall0 },
    { MEDIA_CLASS("MediaMetaDataController"), "nativeGetText1", "(III)Ljava/lang/String;",
        Shared_nativeGetText1 },
    { MEDIA_CLASS("MediaMetaDataController"), "nativeGetText2", "(III)Ljava/lang/String;",
        Text<MediaMetaDataControlTable, Kind::MetaData, &MediaMetaDataControlTable::value> },

    { MEDIA_CLASS("MediaEventController"), "nativeGetText0", "(III)Ljava/lang/String;",
        Text<MediaEventControlTable, Kind::Event, &MediaEventControlTable::text0> },
    { MEDIA_CLASS("MediaEventController"), "nativeGetText1", "(III)Ljava/lang/String;",
        Shared_nativeGetText1 },
    { MEDIA_CLASS("MediaEventController"), "nativeGetText4", "(III)Ljava/lang/String;",
        Text<MediaEventControlTable, Kind::Event, &MediaEventControlTable::text4> },
    { MEDIA_CLASS("MediaEventController"), "nativeCall2", "(III)I",
        CallValue<MediaEventControlTable, Kind::Event, &MediaEventControlTable::call2> },
    { MEDIA_CLASS("MediaEventController"), "nativeCall3", "(III)I",
        CallValue<MediaEventControlTable, Kind::Event, &MediaEventControlTable::call3> },

    { MEDIA_CLASS("MediaSyncController"), "nativeSync", "(IIII)I", Sync_nativeSync },
    { MEDIA_CLASS("MediaSyncController"), "nativeSyncReset", "(II)I", Sync_nativeSyncReset },
    { MEDIA_CLASS("MediaSyncController"), "nativeGetSyncTime", "(II)J",
        LongOut<MediaSyncControlTable, Kind::Sync, &MediaSyncControlTable::getSyncTime> },

    { MEDIA_CLASS("MediaVideoController"), "nativeCall0", "(II)I", Shared_nativeCall0 },
    { MEDIA_CLASS("MediaVideoController"), "nativeSetBounds", "(IIIIIIII)I",
        Video_nativeSetBounds },
    { MEDIA_CLASS("MediaVideoController"), "nativeCall2", "(IIII)I", Shared_nativeCall2abc },
    { MEDIA_CLASS("MediaVideoController"), "nativeCall3", "(II)I",
        Call<MediaVideoControlTable, Kind::Video, &MediaVideoControlTable::reserved2> },
    { MEDIA_CLASS("MediaVideoController"), "nativeStartUpdate", "(II)I",
        Call<MediaVideoControlTable, Kind::Video, &MediaVideoControlTable::startUpdate> },

    { MEDIA_CLASS("MediaFrameController"), "nativeGetCurrentFrame", "(II)I",
        Call<MediaFrameControlTable, Kind::Frame, &MediaFrameControlTable::getCurFrame> },
    { MEDIA_CLASS("MediaFrameController"), "nativeFrameToTime", "(III)J", Frame_nativeFrameToTime },
    { MEDIA_CLASS("MediaFrameController"), "nativeTimeToFrame", "(IIJ)I", Frame_nativeTimeToFrame },

    { MEDIA_CLASS("MediaSnapshotController"), "nativePrepare", "(II)I", Snapshot_nativePrepare },
    { MEDIA_CLASS("MediaSnapshotController"), "nativeTakeSnapshot",
        "(II[Ljava/lang/String;[Ljava/lang/String;)Ljava/lang/String;",
        ParametersText<MediaSnapshotControlTable, Kind::Snapshot,
            &MediaSnapshotControlTable::take> },
    { MEDIA_CLASS("MediaSnapshotController"), "nativeCall6", "(II)I",
        Call<MediaSnapshotControlTable, Kind::Snapshot, &MediaSnapshotControlTable::call6> },
    { MEDIA_CLASS("MediaSnapshotController"), "nativeGetSnapshot", "(II)[B",
        Snapshot_nativeGetSnapshot },

    { MEDIA_CLASS("MediaRecordController"), "nativeCall3", "(II)Z", Record_nativeCall3 },
    { MEDIA_CLASS("MediaRecordController"), "nativeSetParameters",
        "(II[Ljava/lang/String;[Ljava/lang/String;)Ljava/lang/String;",
        ParametersText<MediaRecordControlTable, Kind::Record,
            &MediaRecordControlTable::setParameters> },
    { MEDIA_CLASS("MediaRecordController"), "nativeCall4", "(II)I",
        Call<MediaRecordControlTable, Kind::Record, &MediaRecordControlTable::call4> },
    { MEDIA_CLASS("MediaRecordController"), "nativeCall7", "(II)I",
        Call<MediaRecordControlTable, Kind::Record, &MediaRecordControlTable::call7> },
    { MEDIA_CLASS("MediaRecordController"), "nativeCall8", "(II)I",
        Call<MediaRecordControlTable, Kind::Record, &MediaRecordControlTable::call8> },
    { MEDIA_CLASS("MediaRecordController"), "nativeCall10", "(II)I",
        Call<MediaRecordControlTable, Kind::Record, &MediaRecordControlTable::call10> },
    { MEDIA_CLASS("MediaRecordController"), "nativeCall11", "(II)I",
        Call<MediaRecordControlTable, Kind::Record, &MediaRecordControlTable::call11> },
    { MEDIA_CLASS("MediaRecordController"), "nativeCall13", "(II)I",
        Call<MediaRecordControlTable, Kind::Record, &MediaRecordControlTable::call13> },
    { MEDIA_CLASS("MediaRecordController"), "nativeCall14", "(II)I",
        Call<MediaRecordControlTable, Kind::Record, &MediaRecordControlTable::call14> },
    { MEDIA_CLASS("MediaRecordController"), "nativeCall15", "(II)I",
        Call<MediaRecordControlTable, Kind::Record, &MediaRecordControlTable::call15> },
    { MEDIA_CLASS("MediaRecordController"), "nativeSetLimit", "(III)I",
        CallValue<MediaRecordControlTable, Kind::Record, &MediaRecordControlTable::setLimit> },
    { MEDIA_CLASS("MediaRecordController"), "nativeSetStream", "(II[B)I", Record_nativeSetStream },
    { MEDIA_CLASS("MediaRecordController"), "nativeGetData", "(III)[B", Record_nativeGetData },

    { MEDIA_CLASS("MediaMIDIController"), "nativeCall0", "(II)Z", Shared_nativeCall0 },
    { MEDIA_CLASS("MediaMIDIController"), "nativeCall1", "(III)I",
        CallValue<MediaMidiControlTable, Kind::Midi, &MediaMidiControlTable::call1> },
    { MEDIA_CLASS("MediaMIDIController"), "nativeGetPair", "(III[I)I", Midi_nativeGetPair },
    { MEDIA_CLASS("MediaMIDIController"), "nativeCall2", "(IIII)I", Shared_nativeCall2abc },
    { MEDIA_CLASS("MediaMIDIController"), "nativeCall4", "(IIIII)I", Midi_call4<4> },
    { MEDIA_CLASS("MediaMIDIController"), "nativeCall5", "(IIIII)I", Midi_call4<5> },
    { MEDIA_CLASS("MediaMIDIController"), "nativeSendData", "(II[BII)I", Midi_nativeSendData },
    { MEDIA_CLASS("MediaMIDIController"), "nativeGetList7", "(IIZ)[I", Midi_list<true> },
    { MEDIA_CLASS("MediaMIDIController"), "nativeGetList9", "(III)[I", Midi_list<false> },
    { MEDIA_CLASS("MediaMIDIController"), "nativeGetText11", "(IIII)Ljava/lang/String;",
        Midi_nativeGetText11 },
    { MEDIA_CLASS("MediaMIDIController"), "nativeGetText12", "(IIIII)Ljava/lang/String;",
        Midi_nativeGetText12 },

    { MEDIA_CLASS("MediaUserController"), "nativeCallWithValues2", "(IIII[I)I",
        User_values<false> },
    { MEDIA_CLASS("MediaUserController"), "nativeFillValues3", "(IIII[I)I", User_values<true> },
    { MEDIA_CLASS("MediaUserController"), "nativeGetText5", "(IIII)Ljava/lang/String;",
        User_nativeGetText5 },
    { MEDIA_CLASS("MediaUserController"), "nativeSetText4", "(IIIILjava/lang/String;)I",
        User_nativeSetText4 },

    { MEDIA_CLASS("MediaInputDevice"), "nativeIsAvailable", "()Z", Device_nativeIsAvailable },
    { MEDIA_CLASS("MediaInputDevice"), "nativeGetDeviceName", "(I)Ljava/lang/String;",
        Device_nativeGetDeviceName },
    { MEDIA_CLASS("MediaInputDevice"), "nativeSetParameters",
        "(I[Ljava/lang/String;[Ljava/lang/String;)I", Device_nativeSetParameters },
    { MEDIA_CLASS("MediaInputDevice"), "nativeCall2", "(I)I", Device_call<false> },
    { MEDIA_CLASS("MediaInputDevice"), "nativeCall3", "(I)I", Device_call<true> },
    { MEDIA_CLASS("MediaInputDevice"), "nativeGetDefaultType", "(I)Ljava/lang/String;",
        Device_nativeGetDefaultType },
    { MEDIA_CLASS("MediaInputDeviceControl"), "nativeCall9", "(II)I", DeviceControl_nativeCall9 },

    { MEDIA_CLASS("MediaToneSeqController"), "nativePlayTone", "(III)I", ToneSeq_nativePlayTone },

    { MEDIA_CLASS("RealtimeMIDIControl"), "nativeGetHandler", "()I", mvNative_returnZero },
    { MEDIA_CLASS("RealtimeMIDIControl"), "nativeCreate", "(I)I", Realtime_nativeCreate },
    { MEDIA_CLASS("RealtimeMIDIControl"), "nativeCheck", "(II)I", Realtime_nativeCheck },
    { MEDIA_CLASS("RealtimeMIDIControl"), "nativeCall15", "(II)I",
        Call<MediaRecordControlTable, Kind::Record, &MediaRecordControlTable::call15> },
    { MEDIA_CLASS("RealtimeMIDIControl"), "nativeCall10", "(II)I",
        Call<MediaRecordControlTable, Kind::Record, &MediaRecordControlTable::call10> },
};

#undef MEDIA_CLASS

} // namespace

// The span refers to the constant array above, which exists for the whole program run, so the
// caller may keep it without copying.
std::span<const platform::vm::NativeBinding> MediaControllerNativeBindings() { return kBindings; }
