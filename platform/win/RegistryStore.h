// The registry's back end: one SQLite database per device (registry.db), shared by every
// process. A key is a row with its parent's id; ids are never reused, so an open key whose row
// is gone is known to be deleted. Names keep their spelling and match through a case fold kept
// beside them. Writes take the write lock at once (BEGIN IMMEDIATE) and wait out other writers.
// One RegistryStore is one connection: its owner serialises the calls made on it.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::win {

using RegKeyId = std::int64_t;
// Row ids of the predefined roots.
constexpr RegKeyId kClassesRootId = 1;
constexpr RegKeyId kCurrentUserId = 2;
constexpr RegKeyId kLocalMachineId = 3;
constexpr RegKeyId kUsersId = 4;

constexpr std::size_t kMaxKeyNameChars = 255;
constexpr std::size_t kMaxValueNameChars = 16383;

using RegPath = std::vector<std::u16string>;

// Splits a sub-key path into its components (see Registry.h); ERROR_INVALID_PARAMETER for an
// empty inner component or one that is too long.
LONG ParseKeyPath(const char16_t* subKey, RegPath& parts);

struct RegValue {
    DWORD type = 0;
    std::vector<BYTE> data;
    std::int64_t stamp = 0; // raised by every write, never repeated for a name under a key
};

struct RegKeyInfo {
    DWORD subKeys = 0;
    DWORD maxSubKeyChars = 0;
    DWORD values = 0;
    DWORD maxValueNameChars = 0;
    DWORD maxValueBytes = 0;
    std::int64_t lastWrite = 0; // FILETIME ticks
};

// A fault of the database itself (I/O, a lock held past the busy time-out, corruption).
class RegistryStoreError : public std::runtime_error {
public:
    RegistryStoreError(int sqliteCode, const std::string& what)
        : std::runtime_error(what)
        , m_code(sqliteCode)
    {
    }
    int SqliteCode() const { return m_code; }
    DWORD Win32Error() const;

private:
    int m_code;
};

class RegistryStore {
public:
    // Opens (creating when needed) the database at `path`; throws RegistryStoreError.
    explicit RegistryStore(const std::string& path);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // Each call is one transaction and returns a Win32 error code: ERROR_KEY_DELETED when `key`
    // or `base` no longer exists, ERROR_FILE_NOT_FOUND for a missing key or value.
    LONG OpenKey(RegKeyId base, const RegPath& path, RegKeyId& key);
    LONG CreateKey(RegKeyId base, const RegPath& path, RegKeyId& key, bool& created);
    LONG DeleteKey(RegKeyId base, const RegPath& path);
    LONG SetValue(RegKeyId key, std::u16string_view name, DWORD type, const BYTE* data,
        std::size_t sizeBytes);
    LONG QueryValue(RegKeyId key, std::u16string_view name, RegValue& value);
    LONG DeleteValue(RegKeyId key, std::u16string_view name);
    LONG EnumKey(RegKeyId key, DWORD index, std::u16string& name, std::int64_t& lastWrite);
    LONG EnumValue(RegKeyId key, DWORD index, std::u16string& name, RegValue& value);
    LONG QueryInfo(RegKeyId key, RegKeyInfo& info);

    // For the change watcher: a number that changes when another connection commits, and the
    // value at base\path, read inside a read transaction the caller holds with ReadScope.
    std::int64_t DataVersion();
    std::optional<RegValue> FindValue(RegKeyId base, const RegPath& path, std::u16string_view name);

    class ReadScope {
    public:
        explicit ReadScope(RegistryStore& store);
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        RegistryStore& m_store;
    };

private:
    class Statement;
    class Transaction;
    friend class Statement;
    friend class Transaction;

    void Configure();
    void Exec(const char* sql);
    sqlite3_stmt* Prepared(const char* sql);
    [[noreturn]] void Fail(int code, const char* what);
    bool KeyAlive(RegKeyId key);
    std::optional<RegKeyId> FindChild(RegKeyId parent, std::u16string_view fold);
    // Walks `path` below `base`; ERROR_FILE_NOT_FOUND at the first missing component.
    LONG Walk(RegKeyId base, const RegPath& path, RegKeyId& key);
    void Touch(RegKeyId key);

    sqlite3* m_db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements; // keyed by the SQL literal
};

// Between the registry's files: the key an HKEY names (a root or an open key of this process),
// and the reset of the notifications (RegistryNotify.cpp).
LONG RegistryKeyId(HKEY key, RegKeyId& id);
void ResetRegistryNotificationsForTests();
// Writes a fault caught at the edge of a registry call to the debug output.
void TraceRegistryFault(const char* where, const std::exception& fault);

} // namespace platform::win
