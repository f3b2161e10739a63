/*
 * Carries the Java SMS connection class's calls to the QmWma functions: opening, closing, counting
 * segments, sending and receiving. Java arrays are pinned while a QmtWmaMessage record points into
 * them; after a successful send they stay pinned until nativeSmsUnlockMessage. nativeInitialize
 * has to run before a receive, because it caches the field ids with which Store fills the Java
 * message. g_wma keeps the open connections, which mvWma_onVmStopped closes, and the native text
 * copies, which a send finds by id.
 */
#include "natives/WmaNatives.h"

#include "natives/ConnectionRecords.h"
#include "natives/mvNative.h"
#include "platform/vm/VmSections.h"
#include "vmservices/mvVmCallback.h"
#include "wbx/src/QMWirelessMessaging.h"

#include <cstring>

namespace {

// A singly linked list, newest first, of the handles QmWmaOpen gave out, kept so that connections
// still open when the VM stops can be closed.
struct OpenNode {
    OpenNode* next;
    std::int32_t handle;
};

// A native text copy: the count, then the UTF-16 characters.
struct TextCopy {
    // The number of UTF-16 units. chars is only the start of a longer block sized at allocation,
    // and no terminator is stored.
    std::int32_t count;
    char16_t chars[1];
};

// The Java side holds a copy by an id of this table, never by its address.
constexpr std::int32_t kTextSlots = 32;
// An id of 0 marks a free slot. A slot in use owns its copy until nativeFreeString.
struct TextSlot {
    std::int32_t id;
    TextCopy* copy;
};

// Field ids, not values: mvNative_cacheFields fills them and Store passes them to the field
// setters.
struct WmaFields {
    std::int32_t type;
    std::int32_t address;
    std::int32_t timeStampHigh;
    std::int32_t timeStampLow;
    std::int32_t timeStampAvailable;
    std::int32_t payloadData;
    std::int32_t payloadText;
};

struct WmaState {
    bool registered;
    OpenNode* open;
    WmaFields fields;
    TextSlot texts[kTextSlots];
    std::int32_t lastTextId;
};

// The code counts on this starting as zeros: not registered, no open connections and every text
// slot free.
MIVREL_VM_BSS WmaState g_wma;

constexpr MvVmCallback kCallbacks = { nullptr, nullptr, nullptr, mvWma_onVmStopped };

// A raw address inside the Java array, taken here only once the array is pinned. There is no null
// check, so callers test first.
char* Bytes(JavaRef array) { return static_cast<char*>(mvNativeMethod_getArrayData(array)); }

std::int32_t Length(JavaRef array) { return array ? mvNativeMethod_getArrayLength(array) : 0; }

void Wma_nativeInitialize()
{
    // The flag keeps a repeated initialize from registering the callbacks twice, while the field
    // ids are cached anew on each call.
    if (!g_wma.registered) {
        if (mvVmCallback_registerFunction(&kCallbacks) != 1)
            mvNativeMethod_fatalError("[WMA] mvVmCallback_registerFunction faild.");
        g_wma.registered = true;
    }
    WmaFields& f = g_wma.fields;
    const mvNativeField fields[] = {
        { "type", "I", &f.type },
        { "address", "Ljava/lang/String;", &f.address },
        { "timeStampHigh", "I", &f.timeStampHigh },
        { "timeStampLow", "I", &f.timeStampLow },
        { "timeStampAvailable", "Z", &f.timeStampAvailable },
        { "payloadData", "[B", &f.payloadData },
        { "payloadText", "Ljava/lang/String;", &f.payloadText },
    };
    mvNative_cacheFields("com/ostrel/cldc/wireless/messaging/QmtWmaMessage", fields);
    g_wma.open = nullptr;
}

// (byte[] url), this
void Wma_nativeSmsOpen()
{
    const JavaRef url = vmNativePopObject();
    if (!url) {
        mvNative_throwNullPointer();
        return;
    }
    mvNative_pinOrFail(url);
    std::int32_t handle = 0;
    const std::int32_t result = QmWmaOpen(Bytes(url), Length(url), &handle);
    mvNative_unpinOrFail(url);
    // Opening reports failure by exception: -1 and -3 have their own classes and any other
    // non-zero result is an IOException. Sending and receiving hand their result codes to Java
    // instead.
    if (result == -1) {
        mvNative_throw("java/lang/SecurityException");
        return;
    }
    if (result == -3) {
        mvNative_throw("javax/microedition/io/ConnectionNotFoundException");
        return;
    }
    if (result != 0) {
        mvNative_throwIOException();
        return;
    }
    // Failing here is fatal rather than an exception, because the connection is already open and
    // would otherwise be missing from the list. The next lines rely on the fatal call not
    // returning.
    auto* node = static_cast<OpenNode*>(mvMemory_allocPointer(sizeof(OpenNode)));
    if (!node)
        mvNativeMethod_fatalError("nativeSmsOpen: Out of memory.");
    *node = { g_wma.open, handle };
    g_wma.open = node;
    vmNativeReturnInt(handle);
}

void Forget(std::int32_t handle)
{
    // link is the address of the pointer that leads to the current node, so removing the head
    // needs no special case. A handle that is not in the list changes nothing.
    for (OpenNode** link = &g_wma.open; *link; link = &(*link)->next) {
        if ((*link)->handle == handle) {
            OpenNode* node = *link;
            *link = node->next;
            mvMemory_freePointer(node);
            return;
        }
    }
}

void Wma_nativeSmsClose()
{
    const std::int32_t handle = vmNativePopInt();
    const std::int32_t result = QmWmaClose(handle);
    // Done whatever the close returned, so the stop callback does not close the same handle again.
    Forget(handle);
    vmNativeReturnInt(result);
}

// The record of a message to count or send; the arrays must stay pinned while it is used.
QmtWmaMessage Record(std::int32_t type, JavaRef address, JavaRef payload)
{
    // Parts that are not set stay null with length 0, and an empty payload is treated like an
    // absent one. The record only borrows the array addresses; text is added by the callers.
    QmtWmaMessage record {};
    record.type = type;
    if (address) {
        record.address = Bytes(address);
        record.addressLength = Length(address);
    }
    if (payload && Length(payload) > 0) {
        record.payload = reinterpret_cast<std::uint8_t*>(Bytes(payload));
        record.payloadLength = Length(payload);
    }
    return record;
}

// The binary counts: (int handle | byte[] url, byte[] address, byte[] payload).
template <bool kByUrl> void Wma_countBinary()
{
    // Arguments come off last first. Below the two arrays lies either the handle or the URL, as
    // kByUrl says, and the unused one is set to 0.
    const JavaRef payload = vmNativePopObject();
    const JavaRef address = vmNativePopObject();
    const std::int32_t handle = kByUrl ? 0 : vmNativePopInt();
    const JavaRef url = kByUrl ? vmNativePopObject() : 0;
    // A missing URL counts as 0 segments instead of throwing, and returns before anything is
    // pinned.
    if (kByUrl && !url) {
        vmNativeReturnInt(0);
        return;
    }
    // Pinning precedes Record, which takes the addresses. An absent array is passed as 0, as url
    // is in the handle form, so this code counts on the pin helpers accepting that.
    mvNative_pinOrFail(url);
    mvNative_pinOrFail(address);
    mvNative_pinOrFail(payload);
    const QmtWmaMessage record = Record(QM_WMA_MESSAGE_BINARY, address, payload);
    const std::int32_t result = kByUrl
        ? QmWmaNumberOfSegmentsByUrl(Bytes(url), Length(url), &record)
        : QmWmaNumberOfSegments(handle, &record);
    mvNative_unpinOrFail(payload);
    mvNative_unpinOrFail(address);
    mvNative_unpinOrFail(url);
    vmNativeReturnInt(result);
}

// The text counts: (int handle | byte[] url, byte[] address, String text); the text is copied
// before anything is pinned.
template <bool kByUrl> void Wma_countText()
{
    // The text is the last argument and so the first popped. Its check waits until after the URL
    // test, so a missing URL returns 0 even if the text is null too.
    const NativeStringCopy text(vmNativePopObject());
    const JavaRef address = vmNativePopObject();
    const std::int32_t handle = kByUrl ? 0 : vmNativePopInt();
    const JavaRef url = kByUrl ? vmNativePopObject() : 0;
    if (kByUrl && !url) {
        vmNativeReturnInt(0);
        return;
    }
    // The exception is already set and nothing is pinned yet, so a plain return is enough.
    if (!text.CheckOrThrow())
        return;
    mvNative_pinOrFail(url);
    mvNative_pinOrFail(address);
    QmtWmaMessage record = Record(QM_WMA_MESSAGE_TEXT, address, 0);
    // The cast only fits the record's non-const pointer; the characters belong to the local copy,
    // which outlives the call.
    record.text = const_cast<char16_t*>(text.Chars());
    record.textLength = text.Length();
    const std::int32_t result = kByUrl
        ? QmWmaNumberOfSegmentsByUrl(Bytes(url), Length(url), &record)
        : QmWmaNumberOfSegments(handle, &record);
    mvNative_unpinOrFail(address);
    mvNative_unpinOrFail(url);
    vmNativeReturnInt(result);
}

TextCopy* FindText(std::int32_t id)
{
    for (const TextSlot& slot : g_wma.texts) {
        // Free slots hold id 0, so without the first test a search for 0 would match one of them.
        if (id != 0 && slot.id == id)
            return slot.copy;
    }
    return nullptr;
}

// (int handle, int type, byte[] address, byte[] payload, int text): the pins stay for the
// sending thread until nativeSmsUnlockMessage after the sent or error event; a refused send
// keeps none. The text is an id of nativeAllocAndCopyString, 0 for none.
void Wma_nativeSmsSend()
{
    const std::int32_t textId = vmNativePopInt();
    const JavaRef payload = vmNativePopObject();
    const JavaRef address = vmNativePopObject();
    const std::int32_t type = vmNativePopInt();
    const std::int32_t handle = vmNativePopInt();
    if (!address) {
        mvNative_throwNullPointer();
        return;
    }
    const TextCopy* text = FindText(textId);
    // An id that names no copy, such as one already freed, refuses the send before anything is
    // pinned, so there is nothing for Java to unlock.
    if (textId != 0 && !text) {
        vmNativeReturnInt(QM_WMA_ERROR_IO_ERROR);
        return;
    }
    mvNative_pinOrFail(address);
    mvNative_pinOrFail(payload);
    QmtWmaMessage record = Record(type, address, payload);
    if (text) {
        // The record points into the slot's own copy, which the table goes on owning; sending does
        // not free it here.
        record.text = const_cast<char16_t*>(text->chars);
        record.textLength = text->count;
    }
    const std::int32_t result = QmWmaSendMessage(handle, &record);
    if (result != 0) {
        mvNative_unpinOrFail(payload);
        mvNative_unpinOrFail(address);
    }
    vmNativeReturnInt(result);
}

// The counterpart of a successful nativeSmsSend, to be given the same two arrays. The signature's
// two ints lie below them and are left unread, as unpinning needs only the arrays.
void Wma_nativeSmsUnlockMessage()
{
    const JavaRef payload = vmNativePopObject();
    const JavaRef address = vmNativePopObject();
    mvNative_unpinOrFail(payload);
    mvNative_unpinOrFail(address);
}

void Wma_nativeSmsIsPermittedToReceive()
{
    // Only a result of exactly 1 means permitted; any other value, an error code included, becomes
    // false.
    vmNativeReturnInt(QmWmaIsPermittedToReceive(vmNativePopInt()) == 1 ? 1 : 0);
}

// The buffers of one received message, freed on every way out.
struct ReceiveBuffers {
    char* address = nullptr;
    std::uint8_t* payload = nullptr;
    char16_t* text = nullptr;
    ~ReceiveBuffers()
    {
        // The buffers are allocated one by one according to the message type, so those not needed
        // are still null and are skipped.
        for (void* p : { static_cast<void*>(address), static_cast<void*>(payload),
                 static_cast<void*>(text) }) {
            if (p)
                mvMemory_freePointer(p);
        }
    }
};

// Callers ask only for sizes above 0, so a null result means that memory ran out and not that the
// request was empty.
void* AllocOrFail(std::int32_t bytes)
{
    void* p = mvMemory_allocPointer(bytes);
    if (!p)
        mvNativeMethod_fatalError("nativeSmsReceiveMessage: Out of memory.");
    return p;
}

// Stores the fetched message into the Java object; false when a String or array could not be
// made (its exception pending).
bool Store(JavaRef* message, const QmtWmaMessage& m)
{
    // The message is reached through its handle and read again for each write, because making a
    // String or array in between can move the object. Each new object is stored before the next is
    // made. On a false return the earlier fields have already been written.
    const WmaFields& f = g_wma.fields;
    mvNativeMethod_setIntField(f.type, *message, m.type);
    // Without an address the Java field keeps its value, whereas payloadData and payloadText below
    // are overwritten with null when there is nothing to store.
    if (m.addressLength >= 1) {
        const JavaRef address = mvNativeMethod_newStringUtf8(m.address, m.addressLength);
        if (!address)
            return false;
        mvNativeMethod_setObjectField(f.address, *message, address);
    }
    mvNativeMethod_setIntField(f.timeStampHigh, *message, m.timeStampHigh);
    mvNativeMethod_setIntField(f.timeStampLow, *message, m.timeStampLow);
    mvNativeMethod_setByteField(f.timeStampAvailable, *message, m.timeStampPresent ? 1 : 0);
    JavaRef payload = 0;
    if (m.type == QM_WMA_MESSAGE_BINARY && m.payloadLength > 0) {
        payload = mvNativeMethod_newByteArray(m.payload, m.payloadLength);
        if (!payload)
            return false;
    }
    // Written in either case, so a message object used before loses its old payload when a text or
    // an empty binary message arrives.
    mvNativeMethod_setObjectField(f.payloadData, *message, payload);
    JavaRef text = 0;
    if (m.type == QM_WMA_MESSAGE_TEXT && m.textLength > 0) {
        text = mvNativeMethod_newString(m.text, m.textLength);
        if (!text)
            return false;
    }
    mvNativeMethod_setObjectField(f.payloadText, *message, text);
    return true;
}

// (int handle, QmtWmaMessage message), this
void Wma_nativeSmsReceiveMessage()
{
    HandleScope<1> scope;
    JavaRef* message = scope.Declare();
    const std::int32_t handle = vmNativeGetParameterInt(1);
    vmNativeGetParameterObject(2, message);
    if (!*message) {
        mvNative_throwNullPointer();
        return;
    }
    QmtWmaMessage info {};
    // Receiving takes two calls. This one gives the type and the lengths, from which the buffers
    // are sized; the second fills them. A non-zero result from either goes straight back to Java.
    std::int32_t result = QmWmaGetReceivedMessageInfo(handle, &info);
    if (result != 0) {
        vmNativeReturnInt(result);
        return;
    }
    ReceiveBuffers buffers;
    // Starts from the reported lengths and gains the buffer pointers, so the second call knows how
    // much room each part has.
    QmtWmaMessage m = info;
    if (info.addressLength >= 1)
        m.address = buffers.address = static_cast<char*>(AllocOrFail(info.addressLength));
    if (info.type == QM_WMA_MESSAGE_BINARY && info.payloadLength > 0)
        m.payload = buffers.payload = static_cast<std::uint8_t*>(AllocOrFail(info.payloadLength));
    // The length counts UTF-16 units and the allocation counts bytes: a text of 5 needs 10.
    if (info.type == QM_WMA_MESSAGE_TEXT && info.textLength > 0)
        m.text = buffers.text = static_cast<char16_t*>(AllocOrFail(info.textLength * 2));
    result = QmWmaReceiveMessage(handle, &m);
    if (result != 0) {
        vmNativeReturnInt(result);
        return;
    }
    // When Store fails its exception is pending, so no return value is set.
    if (Store(message, m))
        vmNativeReturnInt(0);
}

// (String text), this: the id of a native copy, 0 when no memory or no slot is left.
void Wma_nativeAllocAndCopyString()
{
    const JavaRef text = vmNativePopObject();
    if (!text) {
        mvNative_throwNullPointer();
        return;
    }
    TextSlot* free = nullptr;
    for (TextSlot& slot : g_wma.texts) {
        if (slot.id == 0) {
            free = &slot;
            break;
        }
    }
    const std::int32_t count = mvNativeMethod_getStringLength(text);
    // sizeof(TextCopy) already has room for one character, so the block is slightly larger than
    // needed and an empty text still gets a valid copy. With no free slot nothing is allocated,
    // and both failures end in the one test below.
    auto* copy = free ? static_cast<TextCopy*>(
                     mvMemory_allocPointer(static_cast<std::int32_t>(sizeof(TextCopy) + count * 2)))
                      : nullptr;
    if (!copy) {
        vmNativeReturnInt(0);
        return;
    }
    copy->count = count;
    std::memcpy(
        copy->chars, mvNativeMethod_getStringChars(text), static_cast<std::size_t>(count) * 2);
    // Ids come from a counter and not from the slot's position, so an old id does not reach a
    // newer text. If text 1 is freed and its slot is taken again as 2, FindText(1) finds nothing.
    if (++g_wma.lastTextId <= 0)
        g_wma.lastTextId = 1;
    *free = { g_wma.lastTextId, copy };
    vmNativeReturnInt(free->id);
}

// (int text), this: an id that names no copy is left alone.
void Wma_nativeFreeString()
{
    const std::int32_t id = vmNativePopInt();
    for (TextSlot& slot : g_wma.texts) {
        if (id != 0 && slot.id == id) {
            mvMemory_freePointer(slot.copy);
            // Clearing the id frees the slot for reuse and turns a second free of the same id into
            // a no-op.
            slot = {};
            return;
        }
    }
}

constexpr const char* kSms = "com/ostrel/cldc/wireless/messaging/SMSConnectionImpl";

// Functions pop in the reverse of the signature's order: for "(II[B[BI)I" nativeSmsSend takes the
// text id first and the handle last. The template argument has to match as well: true where the
// signature starts with the URL array, false where it starts with the int handle.
constexpr platform::vm::NativeBinding kBindings[] = {
    { kSms, "nativeInitialize", "()V", Wma_nativeInitialize },
    { kSms, "nativeSmsOpen", "([B)I", Wma_nativeSmsOpen },
    { kSms, "nativeSmsClose", "(I)I", Wma_nativeSmsClose },
    { kSms, "nativeSmsNumberOfSegmentsBinaryMessage", "(I[B[B)I", Wma_countBinary<false> },
    { kSms, "nativeSmsNumberOfSegmentsTextMessage", "(I[BLjava/lang/String;)I",
        Wma_countText<false> },
    { kSms, "nativeSmsNumberOfSegmentsByUrlBinaryMessage", "([B[B[B)I", Wma_countBinary<true> },
    { kSms, "nativeSmsNumberOfSegmentsByUrlTextMessage", "([B[BLjava/lang/String;)I",
        Wma_countText<true> },
    { kSms, "nativeSmsSend", "(II[B[BI)I", Wma_nativeSmsSend },
    { kSms, "nativeSmsUnlockMessage", "(II[B[B)V", Wma_nativeSmsUnlockMessage },
    { kSms, "nativeSmsIsPermittedToReceive", "(I)Z", Wma_nativeSmsIsPermittedToReceive },
    { kSms, "nativeSmsReceiveMessage", "(ILcom/ostrel/cldc/wireless/messaging/QmtWmaMessage;)I",
        Wma_nativeSmsReceiveMessage },
    { kSms, "nativeAllocAndCopyString", "(Ljava/lang/String;)I", Wma_nativeAllocAndCopyString },
    { kSms, "nativeFreeString", "(I)V", Wma_nativeFreeString },
};

} // namespace

// Runs as the stop callback registered by nativeInitialize. Each node is unlinked before its
// connection is closed and its memory freed, so the list head never points at a freed node.
void mvWma_onVmStopped()
{
    while (OpenNode* node = g_wma.open) {
        g_wma.open = node->next;
        QmWmaClose(node->handle);
        mvMemory_freePointer(node);
    }
}

std::span<const platform::vm::NativeBinding> WmaNativeBindings() { return kBindings; }
