// COM's basic vocabulary: GUIDs and their text form, the interface every object answers, the
// class factory of an in-process server, the codes its calls return and the task memory that
// crosses a COM call. Both sides of a call are built by the same compiler, so an interface is a
// class of pure virtual functions with IUnknown's three first. Any thread; no state.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
    bool operator==(const GUID&) const = default;
};
using CLSID = GUID;
using IID = GUID;
using REFGUID = const GUID&;
using REFCLSID = const GUID&;
using REFIID = const GUID&;
using LPOLESTR = char16_t*;
using LPCOLESTR = const char16_t*;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;

// The registry form "{D4A11236-895F-4115-8E43-08A424851F7F}" (upper-case hex); the buffer takes
// 39 characters with the NUL. Returns the characters written with the NUL, 0 when too short.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacityChars);
// Reads the same form, either case; CO_E_CLASSSTRING for anything else.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);

// The memory of a text or record one side of a COM call allocates and the other frees.
void* CoTaskMemAlloc(std::size_t sizeBytes);
void CoTaskMemFree(void* memory);

namespace platform::com {

std::u16string GuidText(REFGUID guid);
std::optional<GUID> ParseGuid(std::u16string_view text);

} // namespace platform::com
