// The set-up of an installation, its dispatcher, the status tables and the two check steps.
#include "qzc/src/qzms_ota.h"

#include "platform/win/ModuleState.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzmm_midpMalloc.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_ota_state.h"
#include "qzc/src/qzms_state.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace qzms_ota_detail;

namespace {

void ResetOtaForTests() { State() = OtaState {}; }

// In bytes. It limits only a JAR that comes without a descriptor; exactly this size is still
// accepted.
constexpr int32_t kMaxJarWithoutDescriptor = 2097152;

std::string GfsPath(const char* name) { return std::string("gfs://java/") + name; }

// Reads from the given offset until the size is reached or the file ends, so the result can be
// less than asked. It is -1 for a source that is not a file and for a failed open or seek.
int32_t ReadSource(const InstallSource& source, uint8_t* buffer, int32_t offset, int32_t size)
{
    if (source.kind != kInstallSourceFile)
        return -1;
    const QzfsOpenMode mode { 1, 0x40 };
    const int32_t d = qzfs_open(GfsPath(source.name).c_str(), &mode);
    if (d < 0)
        return -1;
    int32_t got = -1;
    if (qzfs_seek(d, offset, 0) >= 0) {
        got = 0;
        // One read may deliver less than asked, so the loop goes on behind what it already has. A
        // read of 0 or an error ends it, and the bytes read so far still count.
        for (int32_t n; got < size && (n = qzfs_read(d, buffer + got, size - got)) > 0;)
            got += n;
    }
    qzfs_close(d);
    return got;
}

// (major, minor, micro) order of a against b.
int32_t Compare(const int32_t a[3], const int32_t b[3])
{
    for (int i = 0; i < 3; ++i) {
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

// A missing attribute leaves the slot alone. Both checks zero the whole result first, so such a
// slot reads as an empty text.
void CopySlot(char* slot, const std::optional<std::string>& value)
{
    if (value)
        qzms_ota_copyText(
            slot, kInstallInfoTextBytes, value->data(), static_cast<int32_t>(value->size()));
}

// Relative URLs are put after the descriptor address's last '/'; one starting with '/' takes
// the place of that '/' and what follows it.
std::string ResolveJarUrl(const std::string& url, const std::string& address)
{
    // Two slashes anywhere mark an absolute URL, which is returned unchanged.
    if (url.find("//") != std::string::npos)
        return url;
    const size_t slash = address.rfind('/');
    // For address "a/b/app.jad" the base is "a/b", so "app.jar" and "/app.jar" both become
    // "a/b/app.jar".
    const std::string base = slash == std::string::npos ? std::string() : address.substr(0, slash);
    return url.starts_with('/') ? base + url : base + "/" + url;
}

// Steps 4 of both checks: installed flag, versions, trust kept and signed flag.
int32_t CompareWithInstalled(OamsEnv env, OamsDescriptor descriptor, InstallInfo& info)
{
    const auto name = Value(env, descriptor, "MIDlet-Name");
    const auto vendor = Value(env, descriptor, "MIDlet-Vendor");
    int32_t id = -1;
    {
        QzmsStoreLock lock;
        // The texts are cut to 63 bytes for the search, but the digest is taken over the uncut
        // ones.
        id = qzms_idx_findSuiteByDigest(StoredText(name.value_or(""), 63).c_str(),
            StoredText(vendor.value_or(""), 63).c_str(),
            qzms_idx_nameDigest(name.value_or("").c_str(), vendor.value_or("").c_str()));
    }
    const bool isSigned = Value(env, descriptor, "MIDlet-Jar-RSA-SHA1").has_value();
    // Set before the search result is looked at, because the caller needs it for a new suite too.
    info.isSigned = isSigned ? 1 : 0;
    if (id < 0) {
        info.installed = 0;
        return QZMS_OTA_SUCCESS;
    }
    SuiteRecord record {};
    SuiteDescriptorInfo stored {};
    // The index knows the suite, so a record or header that cannot be read is an error and not a
    // sign that nothing is installed.
    if (qzms_getSuiteInfo(id, &record) != 0 || qzms_jdx_readHeader(id, &stored) != 0)
        return QZMS_OTA_OTHER;
    info.installed = 1;
    int32_t fresh[3] = {};
    OamsDescriptorGetVersion(env, descriptor, &fresh[0], &fresh[1], &fresh[2]);
    const int32_t old[3] = { static_cast<int32_t>(stored.versionMajor),
        static_cast<int32_t>(stored.versionMinor), static_cast<int32_t>(stored.versionMicro) };
    const auto version = Value(env, descriptor, "MIDlet-Version").value_or("");
    qzms_ota_copyText(info.newVersion, kInstallInfoTextBytes, version.data(),
        static_cast<int32_t>(version.size()));
    qzms_ota_copyText(info.installedVersion, kInstallInfoTextBytes, record.version,
        static_cast<int32_t>(strnlen(record.version, sizeof record.version)));
    // The installed version comes first: 1.2.0 installed against a new 1.3.0 gives -1.
    info.versionOrder = Compare(old, fresh);
    // Only an unsigned suite over one whose domain id is not 0 loses trust. A signed suite, or an
    // installed one in domain 0, gives 1.
    info.trustKept = !isSigned && record.domainId != 0 ? 0 : 1;
    return QZMS_OTA_SUCCESS;
}

// One check step: its progress calls, its status and its report.
class CheckStep {
public:
    // Reports a step and asks whether to go on. A callback that returns 0 turns the status into
    // cancelled; without a callback the check cannot be cancelled and runs on.
    bool Progress(int32_t step)
    {
        if (State().check && State().check(6, step, nullptr) == 0) {
            m_status = QZMS_OTA_CANCELLED;
            return false;
        }
        return true;
    }
    // Records the status, success included, and tells whether it is a failure. The outer functions
    // use it just to record the final status.
    bool Fails(int32_t status)
    {
        m_status = status;
        return status != QZMS_OTA_SUCCESS;
    }
    int32_t Status() const { return m_status; }
    // Stores the outcome as the store's last error even when no callback is set, then makes the
    // closing call: step 6 with the result area, or kind -1 with the status.
    void Report()
    {
        Fail(m_status);
        if (!State().check)
            return;
        if (m_status == QZMS_OTA_SUCCESS)
            State().check(6, 6, State().result);
        else
            State().check(-1, m_status, nullptr);
    }

private:
    int32_t m_status = QZMS_OTA_OTHER;
};

// Checks a descriptor before its JAR is fetched and fills the result area for the confirmation
// screen. The returned value is the outcome: the caller records it over any status kept in the
// step on the way, so each early return must give the right one.
int32_t CheckDescriptor(CheckStep& step, OamsSession& session)
{
    OtaState& s = State();
    const int32_t jadSize = qzms_ota_sourceSize(&s.jad);
    if (!step.Progress(0))
        return step.Status();
    // The work area follows the descriptor's size: 3000 bytes round up to 3 KB, which gives 6144
    // and, with factor 2, 12288 bytes.
    if (jadSize < 1 || !s.result || !session.Start(WorkAreaBytes(jadSize, 2, 0)))
        return QZMS_OTA_OTHER;
    if (!step.Progress(1))
        return step.Status();
    int32_t error = 0;
    OamsDescriptor jad = session.OpenJad(&error);
    if (!jad)
        return QZMS_OTA_INVALID_DESCRIPTOR;
    OamsEnv env = session.Env();
    // The order matters: after a cancelled step the validation is skipped, so its status cannot
    // replace the cancelled one.
    if (!step.Progress(2) || step.Fails(qzms_ota_jadStatus(OamsJadValidate(env, jad))))
        return step.Status();
    if (!step.Progress(3))
        return step.Status();
    InstallInfo& info = *s.result;
    // Cleared only after the validation, so an earlier failure leaves the caller's area as it was.
    // A later one can leave it partly filled.
    std::memset(&info, 0, sizeof info);
    const auto name = Value(env, jad, "MIDlet-Name");
    const auto version = Value(env, jad, "MIDlet-Version");
    const auto vendor = Value(env, jad, "MIDlet-Vendor");
    const auto url = Value(env, jad, "MIDlet-Jar-URL");
    if (!name || !version || !vendor || !url)
        return QZMS_OTA_OTHER;
    CopySlot(info.name, name);
    CopySlot(info.version, version);
    CopySlot(info.vendor, vendor);
    // The JAR's URL may be relative, so what the caller gets is resolved against the address from
    // the set-up.
    CopySlot(info.jarUrl, ResolveJarUrl(*url, s.address));
    CopySlot(info.description, Value(env, jad, "MIDlet-Description"));
    const auto dataSizeText = Value(env, jad, "MIDlet-Data-Size");
    CopySlot(info.dataSize, dataSizeText);
    // Read as the record-store quota reads it at the MIDlet's start, in 64 bits.
    const int64_t dataSize
        = dataSizeText ? std::max<int64_t>(0, std::strtoll(dataSizeText->c_str(), nullptr, 10)) : 0;
    const auto jarSizeText = Value(env, jad, "MIDlet-Jar-Size");
    if (!jarSizeText)
        return QZMS_OTA_OTHER;
    CopySlot(info.jarSize, jarSizeText);
    error = 0;
    const int32_t jarSize
        = OamsParseInt(jarSizeText->data(), static_cast<int32_t>(jarSizeText->size()), &error);
    // Text that is not a number and a negative size both count as a JAR size error, while a
    // missing attribute ended the check above with the general status.
    if (error != 0 || jarSize < 0)
        return QZMS_OTA_JAR_SIZE;
    // In 64 bits, and as a difference: a huge data size must not wrap into a small sum.
    const int32_t free = qzfs_getFreeSpace("gfs://java/");
    // The tests run from left to right, so the difference cannot be negative. With 1000000 bytes
    // free and a JAR of 400000, a data size of 700000 exceeds the remaining 600000 and fails.
    if (free < 0 || free < jarSize || dataSize > int64_t { free } - jarSize)
        return QZMS_OTA_NO_STORAGE;
    CopySlot(info.midlet1, Value(env, jad, "MIDlet-1"));
    CopySlot(info.configuration, Value(env, jad, "MicroEdition-Configuration"));
    CopySlot(info.profile, Value(env, jad, "MicroEdition-Profile"));
    CopySlot(info.installNotify, Value(env, jad, "MIDlet-Install-Notify"));
    if (GetSettingDword(u"AppCategory") != 0) {
        const auto category = Value(env, jad, "MIDlet-Category");
        const int32_t number = category ? qzms_findCategory(category->c_str()) : -1;
        // Replaces the category given at the set-up, which is -1 from qzms_ota_requestCheckJad. A
        // missing or unknown category becomes 0.
        s.context.category = number > 0 ? number : 0;
    }
    if (!step.Progress(4))
        return step.Status();
    const int32_t status = CompareWithInstalled(env, jad, info);
    if (status != QZMS_OTA_SUCCESS)
        return status;
    if (!step.Progress(5))
        return step.Status();
    return QZMS_OTA_SUCCESS;
}

// Checks a JAR that comes without a descriptor, taking the attributes from its manifest. The size
// and URL that a descriptor would give are not asked for: the size is measured, and the URL slot
// stays empty.
int32_t CheckManifest(CheckStep& step, OamsSession& session)
{
    OtaState& s = State();
    const int32_t jarSize = qzms_ota_sourceSize(&s.jar);
    if (!step.Progress(0))
        return step.Status();
    // A source without a descriptor has size -1, which becomes 0 here. The work area is then the
    // 16384-byte minimum; a 3000-byte descriptor would give 8 times 6144, or 49152.
    const int32_t jadSize = std::max(0, qzms_ota_sourceSize(&s.jad));
    if (!s.result || !session.Start(WorkAreaBytes(jadSize, 8, 16384)))
        return QZMS_OTA_OTHER;
    if (!step.Progress(1))
        return step.Status();
    int32_t error = 0;
    // The JAR must be open before its manifest, which is read through it.
    if (jarSize < 1 || !session.OpenJar(&error))
        return QZMS_OTA_INVALID_JAR;
    OamsDescriptor manifest = session.OpenManifest(&error);
    if (!manifest)
        return QZMS_OTA_INVALID_JAR;
    OamsEnv env = session.Env();
    if (!step.Progress(2) || step.Fails(qzms_ota_jarStatus(OamsManifestValidate(env, manifest))))
        return step.Status();
    if (!step.Progress(3))
        return step.Status();
    InstallInfo& info = *s.result;
    std::memset(&info, 0, sizeof info);
    const auto name = Value(env, manifest, "MIDlet-Name");
    const auto version = Value(env, manifest, "MIDlet-Version");
    const auto vendor = Value(env, manifest, "MIDlet-Vendor");
    if (!name || !version || !vendor)
        return QZMS_OTA_OTHER;
    CopySlot(info.name, name);
    CopySlot(info.version, version);
    CopySlot(info.vendor, vendor);
    const int32_t free = qzfs_getFreeSpace("gfs://java/");
    // The JAR size is at least 1 here, so the first test also catches a negative free space, which
    // reports an error.
    if (free < jarSize || jarSize > kMaxJarWithoutDescriptor)
        return QZMS_OTA_NO_STORAGE;
    CopySlot(info.jarSize, std::to_string(jarSize));
    const auto midlet1 = Value(env, manifest, "MIDlet-1");
    // Required here, unlike in the descriptor check, where a missing first MIDlet only leaves its
    // slot empty.
    if (!midlet1 || midlet1->empty())
        return QZMS_OTA_INVALID_JAR;
    CopySlot(info.midlet1, midlet1);
    CopySlot(info.configuration, Value(env, manifest, "MicroEdition-Configuration"));
    CopySlot(info.profile, Value(env, manifest, "MicroEdition-Profile"));
    CopySlot(info.installNotify, Value(env, manifest, "MIDlet-Install-Notify"));
    if (!step.Progress(4))
        return step.Status();
    const int32_t status = CompareWithInstalled(env, manifest, info);
    if (status != QZMS_OTA_SUCCESS)
        return status;
    if (!step.Progress(5))
        return step.Status();
    return QZMS_OTA_SUCCESS;
}

} // namespace

MIVREL_TEST_RESET(Services, ResetOtaForTests);

namespace qzms_ota_detail {

OtaState& State() { return platform::win::Module<OtaState>(); }

// Records the status as the store's last error and returns it unchanged, success included.
int32_t Fail(int32_t status)
{
    qzms_detail::Store().lastError = status;
    return status;
}

// Gives 2048 bytes for each started KB: 1 to 1024 bytes give 2048, 1025 give 4096. The sum is done
// in 64 bits and capped so that the result fits 32.
int32_t TransferBytes(int32_t descriptorSize)
{
    return static_cast<int32_t>(
        std::min<int64_t>((int64_t { descriptorSize } + 1023) / 1024 * 2048, 0x40000000));
}

// Multiplies in 64 bits and keeps the result between the given minimum and 64 MB, so a huge
// descriptor cannot ask for an unbounded area.
int32_t WorkAreaBytes(int32_t descriptorSize, int32_t factor, int32_t minimum)
{
    const int64_t bytes = int64_t { factor } * TransferBytes(descriptorSize);
    return static_cast<int32_t>(std::clamp<int64_t>(bytes, minimum, 64 << 20));
}

// Keeps a missing attribute apart from an empty one: the first gives no value, the second an empty
// string. The text is copied, so it stays valid after the session closes.
std::optional<std::string> Value(OamsEnv env, OamsDescriptor descriptor, const char* key)
{
    int32_t length = 0;
    int32_t error = 0;
    const char* value = OamsDescriptorGetValueByKey(
        env, descriptor, key, static_cast<int32_t>(std::strlen(key)), &length, &error);
    if (!value || error != 0)
        return std::nullopt;
    return std::string(value, static_cast<size_t>(std::max(length, 0)));
}

std::string StoredText(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t cut = maxBytes;
    // Moves back while the first byte to be dropped continues a UTF-8 character. With a limit of
    // 63 and a two-byte character at bytes 62 and 63, the cut moves to 62 and the character goes
    // as a whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

// Closes in the reverse order of opening: the manifest was opened through the JAR, and every
// handle belongs to the environment, which itself lives in the work area. The memory therefore
// goes last.
OamsSession::~OamsSession()
{
    for (auto d = m_descriptors.rbegin(); d != m_descriptors.rend(); ++d)
        OamsDescriptorClose(m_env, *d);
    if (m_jar)
        OamsJarClose(m_env, m_jar);
    if (m_env)
        OamsEnvFinalize(m_env);
    // The area must go back to the allocator it came from, which Start noted.
    if (m_pooled)
        midpFree(m_area, __FILE__, __LINE__);
    else
        std::free(m_area);
}

// Allocates the work area and starts the descriptor library in it. After a failure nothing needs
// undoing by the caller, as the destructor frees whatever was obtained.
bool OamsSession::Start(int32_t sizeBytes)
{
    m_area = midpMalloc(static_cast<uint32_t>(sizeBytes), __FILE__, __LINE__);
    m_pooled = m_area != nullptr;
    // The C heap stands in when the MIDP pool cannot supply the area.
    if (!m_area)
        m_area = std::malloc(static_cast<size_t>(sizeBytes));
    if (!m_area)
        return false;
    int32_t error = 0;
    OamsEnv env = OamsEnvInitialize(sizeBytes, m_area, &error);
    // The library can answer with null or with its invalid handle. The handle is stored only after
    // both are ruled out, so the destructor does not finalize an invalid one.
    if (!env || env == OamsInvalid<OamsEnv>())
        return false;
    m_env = env;
    return true;
}

// Takes over a descriptor handle, to be closed by the destructor; callers must not close it
// themselves. Null and the invalid handle both become null, so one test is enough for callers.
OamsDescriptor OamsSession::Adopt(OamsDescriptor descriptor)
{
    if (!descriptor || descriptor == OamsInvalid<OamsDescriptor>())
        return nullptr;
    m_descriptors.push_back(descriptor);
    return descriptor;
}

OamsDescriptor OamsSession::OpenJad(int32_t* error)
{
    return Adopt(qzms_ota_openJad(m_env, error));
}

OamsJar OamsSession::OpenJar(int32_t* error)
{
    OamsJar opened = qzms_ota_openJar(m_env, error);
    if (!opened || opened == OamsInvalid<OamsJar>())
        return nullptr;
    m_jar = opened;
    return opened;
}

OamsDescriptor OamsSession::OpenManifest(int32_t* error)
{
    return m_jar ? Adopt(OamsManifestOpen(m_env, m_jar, error)) : nullptr;
}

} // namespace qzms_ota_detail

// Sources and address are kept when null, so a later step can use those of an earlier one;
// everything else is overwritten, null included. Only the structure of a source is copied, not the
// bytes its data points to, so that memory must stay valid until the step has run.
void qzms_ota_setup(int32_t category, const InstallSource* descriptor,
    const char* descriptorAddress, const InstallSource* jar, int32_t keepData, InstallInfo* result,
    QzmsOtaCheckCallback checkCallback, QzmsOtaInstallCallback installCallback, int32_t trusted)
{
    OtaState& s = State();
    if (descriptor)
        s.jad = *descriptor;
    if (descriptorAddress)
        s.address = descriptorAddress;
    if (jar)
        s.jar = *jar;
    s.result = result;
    s.check = checkCallback;
    s.context.callback = installCallback;
    s.context.category = category;
    s.context.keepData = keepData;
    s.context.trusted = trusted;
}

void qzms_ota_setDeleteNotify(QzmsOtaDeleteNotify notify, void* argument)
{
    State().context.deleteNotify = notify;
    State().context.deleteNotifyArgument = argument;
}

// Tests the request itself, since it can be called without qzms_ota_runEvent. A 1 means that a
// step ran, not that it succeeded; an unknown step gives 0 and leaves the last error alone.
int32_t qzms_ota_dispatch(const VmRequest* request)
{
    if (!request || (request->code != 9 && request->code != 10))
        return 0;
    switch (request->data[0]) {
    case 1:
        qzms_ota_checkDescriptor();
        return 1;
    case 2:
        qzms_ota_installInternal();
        return 1;
    case 3:
        qzms_ota_checkManifest();
        return 1;
    default:
        return 0;
    }
}

// Turns exceptions, such as a failed allocation, into the general status, so that the report is
// made in that case too.
void qzms_ota_checkDescriptor()
{
    CheckStep step;
    try {
        // Lives inside the try block, so handles and work area are released before the report
        // calls the caller back.
        OamsSession session;
        step.Fails(CheckDescriptor(step, session));
    } catch (const std::exception& e) {
        TraceA(kTraceError, "qzms_ota_checkDescriptor", 0, 1, 0, "%s", e.what());
        step.Fails(QZMS_OTA_OTHER);
    }
    step.Report();
}

void qzms_ota_checkManifest()
{
    // Starts with the general failure status, which the value returned by the check replaces.
    CheckStep step;
    try {
        OamsSession session;
        step.Fails(CheckManifest(step, session));
    } catch (const std::exception& e) {
        TraceA(kTraceError, "qzms_ota_checkManifest", 0, 1, 0, "%s", e.what());
        step.Fails(QZMS_OTA_OTHER);
    }
    step.Report();
}

// The library calls this back with only a buffer and a range, so the source has to come from the
// shared set-up, which must not change while a descriptor is open.
int32_t qzms_ota_readJad(uint8_t* buffer, int32_t offset, int32_t size)
{
    return ReadSource(State().jad, buffer, offset, size);
}

int32_t qzms_ota_readJar(uint8_t* buffer, int32_t offset, int32_t size)
{
    return ReadSource(State().jar, buffer, offset, size);
}

// A file is opened by size and read callback, a memory source by its pointer. Any other kind gives
// null without touching the error value, so callers must test the handle.
OamsDescriptor qzms_ota_openJad(OamsEnv env, int32_t* error)
{
    const InstallSource& jad = State().jad;
    if (jad.kind == kInstallSourceFile)
        return OamsJadOpen(env, qzms_ota_sourceSize(&jad), nullptr, qzms_ota_readJad, error);
    if (jad.kind == kInstallSourceMemory && jad.data) // kind 1 is for a JAR only
        return OamsJadOpen(env, jad.size, jad.data, nullptr, error);
    return nullptr;
}

OamsJar qzms_ota_openJar(OamsEnv env, int32_t* error)
{
    const InstallSource& jar = State().jar;
    if (jar.kind == kInstallSourceFile)
        return OamsJarOpen(env, qzms_ota_sourceSize(&jar), nullptr, qzms_ota_readJar, error);
    // A source that is both in memory and in a file is read from memory.
    if ((jar.kind == kInstallSourceMemory || jar.kind == kInstallSourceMemoryAndFile) && jar.data)
        return OamsJarOpen(env, jar.size, jar.data, nullptr, error);
    return nullptr;
}

int32_t qzms_ota_sourceSize(const InstallSource* source)
{
    if (!source)
        return -1;
    if (source->kind == kInstallSourceFile) {
        QzfsStat stat {};
        // Sizes are 32-bit signed throughout, so a file of 2 GB or more is treated like one that
        // cannot be read.
        if (qzfs_stat(GfsPath(source->name).c_str(), &stat) != 0 || stat.size > 0x7FFFFFFF)
            return -1;
        return static_cast<int32_t>(stat.size);
    }
    if (source->kind == kInstallSourceMemoryAndFile || source->kind == kInstallSourceMemory)
        return source->size;
    return -1;
}

void qzms_ota_copyText(char* destination, int32_t size, const char* text, int32_t length)
{
    if (!destination || size <= 0)
        return;
    // One byte is kept for the terminator: size 8 and length 10 copy 7 bytes. A negative length
    // copies none, which leaves an empty text. The cut is by bytes and may split a character,
    // unlike the one in StoredText.
    const int32_t n = std::clamp(length, 0, size - 1);
    if (text && n > 0)
        std::memcpy(destination, text, static_cast<size_t>(n));
    destination[n] = 0;
}

namespace {

// The caller passes the status for malformed input, so one table serves both: result -4 becomes
// 906 for a descriptor and 907 for a JAR, while -14 becomes 905 for both. A result not in the
// table, such as -5, ends as 256.
int32_t StatusOf(int32_t result, int32_t invalid)
{
    switch (result) {
    case OAMS_OK:
        return QZMS_OTA_SUCCESS;
    case -4:
    case -6:
    case -7:
    case -8:
    case -9:
    case -10:
    case -11:
    case -12:
    case -13:
    case -22:
    case -25:
        return invalid;
    case -23:
    case -24:
        return QZMS_OTA_INCOMPATIBLE;
    case -14:
    case -15:
    case -16:
    case -18:
        return QZMS_OTA_ATTRIBUTE_MISMATCH;
    default:
        return QZMS_OTA_OTHER;
    }
}

} // namespace

int32_t qzms_ota_jadStatus(int32_t result) { return StatusOf(result, QZMS_OTA_INVALID_DESCRIPTOR); }
int32_t qzms_ota_jarStatus(int32_t result) { return StatusOf(result, QZMS_OTA_INVALID_JAR); }
