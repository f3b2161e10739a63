// Media streams on a locator, the stream control of a media type, Java input streams feeding a
// player, and media buffers: the Java byte arrays a player reads, pinned while it holds them.
#include "natives/MediaNatives.h"

#include "natives/MediaText.h"
#include "natives/mvNative.h"
#include "platform/vm/VmSections.h"

namespace {

// Handed back by Input_nativeRegister on each call, so repeated registration gives Java the same
// code.
constexpr std::int32_t kInputstreamCode = 0x10000001;

// Field handles that the nativeInitialize methods fill by name and the natives then use to read
// and write Java objects. The finalizers read the two flags first: until bufferCached or
// streamCached is set, the handles it covers are still zero and must not be passed to the field
// accessors.
struct StreamFields {
    std::int32_t mediaType;
    std::int32_t extraDataId;
    std::int32_t data;
    std::int32_t lockCount;
    std::int32_t streamId;
    std::int32_t streamControlId;
    std::int32_t inputstreamId;
    std::int32_t inputstreamControlId;
    bool bufferCached;
    bool streamCached;
};

MIVREL_VM_BSS StreamFields g_fields;
// The media registry's one node, {0x10000001, "MMAPIInputstream"}, once registered this run.
MIVREL_VM_BSS bool g_inputstreamRegistered;

// Class names in the slash-separated form the VM uses. The binding table uses them to attach
// natives, and kBuffer, kStream and kInput also name the classes whose fields are looked up.
constexpr const char* kBuffer = "com/mivrel/media/core/MediaBuffer";
constexpr const char* kStream = "com/mivrel/media/core/MediaStream";
constexpr const char* kStreamType = "com/mivrel/media/core/MediaStreamType";
constexpr const char* kStreamControl = "com/mivrel/media/core/MediaStreamControl";
constexpr const char* kInput = "com/mivrel/media/core/MediaInputstream";
constexpr const char* kInputControl = "com/mivrel/media/core/MediaInputstreamControl";
constexpr const char* kRequest = "com/mivrel/media/core/MediaInputstreamRequest";

// Resolves an id as a media handler only. A null result is an ordinary answer that callers must
// test for, and Shared_nativeCall5 depends on it to go on to the next kind of table.
const MediaHandlerTable* Handler(std::int32_t id)
{
    return mvMediaTables_get<MediaHandlerTable>(id, MediaTableKind::Handler);
}

const MediaStreamHandlerTable* StreamHandler(std::int32_t id)
{
    return mvMediaTables_get<MediaStreamHandlerTable>(id, MediaTableKind::StreamHandler);
}

// Takes the id of a media handler, not of a stream handler. It goes in two steps: the handler's id
// gives the id of its stream-control table, and that id is then resolved to the table itself.
// Callers take null to mean that the media type cannot stream.
const MediaStreamControlTable* StreamControlOf(std::int32_t handlerId)
{
    return mvMediaTables_get<MediaStreamControlTable>(
        mvMediaTables_subTable(handlerId, MediaTableKind::StreamControl),
        MediaTableKind::StreamControl);
}

const MediaInputstreamControlTable* InputControl(std::int32_t id)
{
    return mvMediaTables_get<MediaInputstreamControlTable>(id, MediaTableKind::InputstreamControl);
}

// Joins two 32-bit halves into one 64-bit value. The low half must go through uint32_t, or a set
// top bit would sign-extend over the high half. For example, high 1 and low 0x80000000 give
// 0x180000000, which is 6442450944; with a signed low half the upper 32 bits would all become
// ones.
std::int64_t Time(std::int32_t high, std::int32_t low)
{
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32)
        | static_cast<std::uint32_t>(low));
}

void ReturnBool(bool value) { vmNativeReturnInt(value ? 1 : 0); }

// ---- MediaBuffer -----------------------------------------------------------------------------

void CacheBufferFields()
{
    const mvNativeField fields[] = {
        { "mediaType", "I", &g_fields.mediaType },
        { "extraDataID", "I", &g_fields.extraDataId },
        { "data", "[B", &g_fields.data },
        { "lockCount", "I", &g_fields.lockCount },
    };
    // The handles are filled before bufferCached is raised, because ReleaseBuffer reads fields as
    // soon as it sees the flag.
    mvNative_cacheFields(kBuffer, fields);
    g_fields.bufferCached = true;
}

// The pin the Java side took on `data` (lockCount above 0) goes with the object.
void ReleaseBuffer(JavaRef self)
{
    // Without cached handles the field reads below would use handle zero, so an object finalized
    // before the class was initialized is left alone.
    if (!g_fields.bufferCached)
        return;
    const std::int32_t locks = mvNativeMethod_getIntField(g_fields.lockCount, self);
    // A Java reference fits a 32-bit field slot, so the byte array reference is read with the int
    // accessor and cast back.
    const auto data = static_cast<JavaRef>(mvNativeMethod_getIntField(g_fields.data, self));
    // The new count is stored after the unlock. With lockCount 1 the array is unlocked once and 0
    // is stored, so another call on the same object finds nothing to release.
    if (locks > 0 && data) {
        mvMemory_objectUnlock(data);
        mvNativeMethod_setIntField(g_fields.lockCount, self, locks - 1);
    }
}

void Buffer_finalize()
{
    HandleScope<1> scope;
    JavaRef* self = scope.Declare();
    vmNativeGetThis(self);
    ReleaseBuffer(*self);
}

// Besides caching the fields, this starts the table registry. The stream and input-stream
// initializers in this file only cache fields.
void Buffer_nativeInitialize()
{
    CacheBufferFields();
    mvMediaTables_initialize();
}

// Returns 0 on success and -1 when the handler is unknown, has no getMediaSize, or reports a
// negative result. Arguments come off the stack last first: the array, the player, then the
// handler id.
void Buffer_nativeGetMediaSize()
{
    // The array is kept in a handle slot because it is used again after the call into the handler.
    HandleScope<1> scope;
    JavaRef* size = scope.Declare();
    *size = vmNativePopObject();
    const std::int32_t player = vmNativePopInt();
    const MediaHandlerTable* handler = Handler(vmNativePopInt());
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!handler || !handler->getMediaSize || handler->getMediaSize(player, &width, &height) < 0) {
        vmNativeReturnInt(-1);
        return;
    }
    // A null array or one with fewer than two elements is skipped without an error, and the call
    // still returns 0. Otherwise element 0 receives the width and element 1 the height.
    if (*size && mvNativeMethod_getArrayLength(*size) >= 2) {
        mvNativeMethod_setIntArrayElement(*size, 0, width);
        mvNativeMethod_setIntArrayElement(*size, 1, height);
    }
    vmNativeReturnInt(0);
}

// The handler reports the duration as two 32-bit halves, which Time joins. An unknown handler, a
// missing operation or a negative result all come back to Java as -1.
void Buffer_nativeGetDuration()
{
    const std::int32_t player = vmNativePopInt();
    const MediaHandlerTable* handler = Handler(vmNativePopInt());
    std::int32_t high = 0;
    std::int32_t low = 0;
    if (!handler || !handler->getDuration || handler->getDuration(player, &high, &low) < 0) {
        vmNativeReturnLong(-1);
        return;
    }
    vmNativeReturnLong(Time(high, low));
}

void Buffer_nativeCheckOpen()
{
    const JavaRef data = vmNativePopObject();
    const MediaHandlerTable* handler = Handler(vmNativePopInt());
    if (!handler || !handler->checkOpen) {
        vmNativeReturnInt(-1);
        return;
    }
    // The array stays pinned while `bytes` lives, so the raw pointer given to checkOpen is good
    // for that call only, unless the Java side holds a lock of its own through nativeLockData.
    PinnedArray<std::uint8_t> bytes(data);
    vmNativeReturnInt(handler->checkOpen(
        bytes.Elements().data(), static_cast<std::int32_t>(bytes.Elements().size())));
}

// The unused array argument still has to be popped, because it lies on top of the player and the
// handler id. Skipping it would make both of the following pops read the wrong argument.
void Buffer_nativeCheck()
{
    vmNativePopObject(); // the players of this system take no in/out value
    const std::int32_t player = vmNativePopInt();
    const MediaHandlerTable* handler = Handler(vmNativePopInt());
    vmNativeReturnInt(handler && handler->check ? handler->check(player) : -1);
}

void Buffer_nativeHasMetaData()
{
    // Only the presence of a metadata table is tested: a sub-table id of 0 means the handler has
    // none.
    ReturnBool(mvMediaTables_subTable(vmNativePopInt(), MediaTableKind::MetaData) != 0);
}

// Operation 5 of a handler (its open handle's close), a video table (stopUpdate) or a
// snapshot table.
void Shared_nativeCall5()
{
    // The operand is popped before the id because it is the last Java argument. The id alone
    // decides which table answers, so one function can serve the buffer, video and snapshot
    // classes. Only closeOpen is treated as optional; a video or snapshot table must supply
    // stopUpdate or call5, since these are called without a test.
    const std::int32_t a = vmNativePopInt();
    const std::int32_t id = vmNativePopInt();
    if (const MediaHandlerTable* handler = Handler(id)) {
        vmNativeReturnInt(handler->closeOpen ? handler->closeOpen(a) : -1);
    } else if (const auto* video
        = mvMediaTables_get<MediaVideoControlTable>(id, MediaTableKind::Video)) {
        vmNativeReturnInt(video->stopUpdate(a));
    } else if (const auto* snapshot
        = mvMediaTables_get<MediaSnapshotControlTable>(id, MediaTableKind::Snapshot)) {
        vmNativeReturnInt(snapshot->call5(a));
    } else {
        vmNativeReturnInt(-1);
    }
}

// Pins the array until a matching nativeUnlockData. The lockCount field is not touched here, yet
// ReleaseBuffer relies on it, so the Java side has to keep the count in step with its locks. A
// null array raises a null pointer exception, and a lock that fails raises out of memory.
void Shared_nativeLockData()
{
    const JavaRef data = vmNativePopObject();
    if (!data) {
        mvNative_throwNullPointer();
        return;
    }
    if (mvMemory_objectLock(data) != 0)
        mvNative_throwOutOfMemory();
}

// Unlike nativeLockData, this ignores null instead of throwing.
void Shared_nativeUnlockData()
{
    if (const JavaRef data = vmNativePopObject())
        mvMemory_objectUnlock(data);
}

// ---- MediaStream -----------------------------------------------------------------------------

void Stream_nativeInitialize()
{
    // The buffer fields are cached here too when that has not happened yet, because
    // Stream_finalize ends in ReleaseBuffer, which reads them from the stream object.
    const mvNativeField fields[] = {
        { "streamID", "I", &g_fields.streamId },
        { "streamControlID", "I", &g_fields.streamControlId },
    };
    mvNative_cacheFields(kStream, fields);
    g_fields.streamCached = true;
    if (!g_fields.bufferCached)
        CacheBufferFields();
}

// Destroys the native stream first and then drops the buffer's pin on the same object. This treats
// a MediaStream as having the fields of a MediaBuffer.
void Stream_finalize()
{
    HandleScope<1> scope;
    JavaRef* self = scope.Declare();
    vmNativeGetThis(self);
    if (g_fields.streamCached) {
        const MediaStreamHandlerTable* handler
            = StreamHandler(mvNativeMethod_getIntField(g_fields.streamControlId, *self));
        const std::int32_t stream = mvNativeMethod_getIntField(g_fields.streamId, *self);
        // Only a positive id counts as a live stream. It is set to 0 after destroy, so running
        // this again cannot destroy the stream twice.
        if (handler && stream > 0) {
            handler->destroy(stream);
            mvNativeMethod_setIntField(g_fields.streamId, *self, 0);
        }
    }
    ReleaseBuffer(*self);
}

// Returns the new stream's id, or 0 when the stream handler is unknown.
void Stream_nativeCreate()
{
    HandleScope<1> scope;
    JavaRef* locator = scope.Declare();
    *locator = vmNativePopObject();
    const MediaStreamHandlerTable* handler = StreamHandler(vmNativePopInt());
    if (!handler) {
        vmNativeReturnInt(0);
        return;
    }
    NativeStringCopy copy(*locator);
    // When the check fails, an exception is already raised for Java, so the method leaves without
    // setting a return value.
    if (!copy.CheckOrThrow())
        return;
    vmNativeReturnInt(handler->create(copy.Chars(), copy.Length()));
}

// The handler id is popped first here, so Java passes (stream, handler), the reverse of
// nativeCreate, where the handler comes first. nativeGetContentType and nativeDelete share this
// order.
void Stream_nativeGetPermission()
{
    const MediaStreamHandlerTable* handler = StreamHandler(vmNativePopInt());
    const std::int32_t stream = vmNativePopInt();
    if (!handler) {
        vmNativeReturnInt(0);
        return;
    }
    // mvMediaText_grow supplies the buffer and its capacity, and the lambda only passes them on to
    // the handler. The resulting String reference travels through the int return slot, where 0
    // stands for a null String.
    vmNativeReturnInt(mvMediaText_grow(64, 1, [&](char16_t* buffer, std::int32_t capacity) {
        return handler->getPermission(stream, buffer, capacity);
    }));
}

void Stream_nativeGetContentType()
{
    const MediaStreamHandlerTable* handler = StreamHandler(vmNativePopInt());
    const std::int32_t stream = vmNativePopInt();
    if (!handler) {
        vmNativeReturnInt(0);
        return;
    }
    vmNativeReturnInt(mvMediaText_grow(64, 0, [&](char16_t* buffer, std::int32_t capacity) {
        return handler->getContentType(stream, buffer, capacity);
    }));
}

// The streamID field of the Java object is not changed here. Stream_finalize destroys whatever
// positive id it still finds there, so the Java side must clear the field after a successful
// delete.
void Stream_nativeDelete()
{
    const MediaStreamHandlerTable* handler = StreamHandler(vmNativePopInt());
    const std::int32_t stream = vmNativePopInt();
    vmNativeReturnInt(handler ? handler->destroy(stream) : -1);
}

// The id names a media handler, whose stream control does the check. A zero `a` or a missing
// control gives 0 here, not the -1 that the other stream-control calls return.
void Stream_nativeCheckOpen()
{
    const std::int32_t b = vmNativePopInt();
    const std::int32_t a = vmNativePopInt();
    const MediaStreamControlTable* control = StreamControlOf(vmNativePopInt());
    vmNativeReturnInt(a != 0 && control ? control->checkOpen(a, b) : 0);
}

void Stream_nativeStreamControl1()
{
    const std::int32_t a = vmNativePopInt();
    const MediaStreamControlTable* control = StreamControlOf(vmNativePopInt());
    vmNativeReturnInt(control ? control->reserved(a) : -1);
}

// Operation 2 of an input-stream control or a snapshot table.
void Shared_nativeCall2()
{
    // Both arguments are popped before the lookup, as the input-stream branch needs only the id
    // and ignores `a`. An id of neither kind gives -1.
    const std::int32_t a = vmNativePopInt();
    const std::int32_t id = vmNativePopInt();
    if (const MediaInputstreamControlTable* input = InputControl(id)) {
        vmNativeReturnInt(input->reserved());
    } else if (const auto* snapshot
        = mvMediaTables_get<MediaSnapshotControlTable>(id, MediaTableKind::Snapshot)) {
        vmNativeReturnInt(snapshot->call2(a));
    } else {
        vmNativeReturnInt(-1);
    }
}

// ---- MediaStreamType, MediaStreamControl ------------------------------------------------------

void StreamType_nativeGetCount() { vmNativeReturnInt(MediaStreamHandlerList_GetCount()); }

// Turns a list position into the id that the other stream natives accept as their handler
// argument. With two handlers in the list, indexes 0 and 1 give ids, while -1 and 2 give 0 without
// touching the list entry.
void StreamType_nativeGetHandler()
{
    const std::int32_t index = vmNativePopInt();
    const bool inside = index >= 0 && index < MediaStreamHandlerList_GetCount();
    vmNativeReturnInt(inside
            ? mvMediaTables_idOf(MediaStreamHandlerList_Get(index), MediaTableKind::StreamHandler)
            : 0);
}

// The handler's getScheme is passed along as a function for mvMediaText_out to call. An unknown
// handler yields 0, a null String.
void StreamType_nativeGetScheme()
{
    const MediaStreamHandlerTable* handler = StreamHandler(vmNativePopInt());
    vmNativeReturnInt(handler ? mvMediaText_out(0, handler->getScheme) : 0);
}

void StreamControl_nativeIsStreamCapable()
{
    ReturnBool(StreamControlOf(vmNativePopInt()) != nullptr);
}

// Java's order is (handler, a, b, c), so the pops run c, b, a, handler and setStream receives the
// values in Java's order again.
void StreamControl_nativeStreamControl2()
{
    const std::int32_t c = vmNativePopInt();
    const std::int32_t b = vmNativePopInt();
    const std::int32_t a = vmNativePopInt();
    const MediaStreamControlTable* control = StreamControlOf(vmNativePopInt());
    vmNativeReturnInt(control ? control->setStream(a, b, c) : -1);
}

// ---- MediaInputstream and its control ---------------------------------------------------------

void Input_nativeInitialize()
{
    const mvNativeField fields[] = {
        { "inputstreamID", "I", &g_fields.inputstreamId },
        { "inputstreamControlID", "I", &g_fields.inputstreamControlId },
    };
    mvNative_cacheFields(kInput, fields);
    if (!g_fields.bufferCached)
        CacheBufferFields();
}

// Only the array's pin is released. Unlike Stream_finalize, there is no native object to destroy
// here.
void Input_finalize()
{
    HandleScope<1> scope;
    JavaRef* self = scope.Declare();
    vmNativeGetThis(self);
    ReleaseBuffer(*self);
}

void Input_nativeRegister()
{
    g_inputstreamRegistered = true;
    vmNativeReturnInt(kInputstreamCode);
}

// The id returned here is what the feed, read and notify natives expect as their control argument;
// 0 means that the media type has no input-stream control.
void Input_nativeGetInputstreamControl()
{
    vmNativeReturnInt(mvMediaTables_subTable(vmNativePopInt(), MediaTableKind::InputstreamControl));
}

// (table, data, length, flag): the length must lie inside the array.
template <bool Alternate> void Input_feed()
{
    // The flag is a Java boolean, which occupies a whole int slot on the stack and is therefore
    // popped as an int.
    const std::int32_t flag = vmNativePopInt();
    const std::int32_t length = vmNativePopInt();
    const JavaRef data = vmNativePopObject();
    const MediaInputstreamControlTable* control = InputControl(vmNativePopInt());
    // The range is checked before the control is, so a bad length throws even when the control id
    // is unknown. For a 10-byte array a length of 10 passes and 11 throws.
    PinnedRange<std::uint8_t> bytes(data, 0, length);
    if (!bytes.CheckOrThrow())
        return;
    if (!control) {
        vmNativeReturnInt(-1);
        return;
    }
    // The template argument picks the table operation at compile time, so both Java methods share
    // the same popping and range check.
    const auto feed = Alternate ? control->feedAlternate : control->feed;
    vmNativeReturnInt(feed(bytes.Elements().data(), length, flag));
}

// Java passes (id, control, data, a, b, flag). The control is tested before the array is pinned,
// so an unknown control returns -1 without touching the array.
void InputControl_nativeRead()
{
    const std::int32_t flag = vmNativePopInt();
    const std::int32_t b = vmNativePopInt();
    const std::int32_t a = vmNativePopInt();
    const JavaRef data = vmNativePopObject();
    const MediaInputstreamControlTable* control = InputControl(vmNativePopInt());
    const std::int32_t id = vmNativePopInt();
    if (!control) {
        vmNativeReturnInt(-1);
        return;
    }
    PinnedArray<std::uint8_t> bytes(data);
    vmNativeReturnInt(control->read(id, bytes.Elements().data(), a, b, flag));
}

// Java passes (id, control, value). The method returns nothing, so an unknown control is ignored
// and the caller gets no sign of it.
void InputControl_nativeNotify()
{
    const std::int32_t value = vmNativePopInt();
    const MediaInputstreamControlTable* control = InputControl(vmNativePopInt());
    const std::int32_t id = vmNativePopInt();
    if (control)
        control->notify(id, value);
}

// ---- MediaInputstreamRequest -----------------------------------------------------------------
// The media layer's requests for data reach Java as ids of the input-stream control that made
// them; this system's media types offer no input-stream control, so no id names a request and
// every native answers as for a missing record.

void Request_nativeGetValue() { vmNativePopInt(), vmNativeReturnInt(0); }

// Both arguments are taken off the stack and dropped, and the result is a fixed 0.
void Request_nativeSetBuffer()
{
    vmNativePopObject();
    vmNativePopInt();
    vmNativeReturnInt(0);
}

// Pops its two ints and sets no return value, matching the void descriptor under which both
// setters are bound.
void Request_nativeSetValue()
{
    vmNativePopInt();
    vmNativePopInt();
}

// Each descriptor has to agree with the pops and the return call of its function, and the compiler
// cannot check this. "(II[I)I", for instance, means one object pop, then two int pops, then an int
// return. A function bound under several entries must fit each of their descriptors, so changing
// the arguments of a Shared_ function affects every class that lists it.
constexpr platform::vm::NativeBinding kBindings[] = {
    { kBuffer, "finalize", "()V", Buffer_finalize },
    { kBuffer, "nativeInitialize", "()V", Buffer_nativeInitialize },
    { kBuffer, "nativeGetMediaSize", "(II[I)I", Buffer_nativeGetMediaSize },
    { kBuffer, "nativeGetDuration", "(II)J", Buffer_nativeGetDuration },
    { kBuffer, "nativeCheckOpen", "(I[B)I", Buffer_nativeCheckOpen },
    { kBuffer, "nativeCheck", "(II[I)I", Buffer_nativeCheck },
    { kBuffer, "nativeHasMetaData", "(I)Z", Buffer_nativeHasMetaData },
    { kBuffer, "nativeCall5", "(II)I", Shared_nativeCall5 },
    { kBuffer, "nativeLockData", "([B)V", Shared_nativeLockData },
    { kBuffer, "nativeUnlockData", "([B)V", Shared_nativeUnlockData },
    { kStream, "finalize", "()V", Stream_finalize },
    { kStream, "nativeInitialize", "()V", Stream_nativeInitialize },
    { kStream, "nativeCreate", "(ILjava/lang/String;)I", Stream_nativeCreate },
    { kStream, "nativeGetPermission", "(II)Ljava/lang/String;", Stream_nativeGetPermission },
    { kStream, "nativeGetContentType", "(II)Ljava/lang/String;", Stream_nativeGetContentType },
    { kStream, "nativeDelete", "(II)I", Stream_nativeDelete },
    { kStream, "nativeCheckOpen", "(III)I", Stream_nativeCheckOpen },
    { kStream, "nativeStreamControl1", "(II)I", Stream_nativeStreamControl1 },
    { kStream, "nativeCall2", "(II)I", Shared_nativeCall2 },
    { kStreamType, "nativeGetCount", "()I", StreamType_nativeGetCount },
    { kStreamType, "nativeGetHandler", "(I)I", StreamType_nativeGetHandler },
    { kStreamType, "nativeGetScheme", "(I)Ljava/lang/String;", StreamType_nativeGetScheme },
    { kStreamControl, "nativeIsStreamCapable", "(I)Z", StreamControl_nativeIsStreamCapable },
    { kStreamControl, "nativeStreamControl2", "(IIII)I", StreamControl_nativeStreamControl2 },
    { kInput, "finalize", "()V", Input_finalize },
    { kInput, "nativeInitialize", "()V", Input_nativeInitialize },
    { kInput, "nativeRegister", "()I", Input_nativeRegister },
    { kInput, "nativeGetInputstreamControl", "(I)I", Input_nativeGetInputstreamControl },
    { kInput, "nativeFeed", "(I[BIZ)I", Input_feed<false> },
    { kInput, "nativeFeedAlternate", "(I[BIZ)I", Input_feed<true> },
    { kInput, "nativeLockData", "([B)V", Shared_nativeLockData },
    { kInput, "nativeUnlockData", "([B)V", Shared_nativeUnlockData },
    { kInput, "nativeCall2", "(II)I", Shared_nativeCall2 },
    { kInputControl, "nativeRead", "(II[BIIZ)I", InputControl_nativeRead },
    { kInputControl, "nativeNotify", "(III)V", InputControl_nativeNotify },
    { kRequest, "nativeGetValue1", "(I)I", Request_nativeGetValue },
    { kRequest, "nativeGetValue2", "(I)I", Request_nativeGetValue },
    { kRequest, "nativeGetBuffer", "(I)I", Request_nativeGetValue },
    { kRequest, "nativeSetBuffer", "(I[B)I", Request_nativeSetBuffer },
    { kRequest, "nativeSetValue3", "(II)V", Request_nativeSetValue },
    { kRequest, "nativeSetValue4", "(II)V", Request_nativeSetValue },
    { kRequest, "nativeLockData", "([B)V", Shared_nativeLockData },
    { kRequest, "nativeUnlockData", "([B)V", Shared_nativeUnlockData },
    { "com/mivrel/media/core/MediaVideoController", "nativeCall5", "(II)I", Shared_nativeCall5 },
    { "com/mivrel/media/core/MediaSnapshotController", "nativeCall5", "(II)I", Shared_nativeCall5 },
    { "com/mivrel/media/core/MediaSnapshotController", "nativeCall2", "(II)I", Shared_nativeCall2 },
    { "com/mivrel/media/core/MediaRecordController", "nativeUnlockData", "([B)V",
        Shared_nativeUnlockData },
};

} // namespace

// The span refers to the constant table above, which has static storage, so callers may keep it
// for the whole run of the program.
std::span<const platform::vm::NativeBinding> MediaStreamNativeBindings() { return kBindings; }
