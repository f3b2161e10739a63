// The handset's message store as an Inbox rule client sees it: the store opens a message or a
// folder by its entry id, a message tells its properties (the delivery time), a folder deletes
// messages, and the Inbox hands every arriving SMS to the rule clients registered under
// HKEY_LOCAL_MACHINE "Software\Microsoft\Inbox\Svc\SMS\Rules". InboxStore is the store of one
// simulated Inbox with one folder, for the device tool and the tests. One thread uses a store.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/win/Types.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ENTRYID {
    BYTE abFlags[4];
    BYTE ab[1];
};
using LPENTRYID = ENTRYID*;
using LPCIID = const IID*;

struct SBinary {
    ULONG cb;
    BYTE* lpb;
};
struct SBinaryArray {
    ULONG cValues;
    SBinary* lpbin;
};
using ENTRYLIST = SBinaryArray;
using LPENTRYLIST = ENTRYLIST*;

struct SPropTagArray {
    ULONG cValues;
    ULONG aulPropTag[1];
};
using LPSPropTagArray = SPropTagArray*;

struct SPropValue {
    ULONG ulPropTag;
    ULONG dwAlignPad;
    union {
        LONG l;
        FILETIME ft;
        std::int64_t li;
        LPCWSTR lpszW;
        SBinary bin;
    } Value;
};
using LPSPropValue = SPropValue*;

constexpr ULONG PT_SYSTIME = 0x0040;
constexpr ULONG PT_ERROR = 0x000A;
constexpr ULONG PR_MESSAGE_DELIVERY_TIME = 0x0E060040;
constexpr ULONG MAPI_UNICODE = 0x80000000;
constexpr ULONG MAPI_MODIFY = 0x00000001;
constexpr ULONG MAPI_FOLDER = 3;
constexpr ULONG MAPI_MESSAGE = 5;
constexpr HRESULT MAPI_E_NOT_FOUND = static_cast<HRESULT>(0x8004010Fu);
constexpr HRESULT MAPI_E_INVALID_ENTRYID = static_cast<HRESULT>(0x80040107u);
constexpr HRESULT MAPI_W_ERRORS_RETURNED = static_cast<HRESULT>(0x00040380u);

// The rule client's requests and answers.
enum MRCACCESS { MRC_ACCESS_NONE = 0, MRC_ACCESS_READ = 1, MRC_ACCESS_WRITE = 2 };
enum MRCHANDLED { MRC_NOT_HANDLED = 0, MRC_HANDLED_CONTINUE = 1, MRC_HANDLED_DONTCONTINUE = 2 };
constexpr ULONG fnevObjectDeleted = 0x00000008;

struct IMAPIProgress;

struct IMAPIProp : IUnknown {
    // The asked properties in one block for MAPIFreeBuffer; a property the object lacks comes
    // back typed PT_ERROR with MAPI_W_ERRORS_RETURNED.
    virtual HRESULT GetProps(
        LPSPropTagArray tags, ULONG flags, ULONG* count, LPSPropValue* properties)
        = 0;

protected:
    ~IMAPIProp() = default;
};

struct IMessage : IMAPIProp {
protected:
    ~IMessage() = default;
};

struct IMAPIFolder : IMAPIProp {
    virtual HRESULT DeleteMessages(
        LPENTRYLIST messages, ULONG_PTR uiParam, IMAPIProgress* progress, ULONG flags)
        = 0;

protected:
    ~IMAPIFolder() = default;
};

struct IMsgStore : IMAPIProp {
    // A message (objectType MAPI_MESSAGE) or a folder (MAPI_FOLDER) with one reference.
    virtual HRESULT OpenEntry(ULONG cbEntryId, LPENTRYID entryId, LPCIID iid, ULONG flags,
        ULONG* objectType, IUnknown** object)
        = 0;

protected:
    ~IMsgStore() = default;
};

struct IMailRuleClient : IUnknown {
    virtual HRESULT Initialize(IMsgStore* store, MRCACCESS* access) = 0;
    virtual HRESULT ProcessMessage(IMsgStore* store, ULONG cbMessage, LPENTRYID message,
        ULONG cbDestFolder, LPENTRYID destFolder, ULONG* eventType, MRCHANDLED* handled)
        = 0;

protected:
    ~IMailRuleClient() = default;
};

extern const IID IID_IMAPIProp;
extern const IID IID_IMessage;
extern const IID IID_IMAPIFolder;
extern const IID IID_IMsgStore;
extern const IID IID_IMailRuleClient;

HRESULT MAPIAllocateBuffer(ULONG sizeBytes, void** buffer);
ULONG MAPIFreeBuffer(void* buffer);

namespace platform::com {

// One Inbox: messages by entry id, each with an optional delivery time, in one folder.
class InboxStore final : public IMsgStore {
public:
    struct Message {
        std::vector<BYTE> entryId;
        std::optional<FILETIME> deliveryTime; // none: the property is missing
    };

    InboxStore();
    ~InboxStore();
    InboxStore(const InboxStore&) = delete;
    InboxStore& operator=(const InboxStore&) = delete;

    // Adds a message and returns its entry id.
    std::vector<BYTE> AddMessage(std::optional<FILETIME> deliveryTime);
    const std::vector<BYTE>& FolderId() const { return m_folderId; }
    // Entry ids the folder was asked to delete, in order.
    const std::vector<std::vector<BYTE>>& Deleted() const { return m_deleted; }
    bool Holds(const std::vector<BYTE>& entryId) const;
    // Faults of the store: opening the folder, deleting from it.
    void FailFolderOpen(bool fail) { m_failFolderOpen = fail; }
    void FailDelete(bool fail) { m_failDelete = fail; }
    // References held on the store and the objects it opened (0 when a caller released all).
    int OutstandingReferences() const;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetProps(
        LPSPropTagArray tags, ULONG flags, ULONG* count, LPSPropValue* properties) override;
    HRESULT OpenEntry(ULONG cbEntryId, LPENTRYID entryId, LPCIID iid, ULONG flags,
        ULONG* objectType, IUnknown** object) override;

private:
    friend class InboxMessage;
    friend class InboxFolder;
    HRESULT DeleteFromFolder(LPENTRYLIST messages);

    std::vector<Message> m_messages;
    std::vector<BYTE> m_folderId;
    std::vector<std::vector<BYTE>> m_deleted;
    bool m_failFolderOpen = false;
    bool m_failDelete = false;
    std::atomic<int> m_storeRefs { 0 };
    std::atomic<int> m_openObjects { 0 };
    int m_nextId = 1;
};

} // namespace platform::com
