// The registry functions of the kernel layer over the SQLite store. An open key is a handle in
// this process's key table naming the key's row; the predefined roots are fixed values. One
// store connection serves every thread of the process, one call at a time.
#include "platform/win/Registry.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/FaultSwitch.h"
#include "platform/win/HandleTable.h"
#include "platform/win/ModuleState.h"
#include "platform/win/RegistryStore.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace platform::win {

namespace {

// Holds the row's id and no key data, so each call through the handle goes to the store for the
// current contents.
struct OpenKey {
    RegKeyId id;
};

// `device` records which device root the store and the keys belong to. The three change together
// in ResetLocked, because a row id has meaning only in the database it came from.
struct RegistryModule {
    std::mutex lock; // guards store and device; held for one store call
    std::unique_ptr<RegistryStore> store;
    DeviceBound device;
    HandleTable<OpenKey> keys { 0x4B45 };
};

RegistryModule& RegistryState() { return platform::win::Module<RegistryModule>(); }

// With the module lock held: forgets everything of the previous device root.
void ResetLocked(RegistryModule& module)
{
    // After this, handles opened under the previous root are no longer found in the table, and the
    // store stays closed until WithKey next needs it.
    module.store.reset();
    module.keys.Clear();
    module.device.Claim();
}

// The roots have fixed row ids and no entry in the key table. The match is on the zero-extended
// value: a sign-extended 0xFFFFFFFF80000002 is not taken for a root.
std::optional<RegKeyId> RootId(HKEY key)
{
    switch (reinterpret_cast<std::uintptr_t>(key)) {
    case 0x80000000u:
        return kClassesRootId;
    case 0x80000001u:
        return kCurrentUserId;
    case 0x80000002u:
        return kLocalMachineId;
    case 0x80000003u:
        return kUsersId;
    default:
        return std::nullopt;
    }
}

std::uint32_t KeyWord(HKEY key)
{
    auto value = reinterpret_cast<std::uintptr_t>(key);
    // Table words have 32 bits. Plain truncation would turn 0x100000005 into 5, which may be
    // another open key; 0 is what Insert returns on failure, so it names no key.
    return value > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(value);
}

// Registry calls return their error and also set it as the last error. Success leaves the last
// error as it was.
LONG Finish(LONG result)
{
    if (result != ERROR_SUCCESS)
        SetLastError(static_cast<DWORD>(result));
    return result;
}

// Runs `op` (RegistryStore&, RegKeyId of hKey) -> LONG with the store open and the module lock
// held. Faults of the store become error codes here; nothing leaves a registry call as an
// exception.
template <typename Op> LONG WithKey(HKEY hKey, Op op)
{
    RegistryModule& module = RegistryState();
    try {
        std::lock_guard lock(module.lock);
        // Must come before the key lookup: a handle from the previous root would otherwise lead to
        // an unrelated row of the new database.
        if (!module.device.Current())
            ResetLocked(module);
        RegKeyId id = 0;
        if (std::optional<RegKeyId> root = RootId(hKey)) {
            id = *root;
        } else if (std::shared_ptr<OpenKey> open = module.keys.Lookup(KeyWord(hKey))) {
            id = open->id;
        } else {
            return Finish(ERROR_INVALID_HANDLE);
        }
        // Opened on first use, and only after the handle proved valid. If the constructor throws,
        // `store` stays empty and the next call tries again.
        if (!module.store)
            module.store = std::make_unique<RegistryStore>(DeviceRegistryPath());
        // `op` runs under the module lock, which is not recursive, so it must not call WithKey or
        // any registry function that does.
        return Finish(op(*module.store, id));
    } catch (const RegistryStoreError& e) {
        TraceRegistryFault("registry", e);
        return Finish(static_cast<LONG>(e.Win32Error()));
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, from which bad_alloc
        // derives, or memory shortage would be reported as an I/O failure.
        return Finish(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::exception& e) {
        TraceRegistryFault("registry", e);
        return Finish(ERROR_REGISTRY_IO_FAILED);
    }
}

// Called with the module lock held (inside WithKey).
LONG InsertKey(RegKeyId id, PHKEY result)
{
    // Uses the table directly, without locking, because the caller holds the lock already.
    std::uint32_t word = RegistryState().keys.Insert(std::make_shared<OpenKey>(OpenKey { id }));
    // Zero means that the table took no new entry; *result then keeps the null that the callers
    // stored beforehand.
    if (word == 0)
        return ERROR_TOO_MANY_OPEN_FILES;
    *result = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(word));
    return ERROR_SUCCESS;
}

// A null name and an empty one mean the same value, the key's default one.
std::u16string_view ValueName(LPCWSTR name) { return name ? std::u16string_view(name) : u""; }

// Counts UTF-16 units without the terminator; a name of exactly kMaxValueNameChars passes. Callers
// run this before WithKey, so a name that is too long is reported even when the handle is bad too.
LONG CheckValueName(LPCWSTR name)
{
    return ValueName(name).size() > kMaxValueNameChars ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// Copies a value out as RegQueryValueExW does.
LONG CopyValue(const RegValue& value, LPDWORD type, LPBYTE data, LPDWORD sizeBytes)
{
    // Without a size there is no bound for the copy, so a buffer alone is refused.
    if (data && !sizeBytes)
        return ERROR_INVALID_PARAMETER;
    // Written before any size check, so the caller learns the type even when the data does not
    // fit.
    if (type)
        *type = value.type;
    if (!sizeBytes)
        return ERROR_SUCCESS;
    auto size = static_cast<DWORD>(value.data.size());
    LONG result = ERROR_SUCCESS;
    // For a value of 10 bytes and a buffer of 8, 8 bytes are copied, *sizeBytes becomes 10 and the
    // result is ERROR_MORE_DATA. With a null buffer only the size is reported, and that is a
    // success.
    if (data) {
        // Readers of a REG_SZ ask for it two bytes short to drop the terminator; they get
        // the text and ERROR_MORE_DATA.
        DWORD copied = std::min(*sizeBytes, size);
        // With nothing to copy memcpy is skipped, as an empty value may have a null data pointer.
        if (copied)
            std::memcpy(data, value.data.data(), copied);
        if (copied < size)
            result = ERROR_MORE_DATA;
    }
    *sizeBytes = size;
    return result;
}

// Copies a name into a caller's buffer of *lengthChars characters (terminator included); on
// success *lengthChars is the name's length.
LONG CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD lengthChars)
{
    if (!buffer || !lengthChars)
        return ERROR_INVALID_PARAMETER;
    // "Run" needs a length of 4. Given 3, nothing is copied and *lengthChars is set to 3, the
    // length without the terminator, so a caller that sizes a new buffer from it adds one.
    if (name.size() + 1 > *lengthChars) {
        *lengthChars = static_cast<DWORD>(name.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
    buffer[name.size()] = 0;
    *lengthChars = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

void SetFileTime(PFILETIME time, std::int64_t ticks)
{
    if (!time)
        return;
    // Splits the 64-bit count into halves: 0x0000000500000007 gives low 7 and high 5. The cast to
    // unsigned makes the shift fill with zeros.
    time->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    time->dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
}

} // namespace

// Turns a handle into its row id under the same checks as any registry call. On failure `id` is
// not written.
LONG RegistryKeyId(HKEY key, RegKeyId& id)
{
    return WithKey(key, [&](RegistryStore&, RegKeyId keyId) -> LONG {
        id = keyId;
        return ERROR_SUCCESS;
    });
}

void ResetRegistryForTests()
{
    // Called before the lock is taken: any registry call made from in there would block on a lock
    // this thread already held.
    ResetRegistryNotificationsForTests();
    RegistryModule& module = RegistryState();
    std::lock_guard lock(module.lock);
    ResetLocked(module);
}
MIVREL_TEST_RESET(Kernel, ResetRegistryForTests);

} // namespace platform::win

using namespace platform::win;

// The result is nulled first, so the caller never keeps an old handle after a failure. The path is
// parsed before the lock is taken, and its errors win over those of a bad handle.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult)
{
    if (!phkResult)
        return Finish(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    RegPath path;
    if (LONG result = ParseKeyPath(lpSubKey, path))
        return Finish(result);
    return WithKey(hKey, [&](RegistryStore& store, RegKeyId base) -> LONG {
        RegKeyId key = 0;
        if (LONG result = store.OpenKey(base, path, key))
            return result;
        return InsertKey(key, phkResult);
    });
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM,
    LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult)
        return Finish(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    RegPath path;
    if (LONG result = ParseKeyPath(lpSubKey, path))
        return Finish(result);
    return WithKey(hKey, [&](RegistryStore& store, RegKeyId base) -> LONG {
        // A nonzero fault is returned in place of the write, and the store is not changed. It is
        // asked for only after the handle resolves, so a call with a bad handle does not reach it.
        if (DWORD fault = TakeFault(FaultPoint::RegistryWrite))
            return static_cast<LONG>(fault);
        RegKeyId key = 0;
        bool created = false;
        if (LONG result = store.CreateKey(base, path, key, created))
            return result;
        // Written only after CreateKey succeeded, so an error from the store leaves the caller's
        // variable alone.
        if (lpdwDisposition)
            *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return InsertKey(key, phkResult);
    });
}

// Does not go through WithKey, as closing needs no store and should not open one. Closing a root
// succeeds and does nothing, since roots have no entry to remove.
LONG RegCloseKey(HKEY hKey)
{
    if (RootId(hKey))
        return ERROR_SUCCESS;
    RegistryModule& module = RegistryState();
    std::lock_guard lock(module.lock);
    // After a change of device root the entries are stale, so the handle is reported invalid
    // without touching the table; the next WithKey clears it.
    if (!module.device.Current() || !module.keys.Remove(KeyWord(hKey)))
        return Finish(ERROR_INVALID_HANDLE);
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey)
{
    // Every write is committed when its call returns.
    return WithKey(hKey, [](RegistryStore&, RegKeyId) -> LONG { return ERROR_SUCCESS; });
}

LONG RegSetValueExW(
    HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    // A null pointer with a size of 0 is allowed and stores an empty value; a size equal to the
    // limit still passes.
    if ((!lpData && cbData) || cbData > kMaxRegistryValueBytes)
        return Finish(ERROR_INVALID_PARAMETER);
    if (LONG result = CheckValueName(lpValueName))
        return Finish(result);
    return WithKey(hKey, [&](RegistryStore& store, RegKeyId key) -> LONG {
        if (DWORD fault = TakeFault(FaultPoint::RegistryWrite))
            return static_cast<LONG>(fault);
        return store.SetValue(key, ValueName(lpValueName), dwType, lpData, cbData);
    });
}

LONG RegQueryValueExW(
    HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (LONG result = CheckValueName(lpValueName))
        return Finish(result);
    return WithKey(hKey, [&](RegistryStore& store, RegKeyId key) -> LONG {
        RegValue value;
        // A missing value returns here, before any of the caller's variables are written.
        if (LONG result = store.QueryValue(key, ValueName(lpValueName), value))
            return result;
        // The whole value has been read by now, so asking only for its size costs as much in the
        // store as fetching it.
        return CopyValue(value, lpType, lpData, lpcbData);
    });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    if (LONG result = CheckValueName(lpValueName))
        return Finish(result);
    return WithKey(hKey, [&](RegistryStore& store, RegKeyId key) -> LONG {
        if (DWORD fault = TakeFault(FaultPoint::RegistryWrite))
            return static_cast<LONG>(fault);
        return store.DeleteValue(key, ValueName(lpValueName));
    });
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    RegPath path;
    if (LONG result = ParseKeyPath(lpSubKey, path))
        return Finish(result);
    return WithKey(hKey, [&](RegistryStore& store, RegKeyId base) -> LONG {
        if (DWORD fault = TakeFault(FaultPoint::RegistryWrite))
            return static_cast<LONG>(fault);
        // Only the store changes. Handles already open on the deleted key stay in the table until
        // they are closed or the device root changes.
        return store.DeleteKey(base, path);
    });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD,
    LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    if (!lpName || !lpcchName)
        return Finish(ERROR_INVALID_PARAMETER);
    return WithKey(hKey, [&](RegistryStore& store, RegKeyId key) -> LONG {
        std::u16string name;
        std::int64_t lastWrite = 0;
        if (LONG result = store.EnumKey(key, dwIndex, name, lastWrite))
            return result;
        // A name that does not fit returns here with the class and time untouched; the caller can
        // repeat the same index with a larger buffer.
        if (LONG result = CopyName(name, lpName, lpcchName))
            return result;
        // Keys have no class here, so it is reported as empty; the terminator is written only if
        // the buffer has room for at least one character.
        if (lpClass && lpcchClass && *lpcchClass)
            lpClass[0] = 0;
        if (lpcchClass)
            *lpcchClass = 0;
        SetFileTime(lpftLastWriteTime, lastWrite);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
    LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName)
        return Finish(ERROR_INVALID_PARAMETER);
    return WithKey(hKey, [&](RegistryStore& store, RegKeyId key) -> LONG {
        std::u16string name;
        RegValue value;
        if (LONG result = store.EnumValue(key, dwIndex, name, value))
            return result;
        // Both lengths are input and output. After "Run" is read into a buffer of 16,
        // *lpcchValueName is 3, too small for the same name again, so callers restore it before
        // each call.
        if (LONG result = CopyName(name, lpValueName, lpcchValueName))
            return result;
        // If only the data is too short, the name, its length and the type are already filled in
        // when ERROR_MORE_DATA is returned.
        return CopyValue(value, lpType, lpData, lpcbData);
    });
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
    LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
    LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
    PFILETIME lpftLastWriteTime)
{
    return WithKey(hKey, [&](RegistryStore& store, RegKeyId key) -> LONG {
        RegKeyInfo info;
        if (LONG result = store.QueryInfo(key, info))
            return result;
        if (lpClass && lpcchClass && *lpcchClass)
            lpClass[0] = 0;
        // Neither classes nor security descriptors are kept for a key, so their sizes are reported
        // as zero.
        for (LPDWORD zero : { lpcchClass, lpcbMaxClassLen, lpcbSecurityDescriptor })
            if (zero)
                *zero = 0;
        if (lpcSubKeys)
            *lpcSubKeys = info.subKeys;
        // Every output is optional. The two name lengths are in characters, in spite of the "cb"
        // in the parameter names; the longest value is in bytes.
        if (lpcbMaxSubKeyLen)
            *lpcbMaxSubKeyLen = info.maxSubKeyChars;
        if (lpcValues)
            *lpcValues = info.values;
        if (lpcbMaxValueNameLen)
            *lpcbMaxValueNameLen = info.maxValueNameChars;
        if (lpcbMaxValueLen)
            *lpcbMaxValueLen = info.maxValueBytes;
        SetFileTime(lpftLastWriteTime, info.lastWrite);
        return ERROR_SUCCESS;
    });
}
