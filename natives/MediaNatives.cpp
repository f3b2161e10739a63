// Media types, the manager's lists and a player's life: every table an id of the registry, a
// missing one answered without a call.
#include "natives/MediaNatives.h"

#include "natives/MediaText.h"
#include "natives/mvNative.h"
#include "platform/vm/VmSections.h"
#include "vmservices/mvMedia.h"

namespace {

// The ids are filled by the two nativeInitialize functions, one for MediaType and one for
// MediaControl. As a static object it starts zeroed, so both flags read false and the ids mean
// nothing until the matching initializer has run.
struct MediaFields {
    std::int32_t controllerId; // MediaType.controllerID
    std::int32_t mediaType; // MediaControl.mediaType
    std::int32_t playerId; // MediaControl.playerID
    // Guards controllerId; HandlerOf answers null while this is false.
    bool managerCached;
    // Guards mediaType and playerId; the finalizer reads neither while this is false.
    bool controlCached;
};

MIVREL_VM_BSS MediaFields g_fields;

// Each class name serves in the binding table, and kType and kControl also serve to look up the
// cached fields, so a renamed Java class is changed here once.
constexpr const char* kType = "com/mivrel/media/core/MediaType";
constexpr const char* kManager = "com/mivrel/media/MediaManager";
constexpr const char* kControl = "com/mivrel/media/core/MediaControl";

// The position in this list is the index nativeGetProtocol takes, and kProtocolCount bounds it, so
// the two have to change together.
constexpr const char16_t* kProtocols[] = { u"http", u"https", u"resource" };
constexpr std::int32_t kProtocolCount = 3;

// Turns an id from Java into a handler table. The result can be null, and each caller tests it
// before touching an operation.
const MediaHandlerTable* Handler(std::int32_t id)
{
    return mvMediaTables_get<MediaHandlerTable>(id, MediaTableKind::Handler);
}

void ReturnBool(bool value) { vmNativeReturnInt(value ? 1 : 0); }

// Joins the two 32-bit halves a handler reports into one Java long; Control_nativeSetTime does the
// opposite split.
std::int64_t Time(std::int32_t high, std::int32_t low)
{
    // The low half passes through uint32 first, because a negative one would otherwise be
    // sign-extended over the high half. High 1 and low -1 give 0x1FFFFFFFF, which is 8589934591,
    // not -1. The shift is done unsigned for the same reason: the sign of the high half must not
    // matter to it.
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32)
        | static_cast<std::uint32_t>(low));
}

// ---- MediaType -------------------------------------------------------------------------------

void Type_nativeInitialize() { mvMediaTables_initialize(); }

void Type_nativeSelectType()
{
    const JavaRef data = vmNativePopObject();
    PinnedArray<std::uint8_t> bytes(data);
    // An array that could not be pinned is answered with -1, and the handlers are not asked.
    if (!bytes.Pinned()) {
        vmNativeReturnInt(-1);
        return;
    }
    // The pinned bytes are used in place, so the element pointer is good only while the
    // PinnedArray above is in scope.
    vmNativeReturnInt(mvMedia_selectTypeHandler(
        bytes.Elements().data(), static_cast<std::int32_t>(bytes.Elements().size())));
}

void Type_nativeIsStreamCapable()
{
    // Only the existence of the sub-table counts here: a nonzero id means yes, and the table
    // itself is not fetched.
    ReturnBool(mvMediaTables_subTable(vmNativePopInt(), MediaTableKind::StreamControl) != 0);
}

void Type_nativeHasInputstream()
{
    ReturnBool(mvMediaTables_subTable(vmNativePopInt(), MediaTableKind::InputstreamControl) != 0);
}

void Type_nativeGetHandler()
{
    // The value that goes back is the table's id, not its address. It is the form in which the
    // other natives take a handler and which Handler turns back into a table.
    vmNativeReturnInt(
        mvMediaTables_idOf(mvMedia_findTypeHandler(vmNativePopInt()), MediaTableKind::Handler));
}

// Shared by the native that asks for one type and by mvMediaHandler_getNames. A missing handler
// and a handler without the operation both give a null string.
JavaRef MimeType(const MediaHandlerTable* handler)
{
    if (!handler || !handler->getMimeType)
        return 0;
    return mvMediaText_out(1, [&](const char16_t** text) { return handler->getMimeType(text); });
}

void Type_nativeGetMimeType() { vmNativeReturnInt(MimeType(Handler(vmNativePopInt()))); }

void Type_nativeGetTypeIds()
{
    // The codes keep the order of the handler list, the same order mvMediaHandler_getNames uses,
    // so equal indexes in the two results speak of the same handler as long as the list is
    // unchanged.
    std::int32_t count = 0;
    const MediaHandlerTable* const* handlers = mvMedia_getTypeHandlers(&count);
    const JavaRef codes = mvNativeMethod_newIntArray(nullptr, count);
    if (!codes)
        return; // OutOfMemoryError pending
    for (std::int32_t i = 0; i < count; ++i)
        mvNativeMethod_setIntArrayElement(codes, i, handlers[i]->typeCode);
    vmNativeReturnInt(codes);
}

// ---- MediaManager ----------------------------------------------------------------------------

void Manager_nativeInitialize()
{
    // The cached field belongs to MediaType, not to the manager, because the manager's natives
    // receive MediaType objects and need the controller id out of them.
    const mvNativeField fields[] = { { "controllerID", "I", &g_fields.controllerId } };
    mvNative_cacheFields(kType, fields);
    // Set after the ids are stored, since HandlerOf takes the flag as leave to use them.
    g_fields.managerCached = true;
}

// The handler table of a MediaType object, null for null or a missing table.
const MediaHandlerTable* HandlerOf(JavaRef type)
{
    // Until the manager is initialized controllerId is still zero and names no field, so the
    // object must not be read.
    if (!type || !g_fields.managerCached)
        return nullptr;
    return Handler(mvNativeMethod_getIntField(g_fields.controllerId, type));
}

// Walks from a handler to one of its control tables: the handler's id, then the id of its
// sub-table of that kind, then the table. T and kind have to be a matching pair, as with
// MediaRecordControlTable and Record. Callers test the result for null.
template <class T> const T* ControlOf(const MediaHandlerTable* handler, MediaTableKind kind)
{
    const std::int32_t handlerId = mvMediaTables_idOf(handler, MediaTableKind::Handler);
    return mvMediaTables_get<T>(mvMediaTables_subTable(handlerId, kind), kind);
}

void Manager_nativeGetProtocolCount() { vmNativeReturnInt(kProtocolCount); }

void Manager_nativeGetProtocol()
{
    const std::int32_t index = vmNativePopInt();
    // Index 2 gives "resource"; 3 or a negative index gives a null string and raises no exception.
    if (index < 0 || index >= kProtocolCount) {
        vmNativeReturnInt(0);
        return;
    }
    // The view counts the characters up to the terminator, so the length passed on, 5 for "https",
    // does not include it.
    const std::u16string_view name = kProtocols[index];
    vmNativeReturnInt(
        mvNativeMethod_newString(name.data(), static_cast<std::int32_t>(name.size())));
}

// Record and snapshot tables share their first two operations: the count, and a type by index.
template <class T> void TypeCount(MediaTableKind kind)
{
    const MediaHandlerTable* handler = HandlerOf(vmNativePopObject());
    const T* table = ControlOf<T>(handler, kind);
    // The operation takes the handler table itself, not its id. A type without such a table simply
    // has no types to offer, hence 0.
    vmNativeReturnInt(table ? table->count(handler) : 0);
}

template <class T> void TypeName(MediaTableKind kind)
{
    // Arguments come off the stack last first, so the index is popped before the MediaType object.
    // Swapping the two pops would read the object as a number.
    const std::int32_t index = vmNativePopInt();
    const T* table = ControlOf<T>(HandlerOf(vmNativePopObject()), kind);
    if (!table) {
        vmNativeReturnInt(0);
        return;
    }
    vmNativeReturnInt(mvMediaText_grow(128, 0, [&](char16_t* buffer, std::int32_t capacity) {
        return table->type(index, buffer, capacity);
    }));
}

void Manager_nativeGetRecordTypeCount()
{
    TypeCount<MediaRecordControlTable>(MediaTableKind::Record);
}
void Manager_nativeGetRecordType() { TypeName<MediaRecordControlTable>(MediaTableKind::Record); }
void Manager_nativeGetSnapshotTypeCount()
{
    TypeCount<MediaSnapshotControlTable>(MediaTableKind::Snapshot);
}
void Manager_nativeGetSnapshotType()
{
    TypeName<MediaSnapshotControlTable>(MediaTableKind::Snapshot);
}

void Manager_nativeGetDeviceName()
{
    const auto* device = ControlOf<MediaInputDeviceTable>(
        HandlerOf(vmNativePopObject()), MediaTableKind::InputDevice);
    // The name operation is handed over as it is, without a wrapper, since it needs no index or
    // handler. A type with no input device table gives null.
    vmNativeReturnInt(device ? mvMediaText_out(0, device->name) : 0);
}

// ---- MediaProfile, AbstractHandler, the factories ---------------------------------------------

void Profile_nativeHasHandler()
{
    vmNativeReturnInt(MediaHandlerList_Has(vmNativePopInt()) ? 1 : 0);
}

void Handler_nativeGetHandlerCount() { vmNativeReturnInt(mvMediaHandler_getCount()); }

void Handler_nativeGetHandlerNames()
{
    // The array is kept in a declared handle while the names are made, because building strings
    // can allocate.
    HandleScope<1> scope;
    JavaRef* names = scope.Declare();
    *names = vmNativePopObject();
    // Tested here because mvMediaHandler_getNames asks for the array's length without a null test
    // of its own.
    if (!*names) {
        mvNative_throwNullPointer();
        return;
    }
    mvMediaHandler_getNames(*names);
}

void Factory_nativeGetName()
{
    // The index has no part in the answer, but it is an argument and still has to be taken off the
    // stack.
    vmNativePopInt();
    vmNativeReturnInt(mvNativeMethod_newString(u"", 0));
}

void Factory_nativeGetDefaultName() { vmNativeReturnInt(mvNativeMethod_newString(u"", 0)); }

// ---- MediaControl: a player's life -----------------------------------------------------------

void Control_finalize()
{
    HandleScope<1> scope;
    JavaRef* self = scope.Declare();
    vmNativeGetThis(self);
    // Without the cached ids the two fields below cannot be read, so an object finalized that
    // early is left alone.
    if (!g_fields.controlCached)
        return;
    const std::int32_t player = mvNativeMethod_getIntField(g_fields.playerId, *self);
    // 0 is also what nativeCreatePlayer returns on failure, so an object with 0 has no player to
    // unregister.
    if (player == 0)
        return;
    // Type and player together are the key under which nativeCreatePlayer registered the player.
    mvMedia_unregisterControl(mvNativeMethod_getIntField(g_fields.mediaType, *self), player);
    // Clearing the field makes a second finalize call stop at the test for 0 instead of
    // unregistering the same player again.
    mvNativeMethod_setIntField(g_fields.playerId, *self, 0);
}

void Control_nativeInitialize()
{
    // Type_nativeInitialize makes the same call, so whichever class comes first sets the tables
    // up, and the call has to bear being repeated.
    mvMediaTables_initialize();
    const mvNativeField fields[] = {
        { "mediaType", "I", &g_fields.mediaType },
        { "playerID", "I", &g_fields.playerId },
    };
    mvNative_cacheFields(kControl, fields);
    g_fields.controlCached = true;
}

void Control_nativeCreatePlayer()
{
    // The handler id is on top here, so Java passes (mediaType, handler). In the other player
    // natives the handler is the first argument and is popped last.
    const MediaHandlerTable* handler = Handler(vmNativePopInt());
    const std::int32_t mediaType = vmNativePopInt();
    // Failure is 0 in this function, not the -1 of the other player operations, because the result
    // is a player id.
    if (!handler || !handler->create) {
        vmNativeReturnInt(0);
        return;
    }
    const std::int32_t player = handler->create();
    // A nonzero result from the registration means failure. The player already exists by then, so
    // it is destroyed, if the handler can do that, and Java gets 0. When create itself returned 0
    // the registration is skipped and the 0 falls through to the last return.
    if (player != 0 && mvMedia_registerControl(mediaType, player, handler) != 0) {
        if (handler->destroy)
            handler->destroy(player);
        vmNativeReturnInt(0);
        return;
    }
    vmNativeReturnInt(player);
}

// (handler, player, data, mode): the player keeps the bytes' address, so the Java side pins
// the array (MediaBuffer.nativeLockData) for as long as the player holds it.
void Control_nativeSet()
{
    vmNativePopInt(); // the mode: the players of this system take the data as it is
    const JavaRef data = vmNativePopObject();
    const std::int32_t player = vmNativePopInt();
    const MediaHandlerTable* handler = Handler(vmNativePopInt());
    if (!handler || !handler->set) {
        vmNativeReturnInt(-1);
        return;
    }
    // A null array is a legal argument: the handler gets a null address with length 0 and decides
    // the result itself.
    if (!data) {
        vmNativeReturnInt(handler->set(player, nullptr, 0));
        return;
    }
    // This pin lasts only as long as the function, so it covers the set call and nothing after it.
    PinnedArray<std::uint8_t> bytes(data);
    if (!bytes.Pinned()) {
        vmNativeReturnInt(-1);
        return;
    }
    vmNativeReturnInt(handler->set(
        player, bytes.Elements().data(), static_cast<std::int32_t>(bytes.Elements().size())));
}

// (handler, player): the operation of that word, -1 for a missing table or operation.
template <std::int32_t (*MediaHandlerTable::*Operation)(std::int32_t)> void PlayerCall()
{
    const std::int32_t player = vmNativePopInt();
    const MediaHandlerTable* handler = Handler(vmNativePopInt());
    // Operation selects a slot of the table, and ->* reads the function pointer stored there,
    // which may be null. One body thus serves load, stop, pause, restart, unload, getState and
    // getIncludedContents. An operation that takes more than the player id needs a function of its
    // own, as start and setTime do.
    if (!handler || !(handler->*Operation)) {
        vmNativeReturnInt(-1);
        return;
    }
    vmNativeReturnInt((handler->*Operation)(player));
}

void Control_nativeStart()
{
    const std::int32_t loopCount = vmNativePopInt();
    const std::int32_t player = vmNativePopInt();
    const MediaHandlerTable* handler = Handler(vmNativePopInt());
    // The loop count goes to the handler as given; a missing table or operation gives -1 as in
    // PlayerCall.
    vmNativeReturnInt(handler && handler->start ? handler->start(player, loopCount) : -1);
}

void Control_nativeSetTime()
{
    const std::int64_t time = vmNativePopLong();
    const std::int32_t player = vmNativePopInt();
    const MediaHandlerTable* handler = Handler(vmNativePopInt());
    if (!handler || !handler->setTime) {
        vmNativeReturnInt(-1);
        return;
    }
    // The split works on unsigned bits, so a negative time keeps its exact pattern. 4294967298
    // becomes high 1 and low 2, and 8589934591 becomes high 1 and low -1, which Time joins again.
    const auto bits = static_cast<std::uint64_t>(time);
    vmNativeReturnInt(handler->setTime(player, static_cast<std::int32_t>(bits >> 32),
        static_cast<std::int32_t>(static_cast<std::uint32_t>(bits))));
}

void Control_nativeGetTime()
{
    const std::int32_t player = vmNativePopInt();
    const MediaHandlerTable* handler = Handler(vmNativePopInt());
    std::int32_t high = 0;
    std::int32_t low = 0;
    // The tests run left to right, so getTime is called only through a table that has it. A
    // negative status discards whatever was put in the halves and gives -1 as a long.
    if (!handler || !handler->getTime || handler->getTime(player, &high, &low) < 0) {
        vmNativeReturnLong(-1);
        return;
    }
    vmNativeReturnLong(Time(high, low));
}

// A control's name for its code, when the handler offers it.
JavaRef ControlName(std::int32_t code, std::int32_t handlerId)
{
    struct Name {
        std::int32_t code;
        const char16_t* name;
        MediaTableKind kind; // Handler: always there
    };
    // Codes are unique, so the first match settles the answer. The kind is the sub-table the
    // handler must have for the name to be given out.
    static constexpr Name kNames[] = {
        { 1, u"Volume", MediaTableKind::Volume },
        { 2, u"Speed", MediaTableKind::Speed },
        { 3, u"Tempo", MediaTableKind::Tempo },
        { 4, u"Stop", MediaTableKind::StopTime },
        { 5, u"Pitch", MediaTableKind::Pitch },
        { 16, u"Video", MediaTableKind::Video },
        { 17, u"Frame", MediaTableKind::Frame },
        { 18, u"Snapshot", MediaTableKind::Snapshot },
        { 256, u"MetaData", MediaTableKind::MetaData },
        { 512, u"MIDI", MediaTableKind::Midi },
        { 1024, u"Record", MediaTableKind::Record },
        { 4096, u"ToneSeq", MediaTableKind::Handler },
        { 4352, u"Sync", MediaTableKind::Sync },
        { 65535, u"Event", MediaTableKind::Event },
        { 65536, u"User", MediaTableKind::User },
    };
    for (const Name& name : kNames) {
        if (name.code != code)
            continue;
        // Code 1 gives "Volume" only if the handler has a Volume sub-table, and null otherwise.
        // Code 4096 carries the kind Handler, which skips the question, so "ToneSeq" is returned
        // whatever the handler id is.
        if (name.kind != MediaTableKind::Handler && !mvMediaTables_subTable(handlerId, name.kind))
            return 0;
        const std::u16string_view text = name.name;
        return mvNativeMethod_newString(text.data(), static_cast<std::int32_t>(text.size()));
    }
    // The registry's codes: the input stream when the type's registry list holds it.
    if (static_cast<std::uint32_t>(code) == 0x10000001u
        && mvMediaTables_subTable(handlerId, MediaTableKind::InputstreamControl))
        return mvNativeMethod_newString(u"MMAPIInputstream", 16);
    // Reached by codes not in the list, and by the input stream's code when the handler has no
    // such sub-table.
    return 0;
}

void Control_nativeGetControlName()
{
    // The handler id is the last Java argument, after the code, so it is popped first.
    const std::int32_t handlerId = vmNativePopInt();
    const std::int32_t code = vmNativePopInt();
    vmNativeReturnInt(ControlName(code, handlerId));
}

void Control_nativeGetUserControlCount()
{
    const std::int32_t handlerId = vmNativePopInt();
    // The same walk as ControlOf, but started from the id Java already holds, so the handler table
    // itself is not needed.
    const auto* user = mvMediaTables_get<MediaUserControlTable>(
        mvMediaTables_subTable(handlerId, MediaTableKind::User), MediaTableKind::User);
    vmNativeReturnInt(user ? user->count(handlerId) : 0);
}

void Control_nativeGetUserControlName()
{
    // The output array is used again after the name has been built, so it is held in a handle
    // across that call.
    HandleScope<1> scope;
    JavaRef* out = scope.Declare();
    *out = vmNativePopObject();
    const std::int32_t handlerId = vmNativePopInt();
    const std::int32_t index = vmNativePopInt();
    const auto* user = mvMediaTables_get<MediaUserControlTable>(
        mvMediaTables_subTable(handlerId, MediaTableKind::User), MediaTableKind::User);
    if (!user) {
        vmNativeReturnInt(0);
        return;
    }
    // Receives the number that belongs to the name; the lambda fills it in the same call that
    // writes the text.
    std::int32_t value = 0;
    const JavaRef name = mvMediaText_grow(128, 0, [&](char16_t* buffer, std::int32_t capacity) {
        return user->name(index, &value, buffer, capacity);
    });
    // The number is optional for the caller: a null or empty array still gets the name back. If
    // there is no name, the array is left untouched.
    if (name && *out && mvNativeMethod_getArrayLength(*out) > 0)
        mvNativeMethod_setIntArrayElement(*out, 0, value);
    vmNativeReturnInt(name);
}

// A Java boolean arrives as an int; true is passed on as 1 and false as 2.
void Control_nativeFirePendingCallback() { mvMedia_firePendingCallback(vmNativePopInt() ? 1 : 2); }

void Control_nativeStopTones()
{
    const std::int32_t code = vmNativePopInt();
    // With any code other than -1 and -3 the call does nothing. The Java method is void, so no
    // result is returned on either path.
    if (code == -1 || code == -3)
        ToneSeq_StopTones();
}

void Control_nativePostEvent()
{
    const std::int32_t value = vmNativePopInt();
    const std::int32_t player = vmNativePopInt();
    // The player goes into the first word and the value into the second, the order of the Java
    // arguments and the reverse of the pops above.
    const std::int32_t event[kMvMediaEventWords] = { player, value, 0x8000, 0, 0 };
    AmMediaPostEvent(event);
    // The answer is a fixed 1 and says nothing about what became of the event.
    vmNativeReturnInt(1);
}

// Each signature is a contract with the pops in its function, which the compiler cannot compare.
// "(II[BI)I" means that Control_nativeSet pops an int, an array and two more ints, in that reverse
// order, and returns an int. Change a signature and its function together. The two factories share
// their name functions, and both have their count bound to mvNative_returnZero.
constexpr platform::vm::NativeBinding kBindings[] = {
    { kType, "nativeInitialize", "()V", Type_nativeInitialize },
    { kType, "nativeSelectType", "([B)I", Type_nativeSelectType },
    { kType, "nativeIsStreamCapable", "(I)Z", Type_nativeIsStreamCapable },
    { kType, "nativeHasInputstream", "(I)Z", Type_nativeHasInputstream },
    { kType, "nativeGetHandler", "(I)I", Type_nativeGetHandler },
    { kType, "nativeGetMimeType", "(I)Ljava/lang/String;", Type_nativeGetMimeType },
    { kType, "nativeGetTypeIds", "()[I", Type_nativeGetTypeIds },
    { kManager, "nativeInitialize", "()V", Manager_nativeInitialize },
    { kManager, "nativeGetProtocolCount", "()I", Manager_nativeGetProtocolCount },
    { kManager, "nativeGetProtocol", "(I)Ljava/lang/String;", Manager_nativeGetProtocol },
    { kManager, "nativeGetRecordTypeCount", "(Lcom/mivrel/media/core/MediaType;)I",
        Manager_nativeGetRecordTypeCount },
    { kManager, "nativeGetRecordType", "(Lcom/mivrel/media/core/MediaType;I)Ljava/lang/String;",
        Manager_nativeGetRecordType },
    { kManager, "nativeGetSnapshotTypeCount", "(Lcom/mivrel/media/core/MediaType;)I",
        Manager_nativeGetSnapshotTypeCount },
    { kManager, "nativeGetSnapshotType", "(Lcom/mivrel/media/core/MediaType;I)Ljava/lang/String;",
        Manager_nativeGetSnapshotType },
    { kManager, "nativeGetDeviceName", "(Lcom/mivrel/media/core/MediaType;)Ljava/lang/String;",
        Manager_nativeGetDeviceName },
    { kManager, "nativeGetFlag", "()Z", mvNative_returnZero },
    { "com/mivrel/media/core/MediaProfile", "nativeHasHandler", "(I)I", Profile_nativeHasHandler },
    { "com/mivrel/media/AbstractHandler", "nativeGetHandlerCount", "()I",
        Handler_nativeGetHandlerCount },
    { "com/mivrel/media/AbstractHandler", "nativeGetHandlerNames", "([Ljava/lang/String;)V",
        Handler_nativeGetHandlerNames },
    { "com/mivrel/media/CustomSourcePlayerFactory", "nativeGetCount", "()I", mvNative_returnZero },
    { "com/mivrel/media/CustomSourcePlayerFactory", "nativeGetName", "(I)Ljava/lang/String;",
        Factory_nativeGetName },
    { "com/mivrel/media/CustomSourcePlayerFactory", "nativeGetDefaultName", "()Ljava/lang/String;",
        Factory_nativeGetDefaultName },
    { "com/mivrel/media/DataSinkFactory", "nativeGetCount", "()I", mvNative_returnZero },
    { "com/mivrel/media/DataSinkFactory", "nativeGetName", "(I)Ljava/lang/String;",
        Factory_nativeGetName },
    { "com/mivrel/media/DataSinkFactory", "nativeGetDefaultName", "()Ljava/lang/String;",
        Factory_nativeGetDefaultName },
    { kControl, "finalize", "()V", Control_finalize },
    { kControl, "nativeInitialize", "()V", Control_nativeInitialize },
    { kControl, "nativeCreatePlayer", "(II)I", Control_nativeCreatePlayer },
    { kControl, "nativeSet", "(II[BI)I", Control_nativeSet },
    { kControl, "nativeLoad", "(II)I", PlayerCall<&MediaHandlerTable::load> },
    { kControl, "nativeStart", "(III)I", Control_nativeStart },
    { kControl, "nativeStop", "(II)I", PlayerCall<&MediaHandlerTable::stop> },
    { kControl, "nativePause", "(II)I", PlayerCall<&MediaHandlerTable::pause> },
    { kControl, "nativeRestart", "(II)I", PlayerCall<&MediaHandlerTable::restart> },
    { kControl, "nativeUnload", "(II)I", PlayerCall<&MediaHandlerTable::unload> },
    { kControl, "nativeGetState", "(II)I", PlayerCall<&MediaHandlerTable::getState> },
    { kControl, "nativeGetIncludedContents", "(II)I",
        PlayerCall<&MediaHandlerTable::getIncludedContents> },
    { kControl, "nativeSetTime", "(IIJ)I", Control_nativeSetTime },
    { kControl, "nativeGetTime", "(II)J", Control_nativeGetTime },
    { kControl, "nativeGetControlName", "(II)Ljava/lang/String;", Control_nativeGetControlName },
    { kControl, "nativeGetUserControlCount", "(I)I", Control_nativeGetUserControlCount },
    { kControl, "nativeGetUserControlName", "(II[I)Ljava/lang/String;",
        Control_nativeGetUserControlName },
    { kControl, "nativeFirePendingCallback", "(Z)V", Control_nativeFirePendingCallback },
    { kControl, "nativeStopTones", "(I)V", Control_nativeStopTones },
    { kControl, "nativePostEvent", "(II)I", Control_nativePostEvent },
};

} // namespace

std::int32_t mvMediaHandler_getCount()
{
    std::int32_t count = 0;
    // Only the count is wanted here; the returned list is ignored.
    mvMedia_getTypeHandlers(&count);
    return count;
}

// Fills the caller's array with the MIME types of the handlers in list order. The array must not
// be null.
void mvMediaHandler_getNames(JavaRef names)
{
    HandleScope<2> scope;
    JavaRef* array = scope.Declare();
    JavaRef* name = scope.Declare();
    *array = names;
    std::int32_t count = 0;
    const MediaHandlerTable* const* handlers = mvMedia_getTypeHandlers(&count);
    // The shorter of the two lengths ends the loop. With 5 handlers and room for 3, the first
    // three names are stored; with room for 8, the last three elements keep what they had.
    const std::int32_t room = mvNativeMethod_getArrayLength(*array);
    for (std::int32_t i = 0; i < count && i < room; ++i) {
        *name = MimeType(handlers[i]);
        // A handler without a MIME type stores null in its place rather than being skipped, so the
        // index still matches the handler list.
        mvNativeMethod_setObjectArrayElement(*array, i, *name);
    }
}

// The span points at a constant table with static storage, so it stays valid for as long as the
// program runs.
std::span<const platform::vm::NativeBinding> MediaNativeBindings() { return kBindings; }
