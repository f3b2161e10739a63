/*
 * Keeps an inbox of messages in memory and serves it through MAPI-style interfaces. The owner adds
 * messages and gets an entry id for each; a caller passes such an id to OpenEntry, reads the
 * delivery time with GetProps, and deletes through the opened folder, which hands the list back to
 * the store. Opened objects keep a plain reference to the store and count themselves in it, so the
 * store must outlive them.
 */
#include "platform/com/MessageStore.h"

#include <algorithm>
#include <cstdlib>
#include <new>

const IID IID_IMAPIProp = { 0x00020303, 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };
const IID IID_IMessage = { 0x00020307, 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };
const IID IID_IMAPIFolder = { 0x0002030C, 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };
const IID IID_IMsgStore = { 0x00020306, 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };
const IID IID_IMailRuleClient
    = { 0x96D2552D, 0xB83B, 0x4B48, { 0x8E, 0x89, 0xDC, 0xC2, 0x65, 0x12, 0xDB, 0xA4 } };

// The block is zeroed, and a size of 0 still allocates one byte, so a null result can only mean
// that memory ran out. Release it with MAPIFreeBuffer.
HRESULT MAPIAllocateBuffer(ULONG sizeBytes, void** buffer)
{
    if (!buffer)
        return E_INVALIDARG;
    *buffer = std::calloc(1, sizeBytes ? sizeBytes : 1);
    return *buffer ? S_OK : E_OUTOFMEMORY;
}

ULONG MAPIFreeBuffer(void* buffer)
{
    std::free(buffer);
    return 0;
}

namespace platform::com {

namespace {

// Copies the id so that ids compare by length and content. A null id gives an empty vector,
// whatever cb says.
std::vector<BYTE> IdBytes(ULONG cb, const ENTRYID* id)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(id);
    return id ? std::vector<BYTE>(bytes, bytes + cb) : std::vector<BYTE>();
}

// The common part of the objects the store opens: a count that tells the store when they go.
template <class Interface> class Opened : public Interface {
public:
    // The count passed in belongs to the store. It rises once per object, not once per reference,
    // and falls in the destructor.
    explicit Opened(InboxStore& store, std::atomic<int>& open)
        : m_store(store)
        , m_open(open)
    {
        ++m_open;
    }
    virtual ~Opened() { --m_open; }

    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    InboxStore& m_store;

private:
    std::atomic<int>& m_open;
    std::atomic<ULONG> m_refs { 1 };
};

// Fills one value per requested tag, in the order asked, in a single block that the caller frees
// with MAPIFreeBuffer. Only the delivery time can be answered, and only when one is given; any
// other tag gets an error entry in its slot.
HRESULT GetDeliveryTime(LPSPropTagArray tags, ULONG* count, LPSPropValue* properties,
    const std::optional<FILETIME>& deliveryTime)
{
    if (!tags || !count || !properties)
        return E_INVALIDARG;
    void* block = nullptr;
    HRESULT hr = MAPIAllocateBuffer(
        static_cast<ULONG>(sizeof(SPropValue) * std::max<ULONG>(tags->cValues, 1)), &block);
    if (FAILED(hr))
        return hr;
    auto* values = static_cast<SPropValue*>(block);
    bool missing = false;
    for (ULONG i = 0; i < tags->cValues; ++i) {
        if (tags->aulPropTag[i] == PR_MESSAGE_DELIVERY_TIME && deliveryTime) {
            values[i].ulPropTag = PR_MESSAGE_DELIVERY_TIME;
            values[i].Value.ft = *deliveryTime;
        } else {
            // Keeps the property id in the upper 16 bits and replaces the type in the lower 16
            // with PT_ERROR, so 0x0037001F becomes 0x0037000A.
            values[i].ulPropTag = (tags->aulPropTag[i] & 0xFFFF0000u) | PT_ERROR;
            values[i].Value.l = MAPI_E_NOT_FOUND;
            missing = true;
        }
    }
    *count = tags->cValues;
    *properties = values;
    // The warning is a success code, so callers must look at each entry's tag before using its
    // value, and still own the block.
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
}

} // namespace

// Holds its own copy of the delivery time, taken when it was opened, so it keeps answering after
// the message is deleted from the store.
class InboxMessage final : public Opened<IMessage> {
public:
    InboxMessage(InboxStore& store, std::atomic<int>& open, std::optional<FILETIME> deliveryTime)
        : Opened(store, open)
        , m_deliveryTime(deliveryTime)
    {
    }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_INVALIDARG;
        if (riid != IID_IUnknown && riid != IID_IMAPIProp && riid != IID_IMessage) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IMessage*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT GetProps(LPSPropTagArray tags, ULONG, ULONG* count, LPSPropValue* properties) override
    {
        return GetDeliveryTime(tags, count, properties, m_deliveryTime);
    }

private:
    std::optional<FILETIME> m_deliveryTime;
};

class InboxFolder final : public Opened<IMAPIFolder> {
public:
    using Opened::Opened;
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_INVALIDARG;
        if (riid != IID_IUnknown && riid != IID_IMAPIProp && riid != IID_IMAPIFolder) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IMAPIFolder*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT GetProps(LPSPropTagArray tags, ULONG, ULONG* count, LPSPropValue* properties) override
    {
        // The folder has no delivery time, so each requested tag comes back as an error entry.
        return GetDeliveryTime(tags, count, properties, std::nullopt);
    }
    HRESULT DeleteMessages(LPENTRYLIST messages, ULONG_PTR, IMAPIProgress*, ULONG) override
    {
        // The store owns the message list, so the folder only forwards; the window, progress and
        // flags arguments are ignored.
        return m_store.DeleteFromFolder(messages);
    }
};

// The folder's id has 9 bytes, as many as a message's, but its fifth byte is 'I' where a message
// has 'S', so the two kinds cannot be confused.
InboxStore::InboxStore()
    : m_folderId { 0, 0, 0, 0, 'I', 'n', 'b', 'o', 'x' }
{
}

InboxStore::~InboxStore() = default;

std::vector<BYTE> InboxStore::AddMessage(std::optional<FILETIME> deliveryTime)
{
    const int number = m_nextId++;
    // The last two bytes are the low 16 bits of the number, low byte first: 258 is stored as 2, 1.
    std::vector<BYTE> id { 0, 0, 0, 0, 'S', 'M', 'S', static_cast<BYTE>(number),
        static_cast<BYTE>(number >> 8) };
    m_messages.push_back({ id, deliveryTime });
    return id;
}

bool InboxStore::Holds(const std::vector<BYTE>& entryId) const
{
    return std::any_of(m_messages.begin(), m_messages.end(),
        [&](const Message& m) { return m.entryId == entryId; });
}

// An opened object counts once however many references it has: a folder with three references adds
// 1.
int InboxStore::OutstandingReferences() const { return m_storeRefs + m_openObjects; }

HRESULT InboxStore::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    if (riid != IID_IUnknown && riid != IID_IMAPIProp && riid != IID_IMsgStore) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IMsgStore*>(this);
    AddRef();
    return S_OK;
}

// The store lives on its owner's stack; the count only shows what callers still hold.
ULONG InboxStore::AddRef() { return static_cast<ULONG>(++m_storeRefs); }

// Nothing is deleted at zero, because the owner controls the store's lifetime.
ULONG InboxStore::Release() { return static_cast<ULONG>(--m_storeRefs); }

HRESULT InboxStore::GetProps(LPSPropTagArray tags, ULONG, ULONG* count, LPSPropValue* properties)
{
    return GetDeliveryTime(tags, count, properties, std::nullopt);
}

// Compares the id with the folder's first, then with each message's. The requested interface and
// flags are ignored; objectType may be null and is written only on success. The new object's
// initial reference passes to the caller.
HRESULT InboxStore::OpenEntry(
    ULONG cbEntryId, LPENTRYID entryId, LPCIID, ULONG, ULONG* objectType, IUnknown** object)
{
    if (!object || !entryId)
        return E_INVALIDARG;
    *object = nullptr;
    const std::vector<BYTE> id = IdBytes(cbEntryId, entryId);
    if (id == m_folderId) {
        // Lets the owner make opening the folder fail as if it did not exist; messages still open.
        if (m_failFolderOpen)
            return MAPI_E_NOT_FOUND;
        auto* folder = new (std::nothrow) InboxFolder(*this, m_openObjects);
        if (!folder)
            return E_OUTOFMEMORY;
        *object = folder;
        if (objectType)
            *objectType = MAPI_FOLDER;
        return S_OK;
    }
    for (const Message& message : m_messages) {
        if (message.entryId != id)
            continue;
        auto* opened = new (std::nothrow) InboxMessage(*this, m_openObjects, message.deliveryTime);
        if (!opened)
            return E_OUTOFMEMORY;
        *object = opened;
        if (objectType)
            *objectType = MAPI_MESSAGE;
        return S_OK;
    }
    return MAPI_E_NOT_FOUND;
}

HRESULT InboxStore::DeleteFromFolder(LPENTRYLIST messages)
{
    // An empty list may have a null array; it succeeds and changes nothing.
    if (!messages || (messages->cValues && !messages->lpbin))
        return E_INVALIDARG;
    // Tested before the loop, so a forced failure neither records nor removes anything.
    if (m_failDelete)
        return E_FAIL;
    for (ULONG i = 0; i < messages->cValues; ++i) {
        const SBinary& bin = messages->lpbin[i];
        std::vector<BYTE> id(bin.lpb, bin.lpb + bin.cb);
        // Each id is recorded as asked for, even if no message has it or it appears twice in the
        // list. The erase then simply finds nothing, and the call still returns S_OK.
        m_deleted.push_back(id);
        std::erase_if(m_messages, [&](const Message& m) { return m.entryId == id; });
    }
    return S_OK;
}

} // namespace platform::com
