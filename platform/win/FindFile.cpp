// Directory listings: FindFirstFileW takes the names of one directory that match a pattern,
// FindNextFileW hands them out one by one with their attributes as they are at that moment.
#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/PosixFile.h"
#include "platform/win/Text.h"
#include "platform/win/Utf.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace platform::win {

namespace {

// "*" any run of characters, "?" one character; both texts are folded already.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name)
{
    // Linear matcher that remembers just the latest "*": on a mismatch it returns there and lets
    // that star swallow one more character. For "*.txt" against "a.b.txt", the first "." matches,
    // "t" fails on "b", and the star grows from "a" to "a.b" before the rest fits.
    std::size_t p = 0, n = 0;
    std::size_t starAt = std::u16string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // The star starts out matching nothing; starName marks where its run ends in the name
            // and moves on with each retry.
            starAt = p++;
            starName = n;
        } else if (starAt != std::u16string_view::npos) {
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern can match only if it is all stars.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// As on the handset, a final ".*" may match no extension at all: "*.*" is every name. Letters
// match without regard to case by the fold every file name gets: `pattern` is folded already.
bool NameMatches(std::u16string_view pattern, std::u16string_view name)
{
    const std::u16string folded = FoldCase(name);
    if (WildcardMatch(pattern, folded))
        return true;
    // With the ".*" cut off, "*.*" becomes "*" and accepts "readme", and "foo.*" becomes "foo" and
    // accepts a plain "foo".
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*"
        && WildcardMatch(pattern.substr(0, pattern.size() - 2), folded);
}

// The state behind one search handle: a fixed list of names and a cursor. The names are a
// snapshot, while attributes, times and sizes are read when an entry is handed out.
class FindFileObject final : public KernelObject {
public:
    FindFileObject(std::string hostDir, std::vector<std::string> names)
        : KernelObject(ObjectKind::FindFile)
        , m_hostDir(std::move(hostDir))
        , m_names(std::move(names))
    {
    }

    // Fills the next entry that still exists; false at the end.
    bool Next(WIN32_FIND_DATAW& data)
    {
        // Held for the whole step, so two threads sharing one search handle get different entries
        // and the cursor stays consistent.
        std::lock_guard lock(m_lock);
        while (m_next < m_names.size()) {
            // The cursor moves before the entry is examined, so an entry that cannot be read is
            // passed over once and not tried again.
            const std::string& name = m_names[m_next++];
            FileInfo info;
            if (StatPath(m_hostDir + "/" + name, info) != ERROR_SUCCESS)
                continue; // removed since the listing was taken
            Fill(name, info, data);
            std::error_code ec;
            // Must come after Fill, which clears the structure and assigns the attributes.
            // is_symlink looks at the link itself rather than its target, and the error_code form
            // turns a failure into a plain false instead of an exception.
            if (std::filesystem::is_symlink(m_hostDir + "/" + name, ec))
                data.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            return true;
        }
        return false;
    }

private:
    static void Fill(const std::string& name, const FileInfo& info, WIN32_FIND_DATAW& data)
    {
        // The clearing also terminates cFileName, because the copy below leaves at least the last
        // element untouched.
        std::memset(&data, 0, sizeof data);
        data.dwFileAttributes = FileAttributesOf(info);
        data.ftCreationTime = FileTimeFromUnixNs(info.creationNs);
        data.ftLastAccessTime = FileTimeFromUnixNs(info.accessNs);
        data.ftLastWriteTime = FileTimeFromUnixNs(info.writeNs);
        // The 64-bit size is split over two words: 5 GiB is 0x140000000, giving 1 in the high word
        // and 0x40000000 in the low one.
        data.nFileSizeHigh = static_cast<DWORD>(info.sizeBytes >> 32);
        data.nFileSizeLow = static_cast<DWORD>(info.sizeBytes);
        std::u16string wide = FromUtf8(name);
        // A longer name is cut to MAX_PATH - 1 units to keep room for the terminator.
        std::size_t length = std::min<std::size_t>(wide.size(), MAX_PATH - 1);
        std::copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(length), data.cFileName);
    }

    // Guards m_next; the directory and the names do not change after construction.
    std::mutex m_lock;
    std::string m_hostDir;
    std::vector<std::string> m_names; // matching names, in the order handed out
    std::size_t m_next = 0;
};

} // namespace

} // namespace platform::win

using namespace platform::win;

// Failure is reported as INVALID_HANDLE_VALUE, not null. Standard exceptions are caught here and
// become an error code, so they do not reach the caller.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData)
{
    try {
        if (!lpFileName || !lpFindFileData) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        std::u16string_view full = lpFileName;
        // Either slash separates. "\Temp\*.txt" gives the directory "\Temp" and the pattern
        // "*.txt"; wildcards are interpreted only in the last part.
        std::size_t cut = full.find_last_of(u"\\/");
        std::u16string dirPart(cut == std::u16string_view::npos ? u"" : full.substr(0, cut));
        std::u16string_view pattern
            = cut == std::u16string_view::npos ? full : full.substr(cut + 1);
        // A path ending in a separator names no entry to look for, so "\Temp\" fails here instead
        // of listing the directory.
        if (pattern.empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        std::string hostDir;
        std::vector<std::string> entries;
        // Both "*.txt" and "\*.txt" leave the directory part empty, and both search the root.
        DWORD error = HostPathOf(dirPart.empty() ? u"\\" : dirPart.c_str(), hostDir);
        if (!error)
            error = ListDirectory(hostDir, entries);
        if (error) {
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        std::vector<std::string> names;
        // The two entries go in front and pass through the same pattern test, so "*" returns them
        // first while "*.txt" leaves them out.
        if (hostDir != DeviceFsDir()) // the root, like a volume's, has no "." and ".."
            entries.insert(entries.begin(), { ".", ".." });
        const std::u16string foldedPattern = FoldCase(pattern);
        for (std::string& entry : entries)
            if (NameMatches(foldedPattern, FromUtf8(entry)))
                names.push_back(std::move(entry));

        auto find = std::make_shared<FindFileObject>(std::move(hostDir), std::move(names));
        // The first entry is filled before a handle exists. When nothing matches, or every match
        // has vanished, the object is simply dropped and the caller has nothing to close.
        if (!find->Next(*lpFindFileData)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        HANDLE handle = InsertHandle(std::move(find));
        // InsertHandle signals failure with a null handle, which callers of this function do not
        // test for, so it is translated.
        return handle ? handle : INVALID_HANDLE_VALUE;
    } catch (const std::exception&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData)
{
    // Checked before the search is touched, so a bad call does not use up an entry.
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto find = LookupHandleAs<FindFileObject>(hFindFile, ObjectKind::FindFile);
    if (!find)
        return FALSE;
    try {
        if (find->Next(*lpFindFileData))
            return TRUE;
        // The normal end of a listing, kept distinct from the ERROR_FILE_NOT_FOUND that
        // FindFirstFileW gives when there was no entry at all.
        SetLastError(ERROR_NO_MORE_FILES);
    } catch (const std::exception&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return FALSE;
}

BOOL FindClose(HANDLE hFindFile)
{
    // The kind is checked first, so a handle to some other kind of object is refused here rather
    // than closed.
    if (!LookupHandleAs<FindFileObject>(hFindFile, ObjectKind::FindFile))
        return FALSE;
    return CloseHandle(hFindFile);
}
