// The installation: descriptor and JAR checked against each other, the protection domain and
// the declared permissions, the suite's record and files, its push connections and, for an
// update, the data of the suite it replaces. Everything is prepared under the store's lock and
// written at the end, per-suite files first and the index record last; a failure at any point,
// a failed write of the commit included, leaves the files, the index and the push registrations
// as they were.
#include "qzc/src/qzms_ota.h"

#include "qzc/src/PushRegistry.h"
#include "qzc/src/SuiteSignature.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_ota_state.h"
#include "qzc/src/qzms_pcs.h"
#include "qzc/src/qzms_push.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

using namespace qzms_ota_detail;

namespace {

// The length of the buffers handed to the path helpers, none of which is told a size here: a
// smaller value must still hold the longest path they build.
constexpr size_t kPathBytes = 256;
// The largest icon kept: a handset's icons are a few kilobytes.
constexpr int32_t kMaxIconBytes = 65536;

// Gives an empty string when the helper reports a failure. Commit refuses to go on with an empty
// path, and BuildRecord passes over it.
std::string PathOf(int32_t suiteId, int32_t type)
{
    char path[kPathBytes];
    if (qzms_util_getPath(suiteId, type, path) != 0)
        return {};
    return path;
}

// A failed stat counts as absence, whatever the reason for the failure.
bool Exists(const std::string& uri)
{
    QzfsStat stat {};
    return qzfs_stat(uri.c_str(), &stat) == 0;
}

// A whole file into memory; nullopt when it is absent or cannot be read.
std::optional<std::vector<uint8_t>> ReadWhole(const std::string& uri)
{
    // The upper bound on the size is there because qzfs_read takes its length as an int32_t.
    QzfsStat stat {};
    if (qzfs_stat(uri.c_str(), &stat) != 0 || stat.size > 0x7FFFFFFF)
        return std::nullopt;
    const QzfsOpenMode mode { 1, 0x40 };
    const int32_t d = qzfs_open(uri.c_str(), &mode);
    if (d < 0)
        return std::nullopt;
    // An empty file skips the loop and comes back as an empty vector, not as nullopt. A read that
    // returns zero or less ends the loop early, and the count compared after the close turns that
    // into nullopt.
    std::vector<uint8_t> bytes(stat.size);
    size_t got = 0;
    for (int32_t n; got < bytes.size()
         && (n = qzfs_read(d, bytes.data() + got, static_cast<int32_t>(bytes.size() - got))) > 0;)
        got += static_cast<size_t>(n);
    qzfs_close(d);
    if (got != bytes.size())
        return std::nullopt;
    return bytes;
}

// Writes in pieces of at most 65536 bytes: 150000 bytes go out as 65536, 65536 and 18928. A short
// write or a failed close removes the file, so a caller that gets false finds no half-written one;
// a size of zero leaves an empty file.
bool WriteWhole(const std::string& uri, const uint8_t* bytes, size_t size)
{
    const QzfsOpenMode mode { 2, 0x10 };
    const int32_t d = qzfs_open(uri.c_str(), &mode);
    if (d < 0)
        return false;
    bool ok = true;
    for (size_t done = 0; ok && done < size;) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(size - done, 65536));
        ok = qzfs_write(d, bytes + done, n) == n;
        done += static_cast<size_t>(n);
    }
    // The close stands first in the expression so that it runs even after a failed write; the
    // other way round, the short circuit would leave the file open.
    ok = qzfs_close(d) == 0 && ok;
    if (!ok)
        qzfs_remove(uri.c_str());
    return ok;
}

// Carries the status that Run returns. It does not derive from std::exception, so it needs a catch
// clause of its own; the one for std::exception would let it pass.
struct Failure {
    int32_t status;
};

[[noreturn]] void Throw(int32_t status) { throw Failure { status }; }

// The journal of a commit: "QZJ1", the suite id, the new record, then per file its path
// (64 bytes) and whether it stood before (1 byte). Once every new file is in place, and before
// the index is written, the first four bytes become "QZJ2": only from then on may a start
// finish the commit; before, it takes the commit back.
constexpr const char* kJournalFile = "gfs://java/install.jnl";
// The value is copied from memory as it is, so on a little-endian machine the file begins with the
// bytes 51 5A 4A 31, which read "QZJ1".
constexpr uint32_t kJournalMagic = 0x314A5A51; // "QZJ1"
constexpr uint32_t kJournalInPlace = 0x324A5A51; // "QZJ2"
// At most 63 characters are copied into a path field, and the buffer starts zeroed, so the last
// byte of the field remains a terminator.
constexpr size_t kJournalPathBytes = 64;
// Four bytes of magic, four of id, then the record as it lies in memory. A change to the layout of
// SuiteRecord therefore changes the journal format too.
constexpr size_t kJournalHead = 8 + sizeof(SuiteRecord);

// Must run before the first file is moved aside, since the byte after each path records whether
// that file stands now. With four paths the entries take 4 * 65 = 260 bytes after the head.
bool WriteJournal(int32_t id, const SuiteRecord& record, const std::vector<std::string>& paths)
{
    std::vector<uint8_t> bytes(kJournalHead + paths.size() * (kJournalPathBytes + 1));
    std::memcpy(bytes.data(), &kJournalMagic, 4);
    std::memcpy(bytes.data() + 4, &id, 4);
    std::memcpy(bytes.data() + 8, &record, sizeof record);
    for (size_t i = 0; i < paths.size(); ++i) {
        uint8_t* entry = bytes.data() + kJournalHead + i * (kJournalPathBytes + 1);
        std::memcpy(entry, paths[i].data(), std::min(paths[i].size(), kJournalPathBytes - 1));
        entry[kJournalPathBytes] = Exists(paths[i]) ? 1 : 0;
    }
    return WriteWhole(kJournalFile, bytes.data(), bytes.size());
}

// One write of four bytes in place: the journal is never seen cut short by it.
bool MarkJournalInPlace()
{
    // Opened with the flag 0x40 that ReadWhole uses, not the 0x10 of WriteWhole: the id, the
    // record and the paths behind the first four bytes have to stay, because qzms_ota_recover
    // reads them after the mark.
    const QzfsOpenMode mode { 2, 0x40 };
    const int32_t d = qzfs_open(kJournalFile, &mode);
    if (d < 0)
        return false;
    const bool ok = qzfs_write(d, &kJournalInPlace, 4) == 4;
    return qzfs_close(d) == 0 && ok;
}

// The files a commit of suite `id` may name: its descriptor, data, JAR and settings files.
std::set<std::string> FilesOfSuite(int32_t id)
{
    // Built on the fixed root under which new files are placed. Recovery uses the set as the list
    // of names it may touch, and the clean-up derives the ".old" names from it.
    std::set<std::string> files;
    for (int32_t type : { 3, 4, 5, 6 }) {
        char path[kPathBytes];
        qzms_util_buildPath("gfs://java/", id, type, path);
        files.insert(path);
    }
    return files;
}

// Puts back the files a commit moved aside and takes away the new ones that had no old one.
void RestoreAside(const std::vector<std::string>& paths, const std::vector<bool>& existed)
{
    // Three cases arise for a path. With an ".old" file the old version returns; without one, a
    // path that did not exist before loses its new file; without one, a path that did exist was
    // not moved yet or is already back, and stays. Running this a second time after an
    // interruption therefore does no harm to files already restored.
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string aside = paths[i] + ".old";
        if (Exists(aside)) {
            qzfs_remove(paths[i].c_str());
            qzfs_rename(aside.c_str(), paths[i].c_str());
        } else if (!existed[i]) {
            qzfs_remove(paths[i].c_str());
        }
    }
    // The journal goes last: if the restoring is cut off, the next start still finds the journal
    // and can repeat it.
    qzfs_remove(kJournalFile);
}

struct PushConnection {
    std::string scheme;
    int32_t port;
};

// Takes one connection of this installation out of the push table and the registry again.
void WithdrawConnection(const PushConnection& c)
{
    qzms_push_removeConnection(c.scheme.c_str(), static_cast<uint32_t>(c.port));
    const std::string protocol = c.scheme.substr(0, c.scheme.find("://:"));
    PushRegistry::Unregister(
        Utf8StringToWString(protocol), Utf8StringToWString(std::to_string(c.port)));
}

// The registry's connections and alarms of a suite, kept while an update may still fail.
struct RegistrySnapshot {
    std::vector<PushConnectionEntry> connections;
    std::vector<PushAlarmEntry> alarms;
};

// Registry entries are matched by suite name and vendor, not by suite id. An update must therefore
// pass the names of the old record, and must call this before the old connections are removed.
RegistrySnapshot SaveRegistry(const char* name, const char* vendor)
{
    RegistrySnapshot snapshot;
    const std::u16string suite = Utf8StringToWString(name);
    const std::u16string maker = Utf8StringToWString(vendor);
    std::vector<PushConnectionEntry> connections;
    PushRegistry::EnumerateConnections(connections);
    for (auto& c : connections) {
        if (c.suite == suite && c.vendor == maker)
            snapshot.connections.push_back(std::move(c));
    }
    std::vector<PushAlarmEntry> alarms;
    PushRegistry::EnumerateAlarms(alarms);
    for (auto& a : alarms) {
        if (a.suite == suite && a.vendor == maker)
            snapshot.alarms.push_back(std::move(a));
    }
    return snapshot;
}

// The previous alarm time that SetAlarm hands back is of no use here. The earliest alarm is
// scheduled once, after the last one is set, and not at all when the snapshot had none.
void RestoreRegistry(const RegistrySnapshot& snapshot)
{
    for (const auto& c : snapshot.connections)
        PushRegistry::Register(c.protocol, c.port, c.filter, c.suite, c.vendor, c.midletClass);
    for (const auto& a : snapshot.alarms) {
        int64_t previous = 0;
        PushRegistry::SetAlarm(a.suite, a.vendor, a.midletClass, a.timeMs, previous);
    }
    if (!snapshot.alarms.empty())
        PushRegistry::ScheduleEarliestAlarm();
}

// Checks every "MIDlet-Push-<n>" first, then registers them; what this call registered is
// withdrawn again when a later entry fails, so no connection names a suite that is not there.
int32_t RegisterPushEntries(OamsEnv env, OamsDescriptor descriptor, int32_t suiteId,
    int32_t midletCount, const MidletInfo* midlets, const char* suiteName,
    std::vector<PushConnection>& registered)
{
    // An entry that passed the checks and waits for the second loop. The midlet index stays -1
    // until a class name matches, which is how a missing class is noticed.
    struct Entry {
        std::string scheme;
        int32_t port;
        int32_t midlet;
        std::string className;
        std::string filter;
    };
    std::vector<Entry> entries;
    // Numbering starts at 1 and the first missing key ends it: with entries 1 and 3 but no 2,
    // entry 3 is not looked at.
    for (int32_t n = 1;; ++n) {
        const auto value = Value(env, descriptor, ("MIDlet-Push-" + std::to_string(n)).c_str());
        if (!value)
            break;
        // The fields are connection, class name and sender filter. A missing item leaves its
        // string empty, and the checks below refuse an empty value in each of the three.
        std::string fields[3];
        for (int32_t k = 0; k < 3; ++k) {
            int32_t length = 0;
            int32_t error = 0;
            const char* item = OamsListGetItem(
                value->data(), static_cast<int32_t>(value->size()), k, &length, &error);
            if (item && error == 0)
                fields[k].assign(item, static_cast<size_t>(std::max(length, 0)));
        }
        // A mark at 59 at most keeps the scheme, with its four characters "://:", within 63
        // characters.
        const size_t mark = fields[0].find("://:");
        if (mark == std::string::npos || mark > 59 || fields[2].size() > 255)
            return QZMS_OTA_PUSH;
        // Digits alone and no more than five of them, so std::stoi can neither throw nor overflow:
        // the largest value it sees is 99999, and the next check refuses what lies above 65535.
        const std::string digits = fields[0].substr(mark + 4);
        if (digits.empty() || digits.size() > 5
            || digits.find_first_not_of("0123456789") != std::string::npos)
            return QZMS_OTA_PUSH;
        const int32_t port = std::stoi(digits);
        if (port > 65535)
            return QZMS_OTA_PUSH;
        Entry entry { fields[0].substr(0, mark + 4), port, -1, fields[1], fields[2] };
        // Asks about the state before this call registers anything. An update has to take out the
        // suite's old connections first, as RegisterPush does, or its own ports could be reported
        // as taken.
        if (kjava_push_isAvailable(entry.scheme.c_str(), port) != 1)
            return QZMS_OTA_PUSH;
        // The sender filter as the run-time registration takes it: one no sender matches would
        // hold the port for nothing.
        if (entry.filter.empty() || !IsValidSmsFilter(Utf8StringToWString(entry.filter)))
            return QZMS_OTA_PUSH;
        // The class has to be that of a MIDlet in this suite, compared exactly; the first match
        // gives the index that is stored in the push table.
        for (int32_t i = 0; i < midletCount && entry.midlet < 0; ++i) {
            if (entry.className == midlets[i].className)
                entry.midlet = i;
        }
        if (entry.midlet < 0)
            return QZMS_OTA_PUSH;
        entries.push_back(std::move(entry));
    }
    const std::string vendor = Value(env, descriptor, "MIDlet-Vendor").value_or("");
    // Clearing the list matters as much as the withdrawing: Rollback walks the same list, and
    // would otherwise withdraw these connections a second time.
    auto withdraw = [&]() {
        for (const PushConnection& c : registered)
            WithdrawConnection(c);
        registered.clear();
    };
    // Each connection goes into the push table first and into the registry second. When the second
    // step fails, its table entry is removed by hand, because the connection enters the list only
    // after both steps succeeded.
    for (const Entry& e : entries) {
        if (qzms_push_add(suiteId, e.midlet, e.scheme.c_str(), static_cast<uint32_t>(e.port),
                e.filter.c_str())
            != 0) {
            withdraw();
            return QZMS_OTA_PUSH;
        }
        if (kjava_push_startConn(suiteId, e.midlet, e.scheme.c_str(), e.port, e.filter.c_str(),
                e.className.c_str(), suiteName, vendor.c_str())
            != 1) {
            qzms_push_removeConnection(e.scheme.c_str(), static_cast<uint32_t>(e.port));
            withdraw();
            return QZMS_OTA_PUSH;
        }
        registered.push_back({ e.scheme, e.port });
    }
    return QZMS_OTA_SUCCESS;
}

// One installation from start to end: construct it, call Run once, and let it go out of scope. Run
// brings back the persistent state on failure, while the destructor clears temporary files and
// open work after either result. The step methods share the members below and depend on the order
// in which Run calls them.
class Installation {
public:
    explicit Installation(OtaState& s)
        : m_s(s)
    {
    }
    ~Installation();
    int32_t Run();
    int32_t SuiteId() const { return m_id; }

private:
    // A callback that returns 0 stops the installation: the exception leaves the current step, and
    // Run rolls back. Without a callback there is nothing to cancel it.
    void Progress(int32_t step, int32_t failure = QZMS_OTA_CANCELLED)
    {
        if (m_s.context.callback && m_s.context.callback(10, step, -1, &m_s.context) == 0)
            Throw(failure);
    }
    // Reads the descriptor in force, so it has no meaning before OpenSources has set m_descriptor.
    std::optional<std::string> Get(const char* key) const
    {
        return Value(m_session.Env(), m_descriptor, key);
    }
    void OpenSources();
    void ChooseDomain();
    void BuildRecord();
    void WriteDescriptorFile();
    void WriteDataFile();
    void CheckPermissions();
    void PrepareSettings();
    void CopyJar();
    void RegisterPush();
    void Commit();
    void Rollback();
    const uint8_t* JadBytes();
    const uint8_t* JarBytes();

    OtaState& m_s;
    // Declared ahead of the session and the buffers. Members are destroyed in reverse order, so
    // the lock is still held while the destructor body runs and while the session ends.
    QzmsStoreLock m_lock;
    OamsSession m_session;
    OamsDescriptor m_jad = nullptr;
    OamsDescriptor m_manifest = nullptr;
    // The manifest itself when there is no JAD, otherwise the merge of the two that the session
    // adopted.
    OamsDescriptor m_descriptor = nullptr; // in force
    OamsJar m_jar = nullptr;
    int32_t m_jadSize = 0;
    int32_t m_jarSize = 0;
    std::vector<uint8_t> m_jadBytes;
    std::vector<uint8_t> m_jarBytes;

    SuiteRecord m_record {};
    int32_t m_domainId = 0;
    // Stays -1 until BuildRecord has found or added the suite; the destructor uses that to tell
    // whether a temporary data file can exist.
    int32_t m_id = -1;
    bool m_update = false;
    SuiteRecord m_old {};
    std::string m_oldDeleteNotify;
    std::string m_oldJarLocation;
    // One mark for each permission of the domain, in the domain's order: 0 not declared, 1
    // required, 2 optional.
    std::vector<uint8_t> m_marks;
    // False when an update keeps the settings it has; Commit then leaves the settings file out of
    // the journal and does not close it with a commit.
    bool m_writeSettings = true;
    // True from the creation of the data file until Commit takes it over; while it is set, the
    // destructor abandons that file.
    bool m_rawCreated = false;
    // Not empty as long as the destructor has to deal with a temporary JAR. Commit clears it once
    // the JAR has its final name.
    std::string m_tempJar;
    bool m_movedSource = false;
    bool m_succeeded = false;
    std::string m_jarLocation;
    std::vector<QzmsPushEntry> m_oldPush;
    RegistrySnapshot m_oldRegistry;
    std::optional<std::vector<uint8_t>> m_pushFile;
    // Tells a push table that was not there from one that has not been read yet, since m_pushFile
    // is empty in both cases.
    bool m_pushFileSaved = false;
    // Set once the old connections are out, so that a failure before that point does not add them
    // a second time.
    bool m_oldPushWithdrawn = false;
    std::vector<PushConnection> m_registered;
};

// Runs after success too, where the JAR name is already cleared and the data file already
// committed, so that mainly the domain is left to unload.
Installation::~Installation()
{
    // A source file moved in goes back where it was.
    if (!m_tempJar.empty() && m_movedSource)
        qzfs_rename(m_tempJar.c_str(), (std::string("gfs://java/") + m_s.jar.name).c_str());
    else if (!m_tempJar.empty())
        qzfs_remove(m_tempJar.c_str());
    if (m_rawCreated)
        qzms_raw_commit(0);
    if (!m_succeeded && m_id >= 0) {
        char temp[kPathBytes];
        qzms_util_tempPath(m_id, 5, temp);
        qzfs_remove(temp);
    }
    qzms_pcs_unloadDomain();
}

// Usable only after OpenSources, which measures m_jadSize. A file is read once and kept, so the
// pointer stays the same between calls; a length other than the measured one means the file
// changed in between and ends the installation.
const uint8_t* Installation::JadBytes()
{
    if (m_s.jad.kind == kInstallSourceMemory)
        return m_s.jad.data;
    if (m_jadBytes.empty()) {
        auto bytes = ReadWhole(std::string("gfs://java/") + m_s.jad.name);
        if (!bytes || bytes->size() != static_cast<size_t>(m_jadSize))
            Throw(QZMS_OTA_OTHER);
        m_jadBytes = std::move(*bytes);
    }
    return m_jadBytes.data();
}

const uint8_t* Installation::JarBytes()
{
    // Both kinds that hold the JAR in memory are served from there, including the one that also
    // has a file; only a plain file is read in.
    if (m_s.jar.kind != kInstallSourceFile)
        return m_s.jar.data;
    if (m_jarBytes.empty()) {
        auto bytes = ReadWhole(std::string("gfs://java/") + m_s.jar.name);
        if (!bytes || bytes->size() != static_cast<size_t>(m_jarSize))
            Throw(QZMS_OTA_OTHER);
        m_jarBytes = std::move(*bytes);
    }
    return m_jarBytes.data();
}

// Opens and checks the sources from the outside in: JAD, JAR, manifest, then the pair. A bad JAD
// is thus reported with its own status before the archive is opened. Without a JAD its size is 0
// and the manifest has to carry everything.
void Installation::OpenSources()
{
    const bool hasJad = m_s.jad.kind != kInstallSourceNone;
    m_jadSize = hasJad ? qzms_ota_sourceSize(&m_s.jad) : 0;
    m_jarSize = qzms_ota_sourceSize(&m_s.jar);
    if ((hasJad && m_jadSize < 1) || m_jarSize < 1)
        Throw(QZMS_OTA_OTHER);
    Progress(0);
    if (!m_session.Start(WorkAreaBytes(m_jadSize, 8, 16384)))
        Throw(QZMS_OTA_OTHER);
    Progress(1);
    int32_t error = 0;
    if (hasJad && !(m_jad = m_session.OpenJad(&error)))
        Throw(QZMS_OTA_OTHER);
    if (m_jad) {
        if (const int32_t status = qzms_ota_jadStatus(OamsJadValidate(m_session.Env(), m_jad));
            status != QZMS_OTA_SUCCESS)
            Throw(status);
    }
    if (!(m_jar = m_session.OpenJar(&error)))
        Throw(QZMS_OTA_INVALID_JAR);
    Progress(2);
    if (!(m_manifest = m_session.OpenManifest(&error)))
        Throw(QZMS_OTA_INVALID_JAR);
    OamsEnv env = m_session.Env();
    if (const int32_t status = qzms_ota_jarStatus(OamsManifestValidate(env, m_manifest));
        status != QZMS_OTA_SUCCESS)
        Throw(status);
    Progress(3);
    if (m_jad) {
        // A signed suite is to earn a trusted domain: its unsigned descriptor may not change
        // what the signed manifest says.
        const bool signedSuite = Value(env, m_jad, "MIDlet-Jar-RSA-SHA1").has_value()
            && static_cast<int32_t>(GetSettingDword(u"DefaultDomainID")) <= 0;
        // The last argument is 1 for a trusted caller or a signed suite. A signature counts here
        // only while no positive DefaultDomainID is set, because ChooseDomain does not look at
        // signatures otherwise.
        const int32_t status = qzms_ota_jarStatus(OamsDescriptorCheckPair(
            env, m_jad, m_manifest, m_s.context.trusted == 1 || signedSuite ? 1 : 0));
        if (status != QZMS_OTA_SUCCESS)
            Throw(status);
    }
    Progress(4);
    m_descriptor = m_manifest;
    if (m_jad
        && !(m_descriptor = m_session.Adopt(OamsDescriptorMerge(env, m_jad, m_manifest, &error))))
        Throw(QZMS_OTA_INVALID_JAR);
}

// Tries three sources in turn: a configured domain wins outright, a suite without a signature gets
// domain 0, and a signed one gets the domain that the integrity check reports.
void Installation::ChooseDomain()
{
    const DWORD configured = GetSettingDword(u"DefaultDomainID");
    // The comparison is signed, so a setting such as 0xFFFFFFFF reads as -1 and counts as not
    // configured.
    if (static_cast<int32_t>(configured) > 0) {
        TraceA(kTraceWarn, "qzms_ota_installInternal", 0, 1, 0,
            "DefaultDomainID=%d given to the suite without a signature check\n",
            static_cast<int>(configured));
        m_domainId = static_cast<int32_t>(configured);
        return;
    }
    if (!Get("MIDlet-Jar-RSA-SHA1")) {
        m_domainId = 0;
        return;
    }
    // The check works on the bytes of the JAD, so a signature attribute found in a manifest alone
    // cannot be checked, and the installation is refused.
    if (!m_jad)
        Throw(QZMS_OTA_OTHER);
    int32_t status = QZMS_OTA_OTHER;
    if (qzms_ota_checkIntegrity(JadBytes(), m_jadSize, JarBytes(), m_jarSize, &m_domainId, &status)
        != 0)
        Throw(status);
}

// Fills the record, then decides between update and new suite. The index is changed here but
// written out only by the lock's commit at the end; until then Rollback can drop the change and
// reload.
void Installation::BuildRecord()
{
    const std::string fullName = Get("MIDlet-Name").value_or("");
    const std::string fullVendor = Get("MIDlet-Vendor").value_or("");
    // Taken from the full names, before they are fitted to the record: two long names that look
    // alike once stored can still be told apart.
    const uint64_t digest = qzms_idx_nameDigest(fullName.c_str(), fullVendor.c_str());
    const std::string name = StoredText(fullName, 63);
    const std::string vendor = StoredText(fullVendor, 63);
    const std::string version = StoredText(Get("MIDlet-Version").value_or(""), 15);
    // Each copy leaves the last byte of its field alone; the terminator there comes from m_record
    // being zeroed at construction.
    std::strncpy(m_record.name, name.c_str(), sizeof m_record.name - 1);
    std::strncpy(m_record.vendor, vendor.c_str(), sizeof m_record.vendor - 1);
    std::strncpy(m_record.version, version.c_str(), sizeof m_record.version - 1);
    std::strcpy(m_record.storageRoot, "gfs://java/");
    m_record.domainId = m_domainId;
    m_record.jarSize = m_jarSize;
    m_record.category = m_s.context.category;
    int32_t count = 0;
    // Counts up to the first gap in the numbering and no further than the record allows; later
    // entries are not installed.
    while (count < kQzmsMaxMidlets && Get(("MIDlet-" + std::to_string(count + 1)).c_str()))
        ++count;
    m_record.midletCount = count;
    const auto permit = Get("CTC-Delete-Permit");
    std::string lower = permit.value_or("");
    // Case does not matter: "False" and "FALSE" refuse deletion as "false" does. A missing
    // attribute or another value permits it.
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    m_record.deletionRefused = permit && lower == "false" ? 1 : 0;

    // Looked up before the record changes, so no dirty page is written back by the scan.
    const int32_t existing = qzms_idx_findSuiteByDigest(m_record.name, m_record.vendor, digest);
    if (existing >= 0) {
        if (qzms_idx_getSuite(existing, &m_old) != 0)
            Throw(qzms_getLastError());
        m_update = true;
        m_id = existing;
        // An update of a suite from ROM remains undeletable, whatever the new descriptor says.
        if (m_old.romSuite)
            m_record.deletionRefused = 1;
        // Read now, while the old descriptor is still in place; Commit sends it once the old files
        // have been moved aside.
        QzmsAttribute notify {};
        if (qzms_getAttributeByIndex(existing, 39, &notify) == 0)
            m_oldDeleteNotify = notify.value;
        m_oldJarLocation = PathOf(existing, 4);
        if (qzms_idx_updateSuite(&m_record, m_id) != 0)
            Throw(QZMS_OTA_OTHER);
    } else {
        // A new suite has no data to keep, so the caller's wish is overruled for the steps that
        // look at it later.
        m_s.context.keepData = 0;
        if (qzms_idx_addSuite(&m_record, &m_id) != 0 || qzms_idx_setNameDigest(m_id, digest) != 0)
            Throw(QZMS_OTA_OTHER);
        // Files under the new id are what an interrupted installation or removal left: the new
        // suite starts without them.
        for (int32_t type : { 3, 4, 5, 6, 7, 8, 9 }) {
            const std::string path = PathOf(m_id, type);
            if (!path.empty())
                qzfs_remove(path.c_str());
        }
    }
}

// Fills the descriptor file opened for this suite; nothing of it takes its final place before
// Commit closes it with 1. A suite that is not an update starts from a zeroed block rather than
// from what the open returned.
void Installation::WriteDescriptorFile()
{
    Progress(5);
    if (qzms_jdx_open(m_id) != 0)
        Throw(QZMS_OTA_OTHER);
    SuiteDescriptorInfo info {};
    qzms_jdx_getSuiteInfo(&info);
    if (!m_update)
        info = {};
    m_jarLocation = "gfs://java/" + std::to_string(m_id) + ".jar";
    std::memset(info.jarLocation, 0, sizeof info.jarLocation);
    std::memcpy(info.jarLocation, m_jarLocation.data(), m_jarLocation.size());
    std::memset(info.descriptorUrl, 0, sizeof info.descriptorUrl);
    std::strncpy(info.descriptorUrl, m_s.address.c_str(), sizeof info.descriptorUrl - 1);
    std::memcpy(info.reserved, "Unkn", sizeof info.reserved); // "Unknown", cut to its field
    // An update keeps the destination network its suite was given.
    SetKeepDestinationOnUpdate(m_update);
    if (!m_update)
        std::memset(info.destinationNetwork, 0, sizeof info.destinationNetwork);
    info.jadSize = static_cast<uint32_t>(m_jadSize);
    info.jarSize = static_cast<uint32_t>(m_jarSize);
    info.midletCount = static_cast<uint32_t>(m_record.midletCount);
    int32_t version[3] = {};
    OamsDescriptorGetVersion(m_session.Env(), m_descriptor, &version[0], &version[1], &version[2]);
    info.versionMajor = static_cast<uint32_t>(version[0]);
    info.versionMinor = static_cast<uint32_t>(version[1]);
    info.versionMicro = static_cast<uint32_t>(version[2]);
    // The declared size must parse as a number and equal the real one. Without a JAD there is no
    // such declaration to compare, and the check falls away.
    if (m_jad) {
        const auto declared = Value(m_session.Env(), m_jad, "MIDlet-Jar-Size").value_or("");
        int32_t error = 0;
        const int32_t size
            = OamsParseInt(declared.data(), static_cast<int32_t>(declared.size()), &error);
        if (error != 0 || size != m_jarSize)
            Throw(QZMS_OTA_JAR_SIZE);
    }
    qzms_jdx_setSuiteInfo(&info);
    for (int32_t n = 1; n <= m_record.midletCount; ++n) {
        const std::string value = Get(("MIDlet-" + std::to_string(n)).c_str()).value_or("");
        if (value.empty())
            Throw(QZMS_OTA_INVALID_JAR);
        MidletInfo entry {};
        char* fields[3] = { entry.midletName, entry.iconPath, entry.className };
        // The sizes of name, icon path and class name. Copies stop one byte short, at 63, 63 and
        // 255 characters, and the zeroed entry supplies the terminator.
        const size_t sizes[3] = { 64, 64, 256 };
        for (int32_t k = 0; k < 3; ++k) {
            int32_t length = 0;
            int32_t error = 0;
            const char* item = OamsListGetItem(
                value.data(), static_cast<int32_t>(value.size()), k, &length, &error);
            if (item && error == 0)
                std::memcpy(fields[k], item, std::min<size_t>(length, sizes[k] - 1));
        }
        // Attributes count from 1, the stored entries from 0: "MIDlet-1" becomes entry 0.
        qzms_jdx_setMidletInfo(n - 1, &entry);
    }
}

// Item 0 is the manifest, item 1 the JAD, item 2 the suite's icon, and the MIDlets' icons follow
// from 3. The later code tests these positions, so the order is fixed. Items with no content are
// still written, with length 0, which keeps the positions valid for a suite without a JAD or an
// icon.
void Installation::WriteDataFile()
{
    Progress(6);
    OamsEnv env = m_session.Env();
    struct Item {
        std::string name;
        std::string entry; // in the JAR
    };
    std::vector<Item> items
        = { { "META-INF/MANIFEST.MF", "META-INF/MANIFEST.MF" }, { "__JAD__", "" } };
    const std::string icon = Get("MIDlet-Icon").value_or("");
    // JAR entries have no leading slash: "/icons/a.png" is looked up as "icons/a.png", while the
    // item keeps the name as the descriptor wrote it.
    auto entryOf
        = [](const std::string& path) { return path.starts_with('/') ? path.substr(1) : path; };
    items.push_back({ icon, icon.empty() ? std::string() : entryOf(icon) });
    std::set<std::string> seen;
    for (int32_t n = 0; n < m_record.midletCount; ++n) {
        MidletInfo entry {};
        qzms_jdx_getMidletInfo(n, &entry);
        const std::string path = entry.iconPath;
        // A path shared by several MIDlets is stored once among their icons. Once the item limit
        // is reached, further icons are left out without failing the installation.
        if (!path.empty() && seen.insert(path).second && items.size() < kQzmsMaxRawItems)
            items.push_back({ path, entryOf(path) });
    }
    // The sizes first, bounded: an archive's declared size is not trusted with memory. The
    // manifest was read whole within the descriptor library's work area; an icon larger than a
    // handset shows is stored empty, as a missing one.
    const int32_t manifestBound = WorkAreaBytes(m_jadSize, 8, 16384);
    std::vector<uint32_t> lengths(items.size(), 0);
    for (size_t k = 0; k < items.size(); ++k) {
        // The JAD does not come from the archive, so its length is the measured one.
        if (k == 1) {
            lengths[1] = m_jad ? static_cast<uint32_t>(m_jadSize) : 0;
            continue;
        }
        const std::string& entry = items[k].entry;
        if (entry.empty())
            continue;
        const int32_t size
            = OamsJarGetEntrySize(env, m_jar, entry.data(), static_cast<int32_t>(entry.size()));
        if (size <= 0)
            continue;
        if (k == 0 && size > manifestBound)
            Throw(QZMS_OTA_INVALID_JAR);
        if (k >= 2 && size > kMaxIconBytes) {
            TraceA(kTraceWarn, "qzms_ota_installInternal", 0, 1, 0,
                "the icon %s of %d bytes is not kept\n", items[k].name.c_str(),
                static_cast<int>(size));
            continue;
        }
        lengths[k] = static_cast<uint32_t>(size);
    }
    // The data file is created with all lengths known in advance, which is why sizes and contents
    // are gathered in two passes.
    if (qzms_raw_create(m_id, static_cast<int32_t>(items.size()), lengths.data()) != 0)
        Throw(QZMS_OTA_OTHER);
    m_rawCreated = true;
    // Then one item at a time.
    for (size_t k = 0; k < items.size(); ++k) {
        std::vector<uint8_t> bytes;
        const auto size = static_cast<int32_t>(lengths[k]);
        if (k == 1 && size > 0) {
            // Both calls give the same pointer, since JadBytes keeps what it read; the pair is a
            // valid range.
            bytes.assign(JadBytes(), JadBytes() + size);
        } else if (size > 0) {
            bytes.resize(static_cast<size_t>(size));
            const std::string& entry = items[k].entry;
            // Anything but the announced length is a failure. A bad manifest is blamed on the JAR,
            // a bad icon is reported as a general error.
            if (OamsJarReadEntry(env, m_jar, entry.data(), static_cast<int32_t>(entry.size()),
                    bytes.data(), size)
                != size)
                Throw(k == 0 ? QZMS_OTA_INVALID_JAR : QZMS_OTA_OTHER);
        }
        if (qzms_raw_writeItem(
                static_cast<int32_t>(k), items[k].name.c_str(), bytes.data(), nullptr, 0)
            != 0)
            Throw(QZMS_OTA_OTHER);
    }
}

void Installation::CheckPermissions()
{
    Progress(7);
    if (qzms_pcs_loadDomain(m_domainId, 2) != 0)
        Throw(QZMS_OTA_OTHER);
    const int32_t count = qzms_pcs_getDomainPermissionCount();
    // The upper bound protects PrepareSettings, which indexes an array of kQzmsMaxStates entries
    // with the same count.
    if (count <= 0 || count > kQzmsMaxStates)
        Throw(QZMS_OTA_OTHER);
    m_marks.assign(static_cast<size_t>(count), 0);
    // Returns 1 with index and info filled, 0 when the domain does not know the name, and -1 when
    // the domain's data cannot be read. Callers must keep 0 and -1 apart, as an unknown optional
    // permission is no error.
    auto find = [&](const std::string& name, int32_t* index, QzmsPermissionInfo* info) {
        for (int32_t i = 0; i < count; ++i) {
            const char* text = nullptr;
            int32_t length = 0;
            if (qzms_pcs_getPermissionInfo(i, info, 1 | 2 | 4 | 8) != 0
                || qzms_pcs_getResourceString(info->nameTextId, &text, &length) != 0)
                return -1;
            if (name == std::string(text, static_cast<size_t>(std::max(length, 0)))) {
                *index = i;
                return 1;
            }
        }
        return 0;
    };
    // Splits a permission list into names and drops empty or unreadable items; a missing attribute
    // is read as an empty string.
    auto names = [&](const char* key) {
        std::vector<std::string> list;
        const std::string value = Get(key).value_or("");
        const int32_t n = OamsListGetCount(value.data(), static_cast<int32_t>(value.size()));
        for (int32_t k = 0; k < n; ++k) {
            int32_t length = 0;
            int32_t error = 0;
            const char* item = OamsListGetItem(
                value.data(), static_cast<int32_t>(value.size()), k, &length, &error);
            if (item && error == 0 && length > 0)
                list.emplace_back(item, static_cast<size_t>(length));
        }
        return list;
    };
    const auto required = names("MIDlet-Permissions");
    for (size_t k = 0; k < required.size(); ++k) {
        const char* name = required[k].c_str();
        TraceA(kTraceNone, nullptr, 0, 1, 0, "RequiredPerm[%d] = %s\n", static_cast<int>(k), name);
        int32_t index = -1;
        QzmsPermissionInfo info {};
        const int32_t found = find(required[k], &index, &info);
        if (found < 0) {
            TraceA(kTraceNone, nullptr, 0, 1, 0, "RequiredPerm[%d] = %s is not found\n",
                static_cast<int>(k), name);
            Throw(QZMS_OTA_OTHER);
        }
        if (found == 0) {
            TraceA(kTraceNone, "qzms_ota_installInternal", 0, 1, 0,
                "Required Permission %s doesn't exist", name);
            Throw(QZMS_OTA_PERMISSION);
        }
        TraceA(kTraceNone, "qzms_ota_installInternal", 0, 1, 0,
            "perm.InteractiveModes=%04X, DefaultPerm=%04X ", info.interactionModes,
            info.defaultState);
        // Bit 8 stands for denial here. Modes of exactly 8 refuse the suite, as do modes of 0 with
        // a default that has the bit; modes of 0x0C pass, because a choice besides denial is left.
        if (info.interactionModes == 8 || (info.interactionModes == 0 && (info.defaultState & 8))) {
            TraceA(kTraceNone, "qzms_ota_installInternal", 0, 1, 0,
                "Denied Permission=%s\n qzms_ota_installInternal is failed ", name);
            Throw(QZMS_OTA_PERMISSION);
        }
        m_marks[static_cast<size_t>(index)] = 1;
    }
    // Optional permissions are more lenient: one the domain does not know is passed over, and a
    // denied one does not stop the installation. A name in both lists ends up marked 2, which
    // PrepareSettings treats the same as 1.
    for (const std::string& name : names("MIDlet-Permissions-Opt")) {
        int32_t index = -1;
        QzmsPermissionInfo info {};
        const int32_t found = find(name, &index, &info);
        if (found < 0)
            Throw(QZMS_OTA_OTHER);
        if (found > 0)
            m_marks[static_cast<size_t>(index)] = 2;
    }
}

void Installation::PrepareSettings()
{
    // The user's settings survive only an update that keeps its data and stays in the same domain.
    if (m_update && m_s.context.keepData == 1 && m_old.domainId == m_domainId) {
        m_writeSettings = false;
        return;
    }
    if (qzms_pcs_loadDomain(m_domainId, 2) != 0 || qzms_mss_open(m_id) != 0)
        Throw(QZMS_OTA_OTHER);
    const int32_t count = static_cast<int32_t>(m_marks.size());
    uint32_t old[kQzmsMaxStates] = {};
    if (m_update)
        qzms_mss_getStates(old);
    if (qzms_mss_setHeader(m_domainId, count) != 0)
        Throw(QZMS_OTA_OTHER);
    for (int32_t i = 0; i < count; ++i) {
        QzmsPermissionInfo info {};
        if (qzms_pcs_getPermissionInfo(i, &info, 4 | 8) != 0)
            Throw(QZMS_OTA_OTHER);
        const uint32_t defaultState = static_cast<uint32_t>(info.defaultState);
        uint32_t state = m_update ? old[i] : defaultState;
        // Outside domain 0, a permission the suite did not declare goes back to the domain's
        // default, even if an older version had another state stored.
        if (m_domainId != 0 && m_marks[static_cast<size_t>(i)] == 0) {
            state = defaultState;
            if ((state & 0xF) == 0) {
                // With no mode in the low four bits, the highest one allowed is taken: a state of
                // 0x10 with modes 0x06 becomes 0x14. If no mode is allowed, the low bits stay 0.
                for (uint32_t mode : { 8u, 4u, 2u, 1u }) {
                    if (static_cast<uint32_t>(info.interactionModes) & mode) {
                        state = (state & ~0xFu) | mode;
                        break;
                    }
                }
            }
        }
        qzms_mss_setState(i, state);
    }
}

// Brings the JAR under a temporary name; the final name is given in Commit. The name is stored in
// m_tempJar before anything is written, so the destructor also clears up after a failure in here.
void Installation::CopyJar()
{
    Progress(8);
    char temp[kPathBytes];
    qzms_util_tempPath(m_id, 4, temp);
    m_tempJar = temp;
    qzfs_remove(temp);
    if (m_s.jar.kind == kInstallSourceMemoryAndFile) {
        if (qzfs_rename((std::string("gfs://java/") + m_s.jar.name).c_str(), temp) != 0)
            Throw(QZMS_OTA_OTHER);
        // Set only after the rename succeeded, since it makes the destructor move the file back
        // instead of deleting it.
        m_movedSource = true;
        return;
    }
    if (!WriteWhole(m_tempJar, JarBytes(), static_cast<size_t>(m_jarSize)))
        Throw(QZMS_OTA_OTHER);
    // A refusal at this point is reported as QZMS_OTA_OTHER, not as cancelled.
    Progress(9, QZMS_OTA_OTHER);
}

void Installation::RegisterPush()
{
    // The push table as it stands, to put back whole: entries taken out and added again would
    // leave the file longer than it was.
    m_pushFile = ReadWhole(kQzmsPushConnectionFile);
    m_pushFileSaved = true;
    if (m_update) {
        // The first call, without a buffer, gives the count; the second must return the same
        // number, or the list changed and cannot be relied on for putting things back.
        const int32_t n = qzms_push_list(QZMS_PUSH_LIST_SUITE, m_id, 0, nullptr, nullptr);
        if (n < 0 || n >= 1024)
            Throw(QZMS_OTA_OTHER);
        m_oldPush.resize(static_cast<size_t>(n));
        if (n > 0 && qzms_push_list(QZMS_PUSH_LIST_SUITE, m_id, 0, nullptr, m_oldPush.data()) != n)
            Throw(QZMS_OTA_OTHER);
        // Has to come before the removal below, while the registry still lists the old version
        // under its old names.
        m_oldRegistry = SaveRegistry(m_old.name, m_old.vendor);
        if (qzms_push_removeSuite(m_id) != 0)
            Throw(QZMS_OTA_OTHER);
        m_oldPushWithdrawn = true;
    }
    // Taken from the descriptor file in the making, so the class names compared are the ones that
    // will be stored.
    std::vector<MidletInfo> midlets(static_cast<size_t>(m_record.midletCount));
    for (int32_t n = 0; n < m_record.midletCount; ++n)
        qzms_jdx_getMidletInfo(n, &midlets[static_cast<size_t>(n)]);
    const int32_t status = RegisterPushEntries(m_session.Env(), m_descriptor, m_id,
        m_record.midletCount, midlets.data(), m_record.name, m_registered);
    if (status != QZMS_OTA_SUCCESS)
        Throw(status);
}

void Installation::Commit()
{
    // The last step at which the callback can cancel; from here on the commit either completes or
    // fails by itself.
    Progress(9);
    // Three files, or four when the settings are rewritten. The same list drives the journal, the
    // moving aside and the restoring, so a file that Commit replaces must be named here.
    std::vector<std::string> paths = { PathOf(m_id, 3), PathOf(m_id, 5), m_jarLocation };
    if (m_writeSettings)
        paths.push_back(PathOf(m_id, 6));
    for (const std::string& path : paths) {
        if (path.empty())
            Throw(QZMS_OTA_OTHER);
    }
    // The journal names what the commit replaces, so that a start after an interruption can
    // finish it or take it back; the old files go aside and come back if anything fails.
    std::vector<bool> existed;
    // Recorded before anything is moved; afterwards a path that had an old file would look like a
    // new one, and restoring would treat it wrongly.
    for (const std::string& path : paths)
        existed.push_back(Exists(path));
    if (!WriteJournal(m_id, m_record, paths))
        Throw(QZMS_OTA_OTHER);
    bool movedAll = true;
    for (const std::string& path : paths) {
        const std::string aside = path + ".old";
        // A stale ".old" file must go even when the path itself does not exist, because
        // RestoreAside takes whatever bears that name for the old version.
        qzfs_remove(aside.c_str());
        if (Exists(path) && qzfs_rename(path.c_str(), aside.c_str()) != 0) {
            movedAll = false;
            break;
        }
    }
    if (!movedAll) {
        RestoreAside(paths, existed);
        Throw(QZMS_OTA_OTHER);
    }
    if (m_update && m_s.context.deleteNotify && !m_oldDeleteNotify.empty())
        m_s.context.deleteNotify(m_oldDeleteNotify.c_str(), m_s.context.deleteNotifyArgument);
    // Each step runs only if the one before it succeeded, and the first failure names itself. The
    // comma expressions hand over ownership on the way: the JAR name is cleared once the file is
    // renamed, and the data file's flag before its commit, so the destructor does not handle
    // either again. The index stays last, behind the journal's mark.
    const char* failed = nullptr;
    if (qzfs_rename(m_tempJar.c_str(), m_jarLocation.c_str()) != 0)
        failed = "JAR";
    else if ((m_tempJar.clear(), qzms_jdx_close(1) != 0))
        failed = "descriptor file";
    else if ((m_rawCreated = false, qzms_raw_commit(1) != 0))
        failed = "data file";
    else if (m_writeSettings && qzms_mss_close(1) != 0)
        failed = "settings file";
    else if (!MarkJournalInPlace())
        failed = "journal";
    else if (!m_lock.Commit())
        failed = "suite index";
    if (failed) {
        TraceA(kTraceError, "qzms_ota_installInternal", 0, 1, 0, "writing the %s failed\n", failed);
        // Puts back the files alone; the index and the push connections follow in Rollback, which
        // the exception leads to.
        RestoreAside(paths, existed);
        Throw(QZMS_OTA_OTHER);
    }
    // The old files go before the journal, so that none is left without a journal naming it.
    for (const std::string& path : paths)
        qzfs_remove((path + ".old").c_str());
    qzfs_remove(kJournalFile);
    // The old suite's stored data goes only after the commit has succeeded, so that a failed
    // update cannot cost the user anything. It is looked for under the storage root of the old
    // record, which may differ from the new one.
    if (m_update && m_s.context.keepData == 0) {
        for (int32_t type : { 7, 8, 9 }) {
            char path[kPathBytes];
            qzms_util_buildPath(m_old.storageRoot, m_id, type, path);
            qzfs_remove(path);
        }
        if (m_oldJarLocation != m_jarLocation && !m_oldJarLocation.empty())
            qzfs_remove(m_oldJarLocation.c_str());
    }
}

// Called after a failure in any step, so it goes by the flags for what was actually done. The new
// connections leave first, then the old table and registry return, and last the open files and the
// changed index are dropped.
void Installation::Rollback()
{
    for (const PushConnection& c : m_registered)
        WithdrawConnection(c);
    bool tableBack = false;
    if (m_pushFileSaved) {
        // When there was no table before, success means that none is there now, whether it was
        // removed here or never created.
        tableBack = m_pushFile
            ? WriteWhole(kQzmsPushConnectionFile, m_pushFile->data(), m_pushFile->size())
            : qzfs_remove(kQzmsPushConnectionFile) == 0 || !Exists(kQzmsPushConnectionFile);
    }
    if (m_oldPushWithdrawn) {
        // With the table file restored whole, its old entries are back already; adding them singly
        // is the fallback. The registry is separate from that file and is restored in both cases.
        if (!tableBack) {
            for (const QzmsPushEntry& e : m_oldPush)
                qzms_push_add(e.suiteId, e.midletIndex, e.scheme, e.port, e.filter);
        }
        RestoreRegistry(m_oldRegistry);
    }
    qzms_jdx_close(0);
    qzms_mss_close(0);
    qzms_idx_flush(0);
    qzms_idx_reload();
}

// The order is binding: the domain goes into the record, the record yields the id that names the
// files, the stored MIDlet entries supply icons and push classes, and the permission marks feed
// the settings. Commit comes last because the steps before it leave the suite's old files in
// place.
int32_t Installation::Run()
{
    try {
        // No other installation runs while this one holds the lock: what one left goes now.
        qzms_ota_clearLeftovers();
        OpenSources();
        ChooseDomain();
        BuildRecord();
        WriteDescriptorFile();
        WriteDataFile();
        CheckPermissions();
        PrepareSettings();
        CopyJar();
        RegisterPush();
        Commit();
        m_succeeded = true;
        return QZMS_OTA_SUCCESS;
    } catch (const Failure& failure) {
        Rollback();
        return failure.status;
    } catch (const std::exception& e) {
        TraceA(kTraceError, "qzms_ota_installInternal", 0, 1, 0, "%s", e.what());
        // Covers failures of the standard library, such as running out of memory, with the same
        // rollback.
        Rollback();
        return QZMS_OTA_OTHER;
    }
}

} // namespace

void qzms_ota_installInternal()
{
    OtaState& s = State();
    int32_t status = QZMS_OTA_OTHER;
    int32_t id = -1;
    {
        // The inner block ends the installation before the callback below is called: temporary
        // files are gone and the lock is released by the time the caller hears the result.
        Installation installation(s);
        status = installation.Run();
        id = installation.SuiteId();
    }
    Fail(status);
    if (!s.context.callback)
        return;
    // The closing call differs by its first argument: 10 with step 10 and the suite id on success,
    // -1 with the status on failure. Its return value is not used, as there is nothing left to
    // cancel.
    if (status == QZMS_OTA_SUCCESS)
        s.context.callback(10, 10, id, &s.context);
    else
        s.context.callback(-1, status, -1, &s.context);
}

int32_t qzms_ota_checkIntegrity(const uint8_t* descriptor, int32_t descriptorSize,
    const uint8_t* jar, int32_t jarSize, int32_t* domainId, int32_t* status)
{
    // Results 0 and 1 both pass, and -1 alone is reported as a signature failure. The status is
    // written only on failure, so a caller must not read it after a return of 0.
    const int32_t result = kjava_ext_checkIntegrity(
        reinterpret_cast<const char*>(descriptor), descriptorSize, jar, jarSize, domainId);
    if (result == 0 || result == 1)
        return 0;
    *status = result == -1 ? QZMS_OTA_SIGNATURE : QZMS_OTA_OTHER;
    return -1;
}

// The registration by itself, outside an installation. On success the list of connections is
// simply dropped and they stay registered; there is no later step that could call for their
// withdrawal.
int32_t qzms_ota_registerPush(OamsEnv env, OamsDescriptor descriptor, int32_t suiteId,
    int32_t midletCount, const MidletInfo* midlets, const char* suiteName, int32_t* status)
{
    std::vector<PushConnection> registered;
    try {
        *status = RegisterPushEntries(
            env, descriptor, suiteId, midletCount, midlets, suiteName, registered);
    } catch (const std::exception& e) {
        TraceA(kTraceError, "qzms_ota_registerPush", 0, 1, 0, "%s", e.what());
        *status = QZMS_OTA_PUSH;
    }
    return *status == QZMS_OTA_SUCCESS ? 0 : -1;
}

// Settles what an interrupted commit left behind. Returns 0 when there was no usable journal, 1
// when the installation was completed and 2 when it was taken back.
int32_t qzms_ota_recover()
{
    QzmsStoreLock lock;
    const auto journal = ReadWhole(kJournalFile);
    if (!journal)
        return 0;
    const std::vector<uint8_t>& j = *journal;
    uint32_t magic = 0;
    int32_t id = -1;
    SuiteRecord record {};
    const size_t entryBytes = kJournalPathBytes + 1;
    // A journal cut short was being written: nothing had been moved yet.
    if (j.size() < kJournalHead || (j.size() - kJournalHead) % entryBytes != 0) {
        qzfs_remove(kJournalFile);
        return 0;
    }
    std::memcpy(&magic, j.data(), 4);
    std::memcpy(&id, j.data() + 4, 4);
    std::memcpy(&record, j.data() + 8, sizeof record);
    // The id is checked before it is used, since file names are built from it below.
    if ((magic != kJournalMagic && magic != kJournalInPlace) || id < 0 || id >= 0x4000) {
        qzfs_remove(kJournalFile);
        return 0;
    }
    // Only the suite's own files are touched, whatever a damaged journal names.
    const std::set<std::string> own = FilesOfSuite(id);
    std::vector<std::string> paths;
    std::vector<bool> existed;
    for (size_t at = kJournalHead; at < j.size(); at += entryBytes) {
        // The length is bounded by the field, so a damaged entry without a terminator does not run
        // on into the next one.
        std::string path(reinterpret_cast<const char*>(j.data() + at),
            strnlen(reinterpret_cast<const char*>(j.data() + at), kJournalPathBytes));
        // A repeated path is dropped as well: after the first entry had restored the old file, a
        // second one marked as not existing before would make RestoreAside delete it.
        if (!own.count(path) || std::find(paths.begin(), paths.end(), path) != paths.end()) {
            TraceA(kTraceWarn, "qzms_ota_recover", 0, 1, 0,
                "the journal of suite %d names a file not its own\n", id);
            continue;
        }
        paths.push_back(std::move(path));
        existed.push_back(j[at + kJournalPathBytes] == 1);
    }
    // The index is written only after the files are in place; a record that matches the
    // journal's then is the new one, or an old one of the same version that the new takes over.
    SuiteRecord stored {};
    // The mark alone is not enough. An update from 1.0 to 1.1 cut off just before the index was
    // written still finds 1.0 stored and is taken back; a new suite without a stored record is
    // taken back too.
    const bool finished = magic == kJournalInPlace && qzms_idx_getSuite(id, &stored) == 0
        && std::strncmp(stored.name, record.name, sizeof stored.name) == 0
        && std::strncmp(stored.vendor, record.vendor, sizeof stored.vendor) == 0
        && std::strncmp(stored.version, record.version, sizeof stored.version) == 0
        && stored.jarSize == record.jarSize && stored.domainId == record.domainId;
    TraceA(kTraceWarn, "qzms_ota_recover", 0, 1, 0,
        "an interrupted installation of suite %d is %s\n", id,
        finished ? "completed" : "taken back");
    bool ok = true;
    if (finished) {
        // The id is set before the comparison, which covers the whole record byte by byte; the
        // index is written only if something differs.
        record.suiteId = id;
        if (std::memcmp(&stored, &record, sizeof record) != 0)
            ok = qzms_idx_updateSuite(&record, id) == 0 && qzms_idx_flush(1) == 0;
        for (const std::string& path : paths)
            qzfs_remove((path + ".old").c_str());
        // If the index could not be written, the journal stays, and the next start tries again.
        if (ok)
            qzfs_remove(kJournalFile);
    } else {
        RestoreAside(paths, existed);
    }
    // Temporary JAR and data files belong to neither outcome and go in both cases.
    for (int32_t type : { 4, 5 }) {
        char temp[kPathBytes];
        qzms_util_tempPath(id, type, temp);
        qzfs_remove(temp);
    }
    qzms_idx_recount();
    return finished ? 1 : 2;
}

// Removes temporary and ".old" files that no commit needs any more. It stops when a journal
// exists, because the ".old" files may then be the only copy of the previous version, and
// qzms_ota_recover has to decide first.
void qzms_ota_clearLeftovers()
{
    QzmsStoreLock lock;
    if (Exists(kJournalFile))
        return;
    // Covers each slot of the index pages, used or free, since an interrupted installation may
    // have left files under an id that was never written to the index.
    const int32_t ids = qzms_idx_pageCount() * kQzmsSlotsPerPage;
    for (int32_t id = 0; id < ids; ++id) {
        if (id == kQzmsTemporarySuiteId)
            continue;
        for (int32_t type : { 4, 5 }) {
            char temp[kPathBytes];
            qzms_util_tempPath(id, type, temp);
            qzfs_remove(temp);
        }
        for (const std::string& path : FilesOfSuite(id))
            qzfs_remove((path + ".old").c_str());
    }
}
