// One-call registry operations; see RegUtil.h.
#include "utils/RegUtil.h"

#include "platform/win/Errors.h"
#include "utils/RegObj.h"
#include "utils/TraceLog.h"

namespace {

// Creates the key of a Set* call, tracing under `function` when that fails.
bool CreateForWrite(
    RegObj& key, const char* function, HKEY root, const std::u16string& path, int createRecursively)
{
    LONG error
        = createRecursively ? key.CreateKeyRecursively(root, path) : key.CreateKey(root, path);
    if (error == ERROR_SUCCESS)
        return true;
    TraceA(kTraceError, function, __LINE__, 0, 1,
        createRecursively
            ? "regObj.CreateKeyRecursively(hMainKey=%p, strPath='%S') failed, error=%d"
            : "regObj.CreateKey(hMainKey=%p, strPath='%S') failed, error=%d",
        static_cast<void*>(root), path.c_str(), static_cast<int>(error));
    return false;
}

// Shared by the three Set* methods. setFormat has to take path, value name and error code in that
// order, as '%S', '%S' and %d. The destructor of key closes the registry key on each return.
int SetValue(const char* function, const char* setFormat, HKEY root, const std::u16string& path,
    const std::u16string& valueName, DWORD type, const void* data, DWORD sizeBytes,
    int createRecursively)
{
    RegObj key;
    if (!CreateForWrite(key, function, root, path, createRecursively))
        return 0;
    LONG error = key.SetValue(valueName, type, data, sizeBytes);
    if (error != ERROR_SUCCESS) {
        TraceA(kTraceError, function, __LINE__, 0, 1, setFormat, path.c_str(), valueName.c_str(),
            static_cast<int>(error));
        return 0;
    }
    return 1;
}

} // namespace

// Asks for type and size first, then reads into a string of that size. text is assigned only on
// success, so the caller's default survives a failure.
int RegUtil::GetString(
    HKEY root, const std::u16string& path, const std::u16string& valueName, std::u16string& text)
{
    RegObj key;
    if (key.Open(root, path) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0;
    DWORD size = 0;
    if (key.QueryValue(valueName, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return 0;
    // A value of only its terminator counts as absent.
    if (size < 2 + 2)
        return 0;
    // Leaves out the terminator: "abc" is stored as 8 bytes, which gives 6 bytes and a string of 3
    // characters.
    size -= 2;
    std::u16string value(size / 2, u'\0');
    DWORD textBytes = static_cast<DWORD>(value.size() * 2);
    LONG error = key.QueryValue(valueName, &type, value.data(), &textBytes);
    // The buffer is two bytes shorter than the size reported, so ERROR_MORE_DATA is the expected
    // result for a value that has not changed, and it is accepted.
    if (error != ERROR_SUCCESS && error != static_cast<LONG>(ERROR_MORE_DATA))
        return 0;
    text = std::move(value);
    return 1;
}

int RegUtil::GetDword(
    HKEY root, const std::u16string& path, const std::u16string& valueName, DWORD& value)
{
    RegObj key;
    if (key.Open(root, path) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0;
    DWORD size = 0;
    if (key.QueryValue(valueName, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_DWORD
        || size != 4)
        return 0;
    DWORD data = 0;
    // Type and size are tested again because the value can change between the two queries; size
    // still holds 4 from the first one and serves as the capacity.
    if (key.QueryValue(valueName, &type, &data, &size) != ERROR_SUCCESS || type != REG_DWORD
        || size != 4)
        return 0;
    value = data;
    return 1;
}

int RegUtil::SetString(HKEY root, const std::u16string& path, const std::u16string& valueName,
    const std::u16string& text, int createRecursively)
{
    // The byte count covers the terminator: "abc" gives 3 * 2 + 2 = 8, and an empty text gives 2,
    // which GetString later reports as absent.
    return SetValue("RegUtil::SetString",
        "regObj.SetValue(strPath='%S', strValueName='%S') failed, error=%d", root, path, valueName,
        REG_SZ, text.c_str(), static_cast<DWORD>(text.size() * 2 + 2), createRecursively);
}

int RegUtil::SetBinary(HKEY root, const std::u16string& path, const std::u16string& valueName,
    const void* data, DWORD sizeBytes, int createRecursively)
{
    return SetValue("RegUtil::SetBinary",
        "regObj.SetBinary(strPath='%S', strValueName='%S') failed, error=%d", root, path, valueName,
        REG_BINARY, data, sizeBytes, createRecursively);
}

int RegUtil::SetDword(HKEY root, const std::u16string& path, const std::u16string& valueName,
    DWORD value, int createRecursively)
{
    return SetValue("RegUtil::SetDword",
        "regObj.SetDword(strPath='%S', strValueName='%S') failed, error=%d", root, path, valueName,
        REG_DWORD, &value, sizeof value, createRecursively);
}

int RegUtil::DeleteValue(HKEY root, const std::u16string& path, const std::u16string& valueName)
{
    RegObj key;
    if (key.Open(root, path) != ERROR_SUCCESS)
        return 0;
    LONG error = RegDeleteValueW(key.Get(), valueName.c_str());
    // A value that does not exist ends here too, so deleting one twice traces an error and returns
    // 0 the second time.
    if (error != ERROR_SUCCESS) {
        TraceA(kTraceError, "RegUtil::DeleteValue", __LINE__, 0, 1,
            "RegDeleteValue(strPath='%S', strValueName='%S') failed, error=%d", path.c_str(),
            valueName.c_str(), static_cast<int>(error));
        return 0;
    }
    return 1;
}

// Looks only at base's emptiness and subKey's first character, so base should come without a
// trailing backslash. "Software" and "Mivrel" give "Software\Mivrel"; "Software" and an empty
// subKey give "Software\", cut back to "Software".
std::u16string RegUtil::MakeKeyPath(const std::u16string& base, const std::u16string& subKey)
{
    std::u16string path = base;
    if (!base.empty() && (subKey.empty() || subKey.front() != u'\\'))
        path += u'\\';
    path += subKey;
    if (!path.empty() && path.back() == u'\\')
        path.pop_back();
    return path;
}
