// mivrel-install: installs, lists and removes the suites of the store of the device root named by
// MIVREL_DEVICE, as the manager's local install does.
//
//   mivrel-install [--replace-data] FILE   a descriptor (FILE ending in ".jad" in any case) whose
//                                          "MIDlet-Jar-URL" names a JAR beside it or a file URL,
//                                          or a JAR alone whose manifest serves as the descriptor
//   mivrel-install --list                  the installed suites and their MIDlets
//   mivrel-install --remove ID             removes a suite through the store's own removal
//
// An install says what it installed ("installed suite 1: Hello World (Newcomer) 1.1; MIDlets:
// 0 Hello (hello.Hello)"). An update of an installed suite keeps its record stores, as for an
// update from the same source, unless --replace-data is given. A suite the checks refuse is one
// line on standard error with the status, its name and what is at fault ("refused (904 JAR size
// mismatch): MIDlet-Jar-Size says 12, Hello.jar has 5514 bytes") and exit code 1, the store left
// as it was; a file it cannot read exits with 1 too, bad usage with 2.
#include "platform/win/DeviceRoot.h"
#include "platform/win/Utf.h"
#include "platform/win/Version.h"
#include "qzc/src/PushRegistry.h"
#include "qzc/src/kjava_fs_romExtFile.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzfs_gfs.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_ota.h"
#include "vmservices/oams/Oams.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

const char kUsageText[]
    = "usage: mivrel-install [--replace-data] FILE.jad | FILE.jar\n"
      "       mivrel-install --list\n"
      "       mivrel-install --remove ID\n"
      "An update keeps the suite's record stores; --replace-data removes them.\n"
      "The device is MIVREL_DEVICE.\n";

namespace fs = std::filesystem;

// Messages go to standard error, which leaves standard output to the result lines and the
// requested help.
void Say(const std::string& line) { std::fprintf(stderr, "mivrel-install: %s\n", line.c_str()); }

// Compares from the tail, so "Hello.JAD" ends with ".jad". The length test comes first because the
// index subtraction would wrap for a shorter text, and the unsigned char casts are needed because
// tolower is undefined for negative values.
bool EndsWithNoCase(const std::string& text, const std::string& end)
{
    if (text.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i]))
            != std::tolower(static_cast<unsigned char>(end[i])))
            return false;
    }
    return true;
}

// Looks for the signature of a ZIP local file header. An archive without entries starts with a
// different record and so does not count as a ZIP here.
bool IsZip(const std::string& bytes)
{
    return bytes.size() >= 4 && bytes.compare(0, 4, "PK\3\4") == 0;
}

// The file's bytes, or nullopt with the reason said.
std::optional<std::string> ReadOrSay(const fs::path& path, const std::string& context = "")
{
    std::error_code error;
    // A given context replaces the whole "cannot read " prefix, so it has to bring its own
    // separator at the end.
    const std::string prefix = context.empty() ? "cannot read " : context;
    // Directories are sorted out before opening, because on some systems a stream opens on a
    // directory and would then read as an empty file. A missing path gives false here and is
    // reported by the open below.
    if (fs::is_directory(path, error)) {
        Say(context.empty() ? path.string() + " is a directory; give a .jad or .jar file"
                            : prefix + path.string() + ": is a directory");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno is saved before the message is built, since the string work may change it. A value
        // of 0 is reported as a missing file.
        const int reason = errno;
        Say(prefix + path.string() + ": " + platform::win::ErrnoText(reason ? reason : ENOENT));
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Calls visit(line) for each line of a descriptor, its line end taken off, until it returns
// false; false then.
template <class Visit> bool ForEachLine(const std::string& descriptor, Visit visit)
{
    // A last line without a line end is still visited: end becomes the size and at moves past it,
    // which ends the loop. Text that ends in a line end yields no extra empty line, so "a\r\nb\n"
    // gives "a" and "b".
    for (size_t at = 0; at < descriptor.size();) {
        size_t end = descriptor.find('\n', at);
        if (end == std::string::npos)
            end = descriptor.size();
        std::string line = descriptor.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!visit(line))
            return false;
    }
    return true;
}

// The value of a descriptor attribute ("Name: value" lines), trimmed; nullopt when absent.
std::optional<std::string> Attribute(const std::string& descriptor, const std::string& name)
{
    std::optional<std::string> found;
    ForEachLine(descriptor, [&](const std::string& line) {
        // The colon must follow the name directly, so "MIDlet-1" does not match a "MIDlet-10: ..."
        // line, whose next character is 0. Case counts, and the first matching line wins because
        // the visitor stops there.
        if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0
            || line[name.size()] != ':')
            return true;
        // A name with nothing after its colon gives an empty string, not nullopt, so callers can
        // tell an empty attribute from an absent one.
        const size_t first = line.find_first_not_of(" \t", name.size() + 1);
        std::string value = first == std::string::npos ? std::string() : line.substr(first);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        found = value;
        return false;
    });
    return found;
}

// The number (from 1) of the first line of a descriptor that is not "Name: value", or 0.
int FirstBadLine(const std::string& descriptor)
{
    // Blank lines are counted as well, so the number matches what an editor shows. The visitor
    // stops at the bad line, which leaves its number in place: for a good line, a blank one and
    // then "MIDlet Name: x" the answer is 3, because of the space in the name.
    int number = 0;
    const bool allGood = ForEachLine(descriptor, [&](const std::string& line) {
        ++number;
        if (line.find_first_not_of(" \t") == std::string::npos)
            return true;
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string::npos)
            return false;
        for (size_t i = 0; i < colon; ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (!(std::isalnum(c) || c == '-' || c == '_'))
                return false;
        }
        return true;
    });
    return allGood ? 0 : number;
}

// "major.minor[.micro]", each 0-99.
bool IsVersion(const std::string& text)
{
    int parts = 0;
    size_t at = 0;
    while (true) {
        size_t digits = 0;
        while (at + digits < text.size()
            && std::isdigit(static_cast<unsigned char>(text[at + digits])))
            ++digits;
        if (digits == 0 || digits > 2)
            return false;
        ++parts;
        at += digits;
        if (at == text.size())
            return parts >= 2 && parts <= 3;
        if (text[at] != '.')
            return false;
        ++at;
    }
}

// Where the descriptor's JAR lies: a file URL's path, else a name beside the descriptor.
fs::path JarPath(const fs::path& descriptorPath, const std::string& url)
{
    constexpr const char kFileScheme[] = "file://";
    if (url.compare(0, std::strlen(kFileScheme), kFileScheme) == 0)
        return fs::path(url.substr(std::strlen(kFileScheme)));
    return descriptorPath.parent_path() / url;
}

// Supplies the words printed beside the number in a refusal. A status without a case of its own
// still gets a text, so the result is never null.
const char* StatusName(int32_t status)
{
    switch (status) {
    case QZMS_OTA_NO_STORAGE:
        return "Insufficient memory";
    case QZMS_OTA_CANCELLED:
        return "User cancelled";
    case QZMS_OTA_JAR_SIZE:
        return "JAR size mismatch";
    case QZMS_OTA_ATTRIBUTE_MISMATCH:
        return "Attribute mismatch";
    case QZMS_OTA_INVALID_DESCRIPTOR:
        return "Invalid descriptor";
    case QZMS_OTA_INVALID_JAR:
        return "Invalid JAR";
    case QZMS_OTA_INCOMPATIBLE:
        return "Incompatible configuration or profile";
    case QZMS_OTA_SIGNATURE:
        return "Application authentication failure";
    case QZMS_OTA_PERMISSION:
        return "Application authorization failure";
    case QZMS_OTA_PUSH:
        return "Push registration failure";
    default:
        return "Other failure";
    }
}

// The suite's archive, read with the descriptor library for what the store's checks do not say.
class Archive {
public:
    explicit Archive(std::string bytes)
        : m_bytes(std::move(bytes))
        , m_env(mvEnvInitializeWithHeapManager(Allocate, Release, nullptr))
    {
        // Both null and the library's invalid handle mean failure. Returning here leaves m_jar
        // null, so Open() answers false and the other methods need no check of the environment.
        if (!m_env || m_env == OamsInvalid<OamsEnv>())
            return;
        // The JAR is opened over m_bytes itself, so that string must not change or move while the
        // handle is open.
        m_jar = OamsJarOpen(m_env, static_cast<int32_t>(m_bytes.size()),
            reinterpret_cast<const uint8_t*>(m_bytes.data()), nullptr, nullptr);
        if (!Open())
            return;
        const int32_t size = OamsJarGetEntrySize(m_env, m_jar, kManifest, kManifestLength);
        if (size < 0)
            return;
        std::string text(static_cast<size_t>(size), '\0');
        // The manifest is kept only when the read delivers the full size; a shorter or failed read
        // leaves it nullopt, the same as a JAR without one.
        if (OamsJarReadEntry(m_env, m_jar, kManifest, kManifestLength,
                reinterpret_cast<uint8_t*>(text.data()), size)
            == size)
            m_manifest = std::move(text);
    }
    ~Archive()
    {
        // The JAR goes first, because closing it still needs the environment.
        if (Open())
            OamsJarClose(m_env, m_jar);
        if (m_env && m_env != OamsInvalid<OamsEnv>())
            OamsEnvFinalize(m_env);
    }
    // The object owns both handles; a copy would close them a second time and its JAR handle would
    // still refer to the first object's bytes.
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool Open() const { return m_jar && m_jar != OamsInvalid<OamsJar>(); }
    const std::optional<std::string>& Manifest() const { return m_manifest; }
    // The entry's first bytes (up to `count`), or nullopt when the JAR has no such entry.
    std::optional<std::string> EntryHead(const std::string& name, int32_t count) const
    {
        if (!Open())
            return std::nullopt;
        const int32_t size
            = OamsJarGetEntrySize(m_env, m_jar, name.c_str(), static_cast<int32_t>(name.size()));
        if (size < 0)
            return std::nullopt;
        // The entry is read whole and cut afterwards, so a count of 8 on an entry of 5514 bytes
        // still needs a buffer of 5514. A failed read gives an empty string, while nullopt is kept
        // for an entry that could not be looked up.
        std::string bytes(static_cast<size_t>(size), '\0');
        const int32_t read = OamsJarReadEntry(m_env, m_jar, name.c_str(),
            static_cast<int32_t>(name.size()), reinterpret_cast<uint8_t*>(bytes.data()), size);
        bytes.resize(read > 0 ? static_cast<size_t>(std::min(read, count)) : 0);
        return bytes;
    }

private:
    static constexpr const char* kManifest = "META-INF/MANIFEST.MF";
    // Must equal the length of kManifest, without its terminator; change the two together.
    static constexpr int32_t kManifestLength = 20;
    static void* Allocate(int32_t size) { return std::malloc(static_cast<size_t>(size)); }
    static void Release(void* memory) { std::free(memory); }
    std::string m_bytes; // the JAR, read in place
    OamsEnv m_env = nullptr;
    OamsJar m_jar = nullptr;
    std::optional<std::string> m_manifest;
};

// What the user gave: the descriptor (when there is one) and the JAR.
struct Suite {
    fs::path file; // as given
    std::optional<std::string> descriptor;
    fs::path jarPath;
    std::optional<std::string> jar;
    // The attributes in force: the descriptor's, else the manifest's.
    std::optional<std::string> Get(const std::string& name, const Archive& archive) const
    {
        // The choice is made for the suite, not for each attribute: when there is a descriptor, a
        // name it lacks gives nullopt and the manifest is not asked.
        if (descriptor)
            return Attribute(*descriptor, name);
        return archive.Manifest() ? Attribute(*archive.Manifest(), name) : std::nullopt;
    }
};

std::string Join(const std::vector<std::string>& names, const char* between = ", ")
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? between : "") + names[i];
    return out;
}

// Returns a finished phrase such as "MIDlet-Name, MIDlet-Vendor are missing", or an empty string
// when nothing is. An attribute with an empty value counts as present.
std::string Missing(const std::string& text, std::initializer_list<const char*> required)
{
    std::vector<std::string> missing;
    for (const char* name : required)
        if (!Attribute(text, name))
            missing.push_back(name);
    if (missing.empty())
        return {};
    return Join(missing) + (missing.size() == 1 ? " is missing" : " are missing");
}

// Keeps an empty value, shown as a pair of quotes, apart from an absent one, shown as the word
// nothing.
std::string Quoted(const std::optional<std::string>& value)
{
    return value ? "\"" + *value + "\"" : "nothing";
}

// What is at fault for a refusal with this status, as far as the files show it.
std::string Explain(int32_t status, const Suite& suite, const Archive& archive)
{
    // Explain does not repeat the store's decision; it looks again at the files for likely causes
    // and may find several, joined by "; ", or none. In the second case Install prints just the
    // status and its name.
    const std::string jarName = suite.jarPath.filename().string();
    std::vector<std::string> parts;
    switch (status) {
    case QZMS_OTA_INVALID_DESCRIPTOR: {
        const std::string& text = *suite.descriptor;
        if (const int line = FirstBadLine(text))
            parts.push_back("line " + std::to_string(line) + " is not \"Name: value\"");
        const std::string missing = Missing(text,
            { "MIDlet-Name", "MIDlet-Version", "MIDlet-Vendor", "MIDlet-Jar-URL",
                "MIDlet-Jar-Size" });
        if (!missing.empty())
            parts.push_back(missing);
        // An absent version was already named by Missing above, so just a present one is examined,
        // which avoids reporting it twice.
        if (auto version = Attribute(text, "MIDlet-Version"); version && !IsVersion(*version))
            parts.push_back("MIDlet-Version \"" + *version + "\" is not a version such as 1.0.2");
        // The empty value needs its own test, because a search for a non-digit finds nothing in
        // it. "12 KB" and "-5" are both caught by the search.
        if (auto size = Attribute(text, "MIDlet-Jar-Size");
            size && (size->empty() || size->find_first_not_of("0123456789") != std::string::npos))
            parts.push_back("MIDlet-Jar-Size \"" + *size + "\" is not a number");
        break;
    }
    case QZMS_OTA_INVALID_JAR: {
        if (!suite.jar)
            break;
        // The tests run from the outside in and stop at the first layer that fails: without an
        // archive there is no manifest to look for, and without a manifest no attributes to judge.
        if (!IsZip(*suite.jar) || !archive.Open()) {
            parts.push_back(jarName
                + (suite.jar->empty() ? " is empty, not a ZIP archive" : " is not a ZIP archive"));
            break;
        }
        if (!archive.Manifest()) {
            parts.push_back("the JAR has no META-INF/MANIFEST.MF");
            break;
        }
        const std::string& manifest = *archive.Manifest();
        // MIDlet-1 may stand in either file, so it is reported when both lack it.
        if (!Attribute(manifest, "MIDlet-1")
            && !(suite.descriptor && Attribute(*suite.descriptor, "MIDlet-1")))
            parts.push_back("the manifest has no MIDlet-1 attribute");
        // Name, version and vendor are asked of the manifest just for a lone JAR, where it serves
        // as the descriptor.
        if (!suite.descriptor) {
            const std::string missing
                = Missing(manifest, { "MIDlet-Name", "MIDlet-Version", "MIDlet-Vendor" });
            if (!missing.empty())
                parts.push_back("in the manifest " + missing);
        }
        if (auto version = suite.Get("MIDlet-Version", archive); version && !IsVersion(*version))
            parts.push_back("MIDlet-Version \"" + *version + "\" is not a version such as 1.0.2");
        break;
    }
    case QZMS_OTA_JAR_SIZE:
        if (suite.descriptor && suite.jar)
            parts.push_back("MIDlet-Jar-Size says "
                + Attribute(*suite.descriptor, "MIDlet-Jar-Size").value_or("nothing") + ", "
                + jarName + " has " + std::to_string(suite.jar->size()) + " bytes");
        break;
    case QZMS_OTA_ATTRIBUTE_MISMATCH:
        if (suite.descriptor && archive.Manifest()) {
            for (const char* name : { "MIDlet-Name", "MIDlet-Vendor", "MIDlet-Version" }) {
                auto inJad = Attribute(*suite.descriptor, name);
                auto inJar = Attribute(*archive.Manifest(), name);
                // The optionals are compared, not just their texts: an attribute absent on one
                // side differs from an empty one on the other, while one absent on both sides is
                // no mismatch.
                if (inJad != inJar)
                    parts.push_back(std::string(name) + " " + Quoted(inJad) + " in the JAD, "
                        + Quoted(inJar) + " in the manifest");
            }
        }
        break;
    case QZMS_OTA_INCOMPATIBLE: {
        // What the handset has: a value naming none of these is what the check refused.
        struct Supported {
            const char* name;
            std::vector<std::string> values;
        };
        for (const Supported& attribute :
            { Supported { "MicroEdition-Profile", { "MIDP-2.0", "MIDP-1.0" } },
                Supported { "MicroEdition-Configuration", { "CLDC-1.1", "CLDC-1.0" } } }) {
            const std::optional<std::string> value = suite.Get(attribute.name, archive);
            if (!value) {
                parts.push_back(std::string(attribute.name) + " is missing");
                continue;
            }
            // One supported name anywhere in the value is enough, as the attribute may list
            // several: "MIDP-2.0 MIDP-1.0" is known, "MIDP-3.0" is not.
            bool known = false;
            for (const std::string& supported : attribute.values)
                known = known || value->find(supported) != std::string::npos;
            if (!known)
                parts.push_back(std::string(attribute.name) + " " + *value
                    + " is not supported (this handset has " + Join(attribute.values) + ")");
        }
        break;
    }
    default:
        break;
    }
    return Join(parts, "; ");
}

// The MIDlets of an installed suite: "0 Hello (hello.Hello), 1 Edges (hello.Edges)".
std::string MidletList(const SuiteRecord& record)
{
    std::vector<std::string> midlets;
    // The numbers printed are the store's own indexes from 0, so a MIDlet whose information cannot
    // be read leaves a gap and does not shift those after it.
    for (int32_t n = 0; n < record.midletCount; ++n) {
        MidletInfo info {};
        if (qzms_getMidletInfo(record.suiteId, n, &info) != 0)
            continue;
        midlets.push_back(std::to_string(n) + " " + info.midletName + " (" + info.className + ")");
    }
    return midlets.empty() ? "none" : Join(midlets);
}

std::string Describe(const SuiteRecord& record)
{
    return std::string(record.name) + " (" + record.vendor + ") " + record.version;
}

// Warnings about what the store accepts but the VM will refuse: a MIDlet class the JAR lacks, a
// class file newer than the VM reads.
void WarnAboutClasses(const Suite& suite, const Archive& archive)
{
    // The attributes are numbered from 1 without gaps, so the first absent one ends the search.
    // The warnings do not change the exit code, as the suite is already installed.
    for (int n = 1; n <= kQzmsMaxMidlets; ++n) {
        const std::string key = "MIDlet-" + std::to_string(n);
        const std::optional<std::string> value = suite.Get(key, archive);
        if (!value)
            break;
        // The class is what follows the last comma: "Hello, /icon.png, hello.Hello" gives
        // "hello.Hello" once its leading blank is taken off, and then the entry
        // "hello/Hello.class".
        const size_t comma = value->rfind(',');
        std::string className = comma == std::string::npos ? *value : value->substr(comma + 1);
        className.erase(0, className.find_first_not_of(" \t"));
        if (className.empty())
            continue;
        std::string entry = className;
        for (char& c : entry)
            if (c == '.')
                c = '/';
        entry += ".class";
        const std::optional<std::string> head = archive.EntryHead(entry, 8);
        if (!head) {
            Say("warning: " + key + " class " + className + " is not in the JAR");
            continue;
        }
        if (head->size() == 8 && head->compare(0, 4, "\xCA\xFE\xBA\xBE") == 0) {
            // Bytes 6 and 7 of a class file hold the major version, high byte first: 0x00 0x3D is
            // 61, which is above 52 and is reported as Java 17 (61 - 44).
            const int major = (static_cast<unsigned char>((*head)[6]) << 8)
                | static_cast<unsigned char>((*head)[7]);
            if (major > 52)
                Say("warning: " + entry + " has class-file version " + std::to_string(major)
                    + " (Java " + std::to_string(major - 44)
                    + "); this VM reads 45-52: compile with javac -source 8 -target 8 "
                      "-bootclasspath build/run/platform/vm/rom/classes");
        }
    }
}

// Collects what the two callbacks report during one installation. It starts as "other failure", so
// steps that end without any report count as a failure, not as a success.
struct Outcome {
    bool refused = false; // by a check step, with its status
    int32_t status = QZMS_OTA_OTHER;
    int32_t suiteId = -1;
};
// Shared by OnCheck, OnInstall, InstallFrom and Install. Nothing resets it, which suits a process
// that installs one suite; a second installation would need a fresh Outcome first.
Outcome g_outcome;

// With kind -1 the step argument carries the status of the refusal. Other kinds change nothing.
int32_t OnCheck(int32_t kind, int32_t step, void*)
{
    if (kind == -1) {
        g_outcome.refused = true;
        g_outcome.status = step;
    }
    return 1;
}

// Just the pair 10 and 10 marks success and brings the suite's id; kind -1 stores its status but
// leaves refused alone, as that flag belongs to the check steps.
int32_t OnInstall(int32_t kind, int32_t step, int32_t suiteId, InstallContext*)
{
    if (kind == -1) {
        g_outcome.status = step;
    } else if (kind == 10 && step == 10) {
        g_outcome.status = QZMS_OTA_SUCCESS;
        g_outcome.suiteId = suiteId;
    }
    return 1;
}

// The source points into the caller's string, so that string has to outlive the calls that use the
// source; do not pass a temporary.
InstallSource Memory(const std::string& bytes)
{
    return InstallSource { kInstallSourceMemory, {}, reinterpret_cast<const uint8_t*>(bytes.data()),
        static_cast<int32_t>(bytes.size()) };
}

// The store of the device, open for the scope.
class Store {
public:
    Store()
    {
        InitGfsPhysicalRoots();
        // The file system comes up first, then the ROM image, then the store. The && keeps
        // qzms_init from running when the image could not be opened.
        qzfs_init();
        m_open = kjava_fs_romExtFile_init(u"\\Program Files\\Mivrel\\QZFS2_Rom.bin") == 0
            && qzms_init(0) == 0;
        if (!m_open) {
            // This is the host path of the image opened above, used just to choose the message: a
            // missing file gets the hint about preparing the device, while a file that exists but
            // fails gets the plain one.
            const std::string overlay
                = platform::win::NamedDeviceRootDir() + "/fs/Program Files/Mivrel/QZFS2_Rom.bin";
            std::error_code ec;
            Say(fs::exists(overlay, ec) ? "the suite store cannot be opened"
                                        : "the suite store cannot be opened: " + overlay
                        + " is missing: run mivrel-device prepare build/run");
        }
    }
    ~Store()
    {
        // Closes in reverse order. qzms_uninit is tied to a complete opening, but qzfs_fin runs in
        // either case because the constructor calls qzfs_init without a condition.
        if (m_open)
            qzms_uninit();
        qzfs_fin();
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    bool Open() const { return m_open; }

private:
    bool m_open = false;
};

// The descriptor is checked before its JAR is read, as the manager checks it before the
// download; the installation then takes the JAR. Statuses of the store's steps; -1 when the JAR
// named by the descriptor cannot be read (said already).
int32_t InstallFrom(Suite& suite, InstallInfo& info, int32_t keepData)
{
    if (suite.descriptor) {
        const std::string address = "file://" + fs::absolute(suite.file).string();
        const InstallSource descriptor = Memory(*suite.descriptor);
        qzms_ota_setup(
            0, &descriptor, address.c_str(), nullptr, keepData, &info, OnCheck, OnInstall, 0);
        qzms_ota_checkDescriptor();
        // On this return the JAR has not been read, so suite.jar is still nullopt and
        // suite.jarPath empty; Explain has to work from the descriptor alone.
        if (g_outcome.refused)
            return g_outcome.status;
        const std::string url = Attribute(*suite.descriptor, "MIDlet-Jar-URL").value_or("");
        // Path and bytes are stored in the suite, not in locals, because Explain later quotes the
        // JAR's name and size and WarnAboutClasses reads its classes.
        suite.jarPath = JarPath(suite.file, url);
        suite.jar = ReadOrSay(
            suite.jarPath, suite.file.filename().string() + " names MIDlet-Jar-URL " + url + ": ");
        if (!suite.jar)
            return -1;
        const InstallSource jarSource = Memory(*suite.jar);
        // The second setup hands over the JAR now that it has been read, with the same info and
        // keepData as the first, so both must stay in step.
        qzms_ota_setup(0, nullptr, nullptr, &jarSource, keepData, &info, OnCheck, OnInstall, 0);
        qzms_ota_installInternal();
        return g_outcome.status;
    }
    const InstallSource none { kInstallSourceNone, {}, nullptr, 0 };
    const InstallSource jarSource = Memory(*suite.jar);
    qzms_ota_setup(0, &none, "", &jarSource, keepData, &info, OnCheck, OnInstall, 0);
    qzms_ota_checkManifest();
    // A refused manifest skips the installation, so the status left by OnCheck is the one
    // returned.
    if (!g_outcome.refused)
        qzms_ota_installInternal();
    return g_outcome.status;
}

int Install(const fs::path& file, bool replaceData)
{
    Suite suite;
    suite.file = file;
    std::optional<std::string> bytes = ReadOrSay(file);
    if (!bytes)
        return 1;
    // A descriptor by its name, whatever its case, unless the content is an archive.
    if (EndsWithNoCase(file.string(), ".jad") && !IsZip(*bytes)) {
        suite.descriptor = std::move(bytes);
    } else {
        // An archive that is merely named .jad ends up here too, and so does a file with any other
        // name; whether it is a usable JAR is left to the store's checks.
        suite.jarPath = file;
        suite.jar = std::move(bytes);
    }
    // The store is opened after the file has been read, so an unreadable file ends the run without
    // touching it. It closes by itself on each return below.
    Store store;
    if (!store.Open())
        return 1;
    // Being static, info outlives the store object; a plain local declared here would be gone
    // before ~Store runs, although qzms_ota_setup was given its address.
    static InstallInfo info {};
    const int32_t status = InstallFrom(suite, info, replaceData ? 0 : 1);
    if (status == -1)
        return 1;
    // A JAR that was never read is passed as an empty string, and the archive code copes with one
    // that does not open: Manifest() and EntryHead() then give nullopt.
    const Archive archive(suite.jar.value_or(std::string()));
    if (status != QZMS_OTA_SUCCESS) {
        const std::string detail = Explain(status, suite, archive);
        Say("refused (" + std::to_string(status) + " " + StatusName(status) + ")"
            + (detail.empty() ? "" : ": " + detail));
        return 1;
    }
    WarnAboutClasses(suite, archive);
    SuiteRecord record {};
    // The suite is installed by now, so a record that cannot be read back shortens the message to
    // the id but still exits with 0.
    if (qzms_getSuiteInfo(g_outcome.suiteId, &record) != 0) {
        std::printf("installed suite %d\n", g_outcome.suiteId);
        return 0;
    }
    if (info.installed) {
        // info describes the suite that was there before, record the one there now, so the notice
        // reads new version first, replaced version second.
        if (info.versionOrder > 0)
            Say(std::string("notice: older version ") + record.version + " replaces "
                + info.installedVersion);
        std::printf("updated suite %d: %s (was %s); its record stores were %s; MIDlets: %s\n",
            record.suiteId, Describe(record).c_str(), info.installedVersion,
            replaceData ? "removed" : "kept (--replace-data removes them)",
            MidletList(record).c_str());
    } else {
        std::printf("installed suite %d: %s; MIDlets: %s\n", record.suiteId,
            Describe(record).c_str(), MidletList(record).c_str());
    }
    return 0;
}

int List()
{
    Store store;
    if (!store.Open())
        return 1;
    const int32_t count = qzms_getSuiteCount(-1);
    // The count is clamped at 0 because a negative one cast to size_t would ask for an enormous
    // vector.
    std::vector<SuiteRecord> records(static_cast<size_t>(std::max(count, 0)));
    if (count > 0 && qzms_getSuiteList(-1, records.data(), 0, count) != 0) {
        Say("the suite list cannot be read");
        return 1;
    }
    if (count <= 0)
        std::printf("no suite is installed\n");
    for (const SuiteRecord& record : records)
        std::printf("%d: %s; MIDlets: %s\n", record.suiteId, Describe(record).c_str(),
            MidletList(record).c_str());
    return 0;
}

int Remove(const std::string& idText)
{
    char* end = nullptr;
    const long id = std::strtol(idText.c_str(), &end, 10);
    // "12x" stops at the x and is refused, as is "abc", where nothing is converted. The empty text
    // needs its own test, since it converts to 0 with *end already 0. A number too large for long
    // comes back as its limit and fails the 0xFFFF test.
    if (idText.empty() || *end != 0 || id < 0 || id > 0xFFFF) {
        std::fputs(kUsageText, stderr);
        return 2;
    }
    Store store;
    if (!store.Open())
        return 1;
    SuiteRecord record {};
    if (qzms_getSuiteInfo(static_cast<int32_t>(id), &record) != 0) {
        Say("no suite " + idText + " is installed (mivrel-install --list shows them)");
        return 1;
    }
    // Both refusals come before the first change, so a suite that has to stay keeps its push
    // registrations as well.
    if (record.romSuite) {
        Say("suite " + idText + " (" + record.name + ") is part of the handset and stays");
        return 1;
    }
    if (record.deletionRefused) {
        Say("suite " + idText + " (" + record.name + ") may not be removed (CTC-Delete-Permit)");
        return 1;
    }
    // Push registrations are looked up by name and vendor, not by id. Both come from the local
    // record, which also still serves the final message once the suite is gone.
    PushRegistry::RemoveSuite(
        platform::win::FromUtf8(record.name), platform::win::FromUtf8(record.vendor));
    if (qzms_deleteSuite(record.suiteId) != 0) {
        Say("removing suite " + idText + " failed");
        return 1;
    }
    std::printf("removed suite %d: %s\n", record.suiteId, Describe(record).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (platform::win::AnswerVersion(argc, argv, "mivrel-install"))
        return 0;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    bool replaceData = false;
    if (!args.empty() && args[0] == "--replace-data") {
        replaceData = true;
        args.erase(args.begin());
    }
    // --replace-data belongs to an install alone: combined with --list or --remove it makes both
    // flags false, and the test below then ends in the usage text.
    const bool list = !replaceData && args.size() == 1 && args[0] == "--list";
    const bool remove = !replaceData && args.size() == 2 && args[0] == "--remove";
    // An install takes exactly one argument. One that starts with a dash is taken for a mistyped
    // option, except a lone "-", which passes as a file name.
    if (!list && !remove && (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-'))) {
        std::fputs(kUsageText, stderr);
        return 2;
    }
    // Checked after the arguments, so the version, the help and usage errors are answered without
    // a device, and before a Store is made, which needs one.
    if (std::optional<std::string> problem = platform::win::DeviceRootProblem()) {
        Say(*problem);
        return 1;
    }
    if (list)
        return List();
    if (remove)
        return Remove(args[1]);
    return Install(args[0], replaceData);
}
