// Registry access of the simulator: small typed reads and writes below HKEY_LOCAL_MACHINE.
#include "platform/device/SimulatorStore.h"

#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/Sync.h"

namespace platform::device {

namespace {

// Wraps the registry calls so that a key is opened, used and closed within one function. Reads
// report a missing or mistyped value as nullopt, while writes and removals return the Win32 code
// for the caller to handle. The single reads and writes take no lock: code that reads, computes
// and writes back must hold a SimulatorLock around the whole sequence, as AddToDword does. The
// name below is what makes separate processes meet on the same mutex.
constexpr char16_t kLockName[] = u"MivrelDeviceSimulator";

// Owns an open key.
class Key {
public:
    // Readers pass false for `create`, so that looking at a value never brings its key into being;
    // writers pass true, and missing keys are made on the way.
    Key(std::u16string_view path, bool create)
    {
        // The registry call needs a terminated string, which a view does not promise.
        std::u16string text(path);
        m_result = create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, text.c_str(), 0, nullptr, 0,
                       KEY_ALL_ACCESS, nullptr, &m_key, nullptr)
                          : RegOpenKeyExW(HKEY_LOCAL_MACHINE, text.c_str(), 0, KEY_READ, &m_key);
        // Get() being null is the callers' only test for failure, so the handle is cleared
        // whatever the failed call left in it.
        if (m_result != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~Key()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    HKEY Get() const { return m_key; }
    LONG Result() const { return m_result; }

private:
    HKEY m_key = nullptr;
    LONG m_result = ERROR_SUCCESS;
};

} // namespace

std::u16string JoinKey(std::u16string_view parent, std::u16string_view child)
{
    std::u16string path(parent);
    path += u'\\';
    path += child;
    return path;
}

std::optional<DWORD> QueryDword(std::u16string_view path, const char16_t* name)
{
    Key key(path, false);
    if (!key.Get())
        return std::nullopt;
    DWORD type = 0, value = 0, size = sizeof value;
    // Type and size are both checked: a shorter value would fill only part of `value`, and a
    // string of 4 bytes would pass for a number.
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size)
            != ERROR_SUCCESS
        || type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

DWORD ReadDword(std::u16string_view path, const char16_t* name, DWORD fallback)
{
    return QueryDword(path, name).value_or(fallback);
}

std::optional<std::u16string> QueryString(std::u16string_view path, const char16_t* name)
{
    Key key(path, false);
    if (!key.Get())
        return std::nullopt;
    DWORD type = 0, size = 0;
    // The first call gets only the type and the size in bytes; the second fetches the text into a
    // buffer of that size.
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return std::nullopt;
    std::u16string text(size / sizeof(char16_t), u'\0');
    if (size > 0
        && RegQueryValueExW(
               key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size)
            != ERROR_SUCCESS)
        return std::nullopt;
    // The stored size normally includes the terminator, and the data may hold more after it.
    // Cutting at the first null gives the plain text: 8 bytes holding "abc" and its null become 3
    // characters.
    text.resize(size / sizeof(char16_t));
    if (auto end = text.find(u'\0'); end != std::u16string::npos)
        text.resize(end);
    return text;
}

LONG WriteDword(std::u16string_view path, const char16_t* name, DWORD value)
{
    Key key(path, true);
    if (!key.Get())
        return key.Result();
    return RegSetValueExW(
        key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LONG WriteString(std::u16string_view path, const char16_t* name, std::u16string_view value)
{
    Key key(path, true);
    if (!key.Get())
        return key.Result();
    std::u16string text(value);
    // The size is in bytes and counts the terminator, as REG_SZ data should: "abc" is written as 8
    // bytes.
    auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    return RegSetValueExW(
        key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
}

LONG RemoveValue(std::u16string_view path, const char16_t* name)
{
    Key key(path, false);
    if (!key.Get())
        return key.Result() == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : key.Result();
    LONG result = RegDeleteValueW(key.Get(), name);
    return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

LONG RemoveKey(std::u16string_view path)
{
    std::u16string text(path);
    LONG result = RegDeleteKeyW(HKEY_LOCAL_MACHINE, text.c_str());
    return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

std::vector<std::u16string> SubKeyNames(std::u16string_view path)
{
    std::vector<std::u16string> names;
    Key key(path, false);
    if (!key.Get())
        return names;
    for (DWORD index = 0;; ++index) {
        char16_t name[256];
        // RegEnumKeyExW takes the capacity here and returns the name's length in the same
        // variable, so it must be set again on each turn.
        DWORD length = 256;
        if (RegEnumKeyExW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr)
            != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

// Waits without a time limit, so a holder should keep its scope short. A Win32 mutex may be taken
// again by the thread that owns it, so a function that locks can be called with the lock already
// held.
SimulatorLock::SimulatorLock()
    : m_mutex(CreateMutexW(nullptr, FALSE, kLockName))
{
    if (m_mutex) {
        DWORD wait = WaitForSingleObject(m_mutex, INFINITE);
        // An owner that died holding it changed nothing half way: each write is atomic.
        m_held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED_0;
    }
}

SimulatorLock::~SimulatorLock()
{
    // Only a wait that succeeded is paired with a release; the handle is closed either way.
    if (m_held)
        ReleaseMutex(m_mutex);
    if (m_mutex)
        CloseHandle(m_mutex);
}

std::optional<DWORD> AddToDword(
    std::u16string_view path, const char16_t* name, LONG delta, bool removeAtZero)
{
    SimulatorLock lock;
    DWORD old = ReadDword(path, name, 0);
    // Unsigned arithmetic wraps, which makes a negative delta subtract: 5 with -1 gives 4.
    DWORD value = old + static_cast<DWORD>(delta);
    // Catches a subtraction that would pass below 0: with 1 and -3 the sum has wrapped to
    // 0xFFFFFFFE, and becomes 0 instead. The delta is widened before it is negated because the
    // lowest LONG has no positive counterpart.
    if (removeAtZero && delta < 0 && old < static_cast<DWORD>(-static_cast<LONGLONG>(delta)))
        value = 0;
    LONG result
        = removeAtZero && value == 0 ? RemoveValue(path, name) : WriteDword(path, name, value);
    if (result != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(result));
        return std::nullopt;
    }
    return value;
}

} // namespace platform::device
