// Where an install's descriptor and archive come from; see OtaInput.h.
#include "port/ota/OtaInput.h"

#include "platform/win/Files.h"
#include "platform/win/Text.h"
#include "port/ota/OtaUtil.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzfs_gfs.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"
#include "vmservices/oams/Oams.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using platform::win::EqualsNoCase;
using platform::win::StartsWithNoCase;

// Value name of the base URL under the manager's settings key; TakeBaseUrl tries it before the
// browser's key.
constexpr const char16_t* kRelativeUrl = u"RelativeURL";
constexpr const char16_t* kBrowserDownloadKey = u"Software\\Opera\\Downloads\\URL";
constexpr const char* kTempDescriptor = "gfs://java/tempjad.jad";
// The area grows fourfold from here: 8192, 32768, 131072, 524288, 2097152, 8388608. The sixth size
// equals the upper limit exactly and is the last one tried.
constexpr int32_t kOamsWorkBytes = 8192;
constexpr int32_t kOamsMostWorkBytes = 8 << 20;

// For trace lines only; paths and addresses are kept in UTF-16, since the code page may not hold
// all their characters.
std::string Narrow(const std::u16string& text) { return WideToAcpString(text.c_str(), -1); }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Text of blanks only comes back empty, which ResolveDescriptor takes as no address at all.
std::u16string Trim(const std::u16string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// A regular file (a directory of that name is no archive).
bool FileExists(const std::u16string& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// "\Temp\game.jad" gives "\Temp"; a path without a separator gives an empty string.
std::u16string ParentPath(const std::u16string& path)
{
    const size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

// Swaps what follows the last dot: "\Temp\game.jar" looks for "\Temp\game.jad". `descriptorPath`
// is written only when that file exists.
bool FindSiblingDescriptor(const std::u16string& archivePath, std::u16string& descriptorPath)
{
    const size_t dot = archivePath.rfind(u'.');
    if (dot == std::u16string::npos)
        return false;
    const std::u16string candidate = archivePath.substr(0, dot) + u".jad";
    if (!FileExists(candidate))
        return false;
    descriptorPath = candidate;
    return true;
}

// A relative archive address names a file beside its descriptor only when it stays in that
// directory's tree: no "..", no root, no drive or scheme. Any other address is left to the base
// URL, so a downloaded descriptor cannot make the installer read (and later delete) another file.
bool StaysBesideDescriptor(const std::u16string& address)
{
    if (address.empty() || address[0] == u'\\' || address[0] == u'/'
        || address.find(u':') != std::u16string::npos)
        return false;
    // Compares whole segments between separators, so "a/../b.jar" is rejected while "a..b.jar"
    // passes. After the last segment `start` becomes size + 1, which ends the loop.
    size_t start = 0;
    while (start <= address.size()) {
        size_t end = address.find_first_of(u"\\/", start);
        if (end == std::u16string::npos)
            end = address.size();
        if (address.compare(start, end - start, u"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Works on its own copy, so callers keep the original spelling.
std::u16string Backslashes(std::u16string path)
{
    for (char16_t& c : path)
        if (c == u'/')
            c = u'\\';
    return path;
}

// The manager's and the browser's temporary copies: below "Mivrel_Dir"\java\temp, or in the
// browser's download cache (\Windows\Profiles, which the local install search skips as well).
bool IsTemporaryCopy(const std::u16string& location)
{
    const std::u16string path = Backslashes(location);
    // The tests below only compare prefixes, and "\Windows\Profiles\..\x.jad" would pass them
    // while lying outside. A path with a ".." segment therefore never counts as temporary and is
    // not deleted.
    for (size_t at = path.find(u".."); at != std::u16string::npos; at = path.find(u"..", at + 1))
        if ((at == 0 || path[at - 1] == u'\\') && (at + 2 == path.size() || path[at + 2] == u'\\'))
            return false;
    // Trailing backslashes go, so that exactly one separator stands before "java" whichever way
    // the setting is written.
    std::u16string installDir = Backslashes(SoftwareReg::GetString(u"Mivrel_Dir"));
    while (!installDir.empty() && installDir.back() == u'\\')
        installDir.pop_back();
    // With an empty setting the prefix would shrink to "\java\temp\" and match a directory that is
    // not the manager's, hence the test.
    if (!installDir.empty() && StartsWithNoCase(path, installDir + u"\\java\\temp\\"))
        return true;
    return StartsWithNoCase(path, u"\\Windows\\Profiles\\");
}

// The base for relative archive addresses, cleared as soon as it is read.
std::u16string TakeBaseUrl()
{
    std::u16string base = SoftwareReg::GetString(kRelativeUrl);
    if (!base.empty()) {
        RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, kRelativeUrl, u"", 0);
        return base;
    }
    // Reached only when the manager's own value is empty. If both are set, the browser's value is
    // neither read nor cleared and remains for a later call.
    if (RegUtil::GetString(HKEY_LOCAL_MACHINE, kBrowserDownloadKey, u"", base) && !base.empty())
        RegUtil::SetString(HKEY_LOCAL_MACHINE, kBrowserDownloadKey, u"", u"", 0);
    return base;
}

// Owns one library environment with the work area it runs in, and the archive and manifest opened
// in it. DescriptorFromManifest makes a new one for each size it tries, so a failed attempt leaves
// no handles behind.
class OamsScope {
public:
    explicit OamsScope(int32_t bytes)
        : m_work(size_t(bytes))
    {
        int32_t error = 0;
        m_env = OamsEnvInitialize(bytes, m_work.data(), &error);
        // The library's invalid handle is turned into null, so that Open and the destructor need
        // only one test.
        if (m_env == OamsInvalid<OamsEnv>())
            m_env = nullptr;
    }
    // Closes in the reverse order of opening: both close calls still need the environment.
    // `m_work` is freed after this body, when the library is done with it.
    ~OamsScope()
    {
        if (m_manifest)
            OamsDescriptorClose(m_env, m_manifest);
        if (m_jar)
            OamsJarClose(m_env, m_jar);
        if (m_env)
            OamsEnvFinalize(m_env);
    }
    // 0 when the archive's manifest is open and valid, else the library's error.
    int32_t Open(const ByteArray& archive)
    {
        // An environment that could not be set up counts as lack of memory, which makes the caller
        // retry with a larger area.
        if (!m_env)
            return OAMS_ERR_MEMORY;
        if (archive.GetSize() == 0)
            return OAMS_ERR_ARGUMENT;
        // Preset in case the open fails without giving a code. The return below also replaces a 0,
        // so a failure cannot look like success.
        int32_t error = OAMS_ERR_SYNTAX;
        OamsJar jar = OamsJarOpen(m_env, archive.GetSize(), archive.GetData(), nullptr, &error);
        if (!jar || jar == OamsInvalid<OamsJar>())
            return error ? error : OAMS_ERR_SYNTAX;
        // Stored before the manifest is opened, so the destructor closes the archive when that
        // next step fails.
        m_jar = jar;
        error = OAMS_ERR_ENTRY;
        OamsDescriptor manifest = OamsManifestOpen(m_env, m_jar, &error);
        if (!manifest || manifest == OamsInvalid<OamsDescriptor>())
            return error ? error : OAMS_ERR_ENTRY;
        m_manifest = manifest;
        return OamsManifestValidate(m_env, m_manifest);
    }
    // Appends "key: value\n" when the manifest has the value; false when it has not.
    bool AppendByIndex(std::string& out, int32_t index)
    {
        // `index` must be a valid position in kOamsKeys, which supplies the key written before the
        // value.
        int32_t length = 0, error = 0;
        const char* value
            = OamsDescriptorGetValueByIndex(m_env, m_manifest, index, &length, &error);
        return Append(out, kOamsKeys[index], value, length);
    }
    bool AppendByKey(std::string& out, const std::string& key)
    {
        int32_t length = 0, error = 0;
        const char* value = OamsDescriptorGetValueByKey(
            m_env, m_manifest, key.c_str(), int32_t(key.size()), &length, &error);
        return Append(out, key.c_str(), value, length);
    }

private:
    static bool Append(std::string& out, const char* key, const char* value, int32_t length)
    {
        // Tested before anything is appended, so a missing value leaves no half line. The value is
        // copied by its length and needs no terminating zero.
        if (!value || length < 0)
            return false;
        out.append(key).append(": ").append(value, size_t(length)).append("\n");
        return true;
    }

    std::vector<uint8_t> m_work;
    OamsEnv m_env = nullptr;
    OamsJar m_jar = nullptr;
    OamsDescriptor m_manifest = nullptr;
};

// Writes a descriptor made of the archive's manifest to the store's temporary descriptor; 0 and
// its virtual path, or -1.
int DescriptorFromManifest(
    const ByteArray& archive, const std::u16string& location, std::string& virtualPath)
{
    // The usual work area first; a manifest too large for it gets a larger one (a signed
    // archive's manifest carries a digest line per entry).
    std::unique_ptr<OamsScope> scope;
    for (int32_t bytes = kOamsWorkBytes;; bytes *= 4) {
        // The new scope is built before the old one is released, so both areas exist for a moment:
        // at the last step about 2 MB and 8 MB.
        scope = std::make_unique<OamsScope>(bytes);
        const int32_t opened = scope->Open(archive);
        if (opened == 0)
            break;
        // An entry that cannot be inflated into the area is told as unreadable.
        if ((opened != OAMS_ERR_MEMORY && opened != OAMS_ERR_ENTRY) || bytes >= kOamsMostWorkBytes)
            return -1;
    }
    OamsScope& oams = *scope;
    std::string text;
    // A missing value is skipped without an error; the same holds for indexes 3 to 6 below.
    oams.AppendByIndex(text, 2);
    // Size and URL come from the archive at hand and not from its manifest, so they describe the
    // file that was really loaded.
    text += "MIDlet-Jar-Size: " + std::to_string(archive.GetSize()) + "\n";
    // The converter returns a heap block that must be released with free, once `text` has its
    // copy.
    char* url = WideToUtf8Alloc(location.c_str(), -1);
    if (!url)
        return -1;
    text.append("MIDlet-Jar-URL: ").append(url).append("\n");
    std::free(url);
    for (int32_t index = 3; index <= 6; ++index)
        oams.AppendByIndex(text, index);
    // Stops at the first number without a value: with MIDlet-1, MIDlet-2 and MIDlet-4 present,
    // only the first two are written.
    for (int n = 1; n <= 99 && oams.AppendByKey(text, "MIDlet-" + std::to_string(n)); ++n) { }

    const QzfsOpenMode mode { 2, 0x10 };
    const int32_t d = qzfs_open(kTempDescriptor, &mode);
    if (d < 0)
        return -1;
    // Write and close are both carried out before either result is tested, so the file is closed
    // after a short write too. A failed close also counts as failure.
    const bool written = qzfs_write(d, text.data(), int32_t(text.size())) == int32_t(text.size());
    const bool closed = qzfs_close(d) == 0;
    if (!written || !closed)
        return -1;
    virtualPath = kTempDescriptor;
    return 0;
}

// Returns 0 or an error number. A network address gives way to a local archive named like the
// descriptor. A relative one is tried beside the descriptor, then under the descriptor's own name,
// and last against the base URL.
int ResolveDescriptor(
    const std::u16string& input, const std::u16string& title, OtaResolvedInput& out)
{
    if (!out.descriptor.LoadFromFile(input))
        return 1314;
    out.descriptorTemporary = IsTemporaryCopy(input);
    const std::string jarUrl = FindAttributeValue(out.descriptor.bytes, "MIDlet-Jar-URL");
    const std::u16string address = Trim(Utf8ToWString(jarUrl.c_str(), int(jarUrl.size())));
    // Read before the archive is looked for, so the address for the status report is known even
    // when a later step fails.
    out.installNotify = FindAttributeValue(out.descriptor.bytes, "MIDlet-Install-Notify");
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "MIDlet-Jar-URL = %s\n", jarUrl.c_str());
    // Success without an archive: neither its bytes nor a location have been set, and the caller
    // has to tell this case apart.
    if (address.empty())
        return 0;

    // `title` is the input without its extension: "\Temp\game.jad" leads to "\Temp\game.jar".
    const std::u16string sameNamed = title + u".jar";
    if (IsNetworkUrl(address)) {
        if (FileExists(sameNamed)) {
            if (!out.archive.LoadFromFile(sameNamed))
                return 1314;
            out.archiveTemporary = IsTemporaryCopy(sameNamed);
        } else {
            // Only the address is recorded; no bytes are loaded here.
            out.archive.SetLocation(address);
        }
        return 0;
    }

    // Stays empty for an address that could leave the descriptor's directory, which sends the
    // search straight to the same-named archive.
    std::u16string path;
    if (StaysBesideDescriptor(address)) {
        const std::u16string parent = ParentPath(out.descriptor.location);
        path = parent + u"\\" + Backslashes(address);
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "strJadParent = %s\n", Narrow(parent).c_str());
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "strJarPath = %s\n", Narrow(path).c_str());
    }
    if (path.empty() || !FileExists(path)) {
        path = sameNamed;
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "strJarPath = %s\n", Narrow(path).c_str());
    }
    if (FileExists(path)) {
        if (!out.archive.LoadFromFile(path))
            return 1314;
        out.archiveTemporary = IsTemporaryCopy(path);
        return 0;
    }

    // A relative address with no file and no base cannot be completed.
    if (out.baseUrl.empty())
        return 1319;
    std::u16string base = out.baseUrl;
    // The replacement is 7 characters long against 6, so the search resumes 7 past each hit, right
    // behind the new text.
    if (StartsWithNoCase(base, u"wsp://"))
        for (size_t at = base.find(u"wsp://"); at != std::u16string::npos;
             at = base.find(u"wsp://", at + 7))
            base.replace(at, 6, u"http://");
    const size_t slash = base.rfind(u'/');
    if (slash == std::u16string::npos) {
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "strRelUrl is not valid %s\n",
            Narrow(base).c_str());
        base.clear();
    } else {
        base.resize(slash + 1);
    }
    out.archive.SetLocation(base + address);
    return 0;
}

// Loads the archive, then prefers a .jad beside it; only without one is a descriptor built from
// the manifest.
int ResolveArchive(const std::u16string& input, OtaResolvedInput& out)
{
    if (!out.archive.LoadFromFile(input))
        return 1314;
    out.archiveTemporary = IsTemporaryCopy(input);
    std::u16string sibling;
    // A sibling that exists but cannot be loaded ends with 1314; the manifest is not tried in its
    // place.
    if (FindSiblingDescriptor(input, sibling)) {
        if (!out.descriptor.LoadFromFile(sibling))
            return 1314;
        out.descriptorTemporary = IsTemporaryCopy(sibling);
        return 0;
    }
    std::string virtualPath;
    if (DescriptorFromManifest(out.archive.bytes, out.archive.location, virtualPath) != 0)
        return 1315;
    char physical[256] = {};
    // LoadFromFile takes a platform path, so the store's virtual path is translated first.
    if (GetGfsPhysicalPath(virtualPath.c_str(), physical) != 0)
        return 1316;
    // The store's own temporary descriptor stays and is overwritten by the next bare archive.
    if (!out.descriptor.LoadFromFile(Utf8ToWString(physical, -1)))
        return 1315;
    return 0;
}

} // namespace

void OtaInputFile::Reset()
{
    local = false;
    bytes.Resize(0);
    locationSet = false;
    location.clear();
}

// Returns 1 on success and 0 on failure, the reverse of OtaResolveInput. `path` must not refer to
// this object's own `location`, because Reset empties that before the file is read.
int OtaInputFile::LoadFromFile(const std::u16string& path)
{
    Reset();
    if (!FileUtil::LoadFile(path, bytes)) {
        // Drops whatever a failed load may have left in `bytes`.
        Reset();
        return 0;
    }
    local = true;
    locationSet = true;
    location = path;
    return 1;
}

// Leaves `local` and `bytes` as they are, so a file set up this way after a Reset is known by
// address only and is not deleted by the cleanup.
void OtaInputFile::SetLocation(const std::u16string& address)
{
    location = address;
    locationSet = true;
}

bool IsNetworkUrl(const std::u16string& address)
{
    for (const char16_t* scheme : { u"http://", u"https://", u"wsp://", u"ftp://" })
        if (StartsWithNoCase(address, scheme))
            return true;
    return false;
}

// Gives the value of the first line that starts with the name, a colon and a space, in exactly
// this case; empty when there is none. Trailing blanks stay in the value.
std::string FindAttributeValue(const ByteArray& text, const char* name)
{
    const std::string_view bytes(
        reinterpret_cast<const char*>(text.GetData()), size_t(text.GetSize()));
    const std::string key = std::string(name) + ": ";
    for (size_t line = 0; line < bytes.size();) {
        if (bytes.compare(line, key.size(), key) == 0) {
            size_t begin = line + key.size();
            // Blanks before the value, never the line's end: an empty value stays empty.
            while (begin < bytes.size() && static_cast<unsigned char>(bytes[begin]) < '!'
                && bytes[begin] != '\r' && bytes[begin] != '\n')
                ++begin;
            const size_t end = bytes.find_first_of("\r\n", begin);
            return std::string(
                bytes.substr(begin, end == std::string_view::npos ? end : end - begin));
        }
        // Either character ends a line. In a "\r\n" pair the "\n" is taken as the start of an
        // empty line, which matches no key and is stepped over.
        const size_t next = bytes.find_first_of("\r\n", line);
        if (next == std::string_view::npos)
            break;
        line = next + 1;
    }
    return {};
}

int OtaResolveInput(const std::u16string& input, OtaResolvedInput& out)
{
    out = OtaResolvedInput();
    // Inputs shorter than an extension are of no known kind; nothing is read before the start.
    const std::u16string extension = input.size() >= 4 ? input.substr(input.size() - 4) : u"";
    const std::u16string title = input.substr(0, input.size() - extension.size());
    TraceA(
        kTraceNone, nullptr, __LINE__, 1, 0, "strInputFileExt = %s\n", Narrow(extension).c_str());
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "strInputFileTitle = %s\n", Narrow(title).c_str());
    // Taken before the kind of input is known, so even an input that is rejected uses up the base
    // and leaves none for the next.
    out.baseUrl = TakeBaseUrl();
    if (EqualsNoCase(extension, u".jad"))
        return ResolveDescriptor(input, title, out);
    if (EqualsNoCase(extension, u".jar"))
        return ResolveArchive(input, out);
    return 1315;
}

// A file is deleted only when it lies in a temporary directory and was loaded from disk, so an
// address still to be fetched never reaches DeleteFileW.
void OtaCleanupInputFiles(const OtaResolvedInput& input)
{
    if (input.descriptorTemporary && input.descriptor.local)
        DeleteFileW(input.descriptor.location.c_str());
    if (input.archiveTemporary && input.archive.local)
        DeleteFileW(input.archive.location.c_str());
}
