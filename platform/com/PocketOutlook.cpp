// The contact store's objects over a snapshot of the device's contacts taken at logon.
#include "platform/com/PocketOutlook.h"

#include "platform/device/PhoneBookStore.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

const CLSID CLSID_Application
    = { 0x05058F23, 0x20BE, 0x11D2, { 0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35 } };
const IID IID_IPOutlookApp
    = { 0x05058F22, 0x20BE, 0x11D2, { 0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35 } };
// Our own ids for the interfaces the store hands out.
const IID IID_IFolder
    = { 0x6C1D0A01, 0x4D2B, 0x4E57, { 0x9A, 0x40, 0x3B, 0x71, 0x52, 0x0E, 0x11, 0x01 } };
const IID IID_IPOutlookItemCollection
    = { 0x6C1D0A01, 0x4D2B, 0x4E57, { 0x9A, 0x40, 0x3B, 0x71, 0x52, 0x0E, 0x11, 0x02 } };
const IID IID_IContact
    = { 0x6C1D0A01, 0x4D2B, 0x4E57, { 0x9A, 0x40, 0x3B, 0x71, 0x52, 0x0E, 0x11, 0x03 } };

// The copy is a plain array with no length stored in front, so a reader finds its end by the NUL.
// For "ab" it takes 3 units, 6 bytes, the terminator included. Null comes back both for a null
// text and when memory runs out.
BSTR SysAllocString(const char16_t* text)
{
    if (!text)
        return nullptr;
    std::size_t length = 0;
    while (text[length])
        ++length;
    auto* copy = new (std::nothrow) char16_t[length + 1];
    if (copy)
        std::memcpy(copy, text, (length + 1) * sizeof(char16_t));
    return copy;
}

// Must stay the counterpart of the new[] in SysAllocString. A null text is allowed, as delete[]
// ignores it.
void SysFreeString(BSTR text) { delete[] text; }

namespace {

using Contacts = std::shared_ptr<const std::vector<platform::device::ContactRecord>>;

// The reference counting shared by the store's objects. A new object starts with a count of 1,
// which belongs to whoever made it, so Item, get_Items and GetDefaultFolder hand their results out
// without a further AddRef.
template <typename Interface> class Object : public Interface {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Virtual so that the delete in Release, made through this base, also destroys the record or
    // snapshot of the derived class.
    virtual ~Object() = default;
    HRESULT Query(REFIID riid, const IID& own, void** object)
    {
        if (!object)
            return E_POINTER;
        // The class's own interface and IUnknown get the same pointer, so a client can compare
        // IUnknown pointers to tell whether two objects are one.
        if (riid == own || riid == IID_IUnknown) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> m_refs { 1 };
};

// An empty text still yields an allocated BSTR holding just the terminator. A null result
// therefore means lack of memory and not an absent number.
HRESULT Give(const std::u16string& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocString(text.c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Owns a copy of one record, so it stays valid after the collection is released or the application
// logs off. The getters tie each telephone kind to a fixed slot of numbers, 0 for mobile to 5 for
// the second home number, and must keep the store's order.
class Contact final : public Object<IContact> {
public:
    explicit Contact(platform::device::ContactRecord record)
        : m_record(std::move(record))
    {
    }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return Query(riid, IID_IContact, object);
    }
    HRESULT get_FileAs(BSTR* name) override { return Give(m_record.name, name); }
    HRESULT get_MobileTelephoneNumber(BSTR* n) override { return Give(m_record.numbers[0], n); }
    HRESULT get_BusinessTelephoneNumber(BSTR* n) override { return Give(m_record.numbers[1], n); }
    HRESULT get_HomeTelephoneNumber(BSTR* n) override { return Give(m_record.numbers[2], n); }
    HRESULT get_CarTelephoneNumber(BSTR* n) override { return Give(m_record.numbers[3], n); }
    HRESULT get_Business2TelephoneNumber(BSTR* n) override { return Give(m_record.numbers[4], n); }
    HRESULT get_Home2TelephoneNumber(BSTR* n) override { return Give(m_record.numbers[5], n); }

private:
    platform::device::ContactRecord m_record;
};

// Shares the snapshot instead of copying it, so the count and the indexes stay fixed for the life
// of the collection, even across a later logon.
class Items final : public Object<IPOutlookItemCollection> {
public:
    explicit Items(Contacts contacts)
        : m_contacts(std::move(contacts))
    {
    }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return Query(riid, IID_IPOutlookItemCollection, object);
    }
    HRESULT get_Count(int* count) override
    {
        if (!count)
            return E_POINTER;
        *count = int(m_contacts->size());
        return S_OK;
    }
    HRESULT Item(int index, IUnknown** item) override
    {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        // Indexes are 1-based while the vector is 0-based: with 3 contacts, index 3 reads element
        // 2, and 0 or 4 is refused with the result already null.
        if (index < 1 || index > int(m_contacts->size()))
            return E_INVALIDARG;
        auto* contact = new (std::nothrow) Contact((*m_contacts)[std::size_t(index - 1)]);
        if (!contact)
            return E_OUTOFMEMORY;
        *item = contact;
        return S_OK;
    }

private:
    Contacts m_contacts;
};

class Folder final : public Object<IFolder> {
public:
    explicit Folder(Contacts contacts)
        : m_contacts(std::move(contacts))
    {
    }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return Query(riid, IID_IFolder, object);
    }
    HRESULT get_Items(IPOutlookItemCollection** items) override
    {
        if (!items)
            return E_POINTER;
        *items = new (std::nothrow) Items(m_contacts);
        return *items ? S_OK : E_OUTOFMEMORY;
    }

private:
    Contacts m_contacts;
};

class Application final : public Object<IPOutlookApp> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return Query(riid, IID_IPOutlookApp, object);
    }
    // Takes a new snapshot at each successful logon. A failed one leaves the earlier snapshot in
    // place, and folders handed out before keep the snapshot they were made with.
    HRESULT Logon(LONG) override
    {
        platform::device::ContactsFile file = platform::device::ReadContacts();
        if (file.logonFails || file.unavailable)
            return E_FAIL;
        m_contacts = std::make_shared<const std::vector<platform::device::ContactRecord>>(
            std::move(file.contacts));
        return S_OK;
    }
    HRESULT Logoff() override
    {
        // Drops just the application's share of the snapshot. Folders and collections still held
        // by the client go on working.
        m_contacts.reset();
        return S_OK;
    }
    HRESULT GetDefaultFolder(int folder, IFolder** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The folder kind is checked before the logon, so a wrong kind gives E_INVALIDARG even
        // when nobody has logged on.
        if (folder != olFolderContacts)
            return E_INVALIDARG;
        if (!m_contacts)
            return E_FAIL;
        *out = new (std::nothrow) Folder(m_contacts);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    Contacts m_contacts;
};

} // namespace

HRESULT platform::com::CreatePocketOutlookApp(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Read here for the availability mark alone. The contacts are read again by Logon, which makes
    // the snapshot.
    if (platform::device::ReadContacts().unavailable)
        return E_FAIL;
    auto* app = new (std::nothrow) Application();
    if (!app)
        return E_OUTOFMEMORY;
    // The count goes from 1 to 2 on success and back to 1 with the Release, leaving the caller's
    // reference. For an unknown interface it goes from 1 to 0, so the object is destroyed and the
    // error returned.
    const HRESULT hr = app->QueryInterface(riid, object);
    app->Release();
    return hr;
}
