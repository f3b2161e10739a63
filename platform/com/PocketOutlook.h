// The handset's contact store as the Pocket Outlook object model offers it: the application
// object (logon, the default folders), the contacts folder, its item collection (counted and
// indexed from 1) and each contact's name and six telephone numbers. The contacts are those of
// the device root's "contacts" file (platform/device/PhoneBookStore.h), read at logon. Texts
// are BSTRs the caller frees with SysFreeString. An application object and what it hands out
// belong to the thread that made it.
#pragma once

#include "platform/com/Unknown.h"

// The texts of OLE automation: a NUL-terminated UTF-16 text of the system's allocation.
using BSTR = char16_t*;
BSTR SysAllocString(const char16_t* text);
void SysFreeString(BSTR text);

extern const CLSID CLSID_Application;
extern const IID IID_IPOutlookApp;
extern const IID IID_IFolder;
extern const IID IID_IPOutlookItemCollection;
extern const IID IID_IContact;

constexpr int olFolderContacts = 10;

struct IContact : IUnknown {
    virtual HRESULT get_FileAs(BSTR* name) = 0;
    // The numbers in the order the store keeps them; an absent number is an empty text.
    virtual HRESULT get_MobileTelephoneNumber(BSTR* number) = 0;
    virtual HRESULT get_BusinessTelephoneNumber(BSTR* number) = 0;
    virtual HRESULT get_HomeTelephoneNumber(BSTR* number) = 0;
    virtual HRESULT get_CarTelephoneNumber(BSTR* number) = 0;
    virtual HRESULT get_Business2TelephoneNumber(BSTR* number) = 0;
    virtual HRESULT get_Home2TelephoneNumber(BSTR* number) = 0;

protected:
    ~IContact() = default;
};

struct IPOutlookItemCollection : IUnknown {
    virtual HRESULT get_Count(int* count) = 0;
    // 1 to the count; the item answers IContact. E_INVALIDARG outside.
    virtual HRESULT Item(int index, IUnknown** item) = 0;

protected:
    ~IPOutlookItemCollection() = default;
};

struct IFolder : IUnknown {
    virtual HRESULT get_Items(IPOutlookItemCollection** items) = 0;

protected:
    ~IFolder() = default;
};

struct IPOutlookApp : IUnknown {
    // E_FAIL when the store refuses the logon (the file's "!logon").
    virtual HRESULT Logon(LONG parentWindow) = 0;
    virtual HRESULT Logoff() = 0;
    // Only olFolderContacts; E_INVALIDARG for another kind, E_FAIL before the logon.
    virtual HRESULT GetDefaultFolder(int folder, IFolder** out) = 0;

protected:
    ~IPOutlookApp() = default;
};

namespace platform::com {

// What CoCreateInstance makes for CLSID_Application: E_FAIL when the store is unavailable (the
// file's "!unavailable").
HRESULT CreatePocketOutlookApp(REFIID riid, void** object);

} // namespace platform::com
