// Descriptors: parsing a JAD or manifest into attributes that point into its own normalised
// text, lookups, the MIDP 2.0 checks of one descriptor and of a JAD-manifest pair, and merging.
#include "vmservices/oams/OamsHost.h"
#include "vmservices/oams/OamsInternal.h"

#include <cstring>

// Turns descriptor text into a linked list of attributes and answers questions about it. The text
// is normalised and cut in place by ParseText and ParseLine, so keys and values are pointers into
// the descriptor's own buffer and last only as long as it does. An attribute also carries a key
// index, a position in this table or a code for the numbered MIDlet keys, which lets checks find
// it without comparing names. The validators and the pair check only read the lists; the merge
// builds a new list whose entries still point into both sources.
const char* const kOamsKeys[kOamsKeyCount] = { "MIDlet-Jar-URL", "MIDlet-Jar-Size", "MIDlet-Name",
    "MIDlet-Version", "MIDlet-Vendor", "MicroEdition-Profile", "MicroEdition-Configuration",
    "MIDlet-Description", "MIDlet-Icon", "MIDlet-Info-URL", "MIDlet-Data-Size",
    "MIDlet-Permissions", "MIDlet-Permissions-Opt", "MIDlet-Install-Notify", "MIDlet-Delete-Notify",
    "MIDlet-Delete-Confirm", "MIDlet-Jar-RSA-SHA1" };

namespace {

// These are positions in kOamsKeys: moving an entry of the table means changing the number here
// too.
constexpr int32_t kJarUrl = 0;
constexpr int32_t kJarSize = 1;
constexpr int32_t kName = 2;
constexpr int32_t kVersion = 3;
constexpr int32_t kVendor = 4;
constexpr int32_t kProfile = 5;
constexpr int32_t kConfiguration = 6;
constexpr int32_t kIcon = 8;
constexpr int32_t kInstallNotify = 13;
constexpr int32_t kDeleteNotify = 14;
constexpr int32_t kMaxNotifyBytes = 256;

// Blanks and control bytes count as forbidden, so "Key : value" is refused for the blank before
// the colon. The colon is not listed, because ParseLine ends the key at the first one. Bytes from
// 0x80 up pass.
bool IsForbiddenKeyByte(uint8_t c)
{
    if (c <= 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case '"':
    case '\'':
    case '(':
    case ')':
    case ',':
    case '/':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '@':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

// "<prefix><decimal number greater than 0>"
bool IsNumbered(const char* key, int32_t length, const char* prefix)
{
    auto prefixLength = static_cast<int32_t>(std::strlen(prefix));
    // A key equal to the prefix is refused too, as no digit follows.
    if (length <= prefixLength || std::memcmp(key, prefix, static_cast<size_t>(prefixLength)))
        return false;
    bool nonZero = false;
    for (int32_t i = prefixLength; i < length; ++i) {
        if (key[i] < '0' || key[i] > '9')
            return false;
        // One digit other than 0 is enough: "MIDlet-0" and "MIDlet-00" fail, while "MIDlet-01"
        // passes.
        nonZero |= key[i] != '0';
    }
    return nonZero;
}

// The lengths are compared first, so memcmp never reads past the shorter text. Case counts.
bool SameBytes(const char* a, int32_t aLength, const char* b, int32_t bLength)
{
    return aLength == bLength && std::memcmp(a, b, static_cast<size_t>(aLength)) == 0;
}

OamsAttribute* FindByKey(OamsAttribute* list, const char* key, int32_t keyLength)
{
    for (; list; list = list->next)
        if (SameBytes(list->key, list->keyLength, key, keyLength))
            return list;
    return nullptr;
}

// Returns the first match. The numbered keys share one index, so a single "MIDlet-<n>" has to be
// looked up by its key instead.
OamsAttribute* FindByIndex(OamsAttribute* list, int32_t index)
{
    for (; list; list = list->next)
        if (list->keyIndex == index)
            return list;
    return nullptr;
}

void FreeAttributes(OamsEnv env, OamsAttribute* list)
{
    while (list) {
        // Read before the free, since the link lies in the memory being given back.
        OamsAttribute* next = list->next;
        oams_free(env, list);
        list = next;
    }
}

// Gives back the attributes, the text and the record. A merged descriptor arrives with a null
// text, as it owns only its attribute copies, so the texts of its sources are left alone.
void FreeDescriptor(OamsEnv env, OamsDescriptor descriptor)
{
    FreeAttributes(env, descriptor->first);
    oams_free(env, descriptor->text);
    // Takes away the mark that oams_descriptorValid looks for before the record goes back to the
    // heap.
    descriptor->tag = 0;
    oams_free(env, descriptor);
}

// One "key: value" line; the ':' and the byte after the value become zero bytes.
int32_t ParseLine(
    OamsEnv env, char* line, int32_t length, OamsDescriptor descriptor, OamsAttribute**& tail)
{
    // Only the first colon splits the line: "Key: a:b" gives the key "Key" and, from the 4 bytes
    // behind the colon, the value "a:b".
    auto* colon = static_cast<char*>(std::memchr(line, ':', static_cast<size_t>(length)));
    if (!colon || colon == line)
        return OAMS_ERR_SYNTAX;
    auto keyLength = static_cast<int32_t>(colon - line);
    for (int32_t i = 0; i < keyLength; ++i)
        if (IsForbiddenKeyByte(static_cast<uint8_t>(line[i])))
            return OAMS_ERR_SYNTAX;
    *colon = 0;
    int32_t valueLength = 0;
    const char* value = oams_trim(colon + 1, length - keyLength - 1, &valueLength, nullptr);
    // For a value that ends the text this writes to the extra byte behind it, which is why the
    // buffer has one byte more than the text.
    const_cast<char*>(value)[valueLength] = 0;
    int32_t keyIndex = oams_keyIndex(line, keyLength);
    // For a repeated key the last value wins but keeps the first one's place in the list. The mark
    // lets OamsJadValidate refuse the descriptor later; parsing itself goes on.
    if (OamsAttribute* same = FindByKey(descriptor->first, line, keyLength)) {
        descriptor->repeated = true;
        same->value = value;
        same->valueLength = valueLength;
        same->keyIndex = keyIndex;
        return OAMS_OK;
    }
    auto* attribute = static_cast<OamsAttribute*>(oams_alloc(env, sizeof(OamsAttribute)));
    if (!attribute)
        return OAMS_ERR_MEMORY;
    *attribute = OamsAttribute { keyLength, line, valueLength, value, keyIndex, nullptr };
    *tail = attribute;
    // tail is a reference to the caller's pointer, so the next line is appended behind this one
    // and the list keeps the order of the text.
    tail = &attribute->next;
    return OAMS_OK;
}

int32_t ParseText(OamsEnv env, OamsDescriptor descriptor, int32_t sizeBytes, int32_t mode)
{
    auto* text = reinterpret_cast<uint8_t*>(descriptor->text);
    int32_t skip = 0;
    // Steps over a UTF-8 byte order mark, whose bytes would otherwise become part of the first
    // key.
    if (sizeBytes >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF)
        skip = 3;
    int32_t length = 0;
    // Leaves the lines separated by zero bytes and reports the new length, which bounds the loop
    // below in place of sizeBytes.
    int32_t status = oams_normalizeText(text + skip, sizeBytes - skip, mode, &length);
    if (status)
        return status;
    char* line = descriptor->text + skip;
    char* end = line + length;
    OamsAttribute** tail = &descriptor->first;
    while (line < end) {
        auto* zero = static_cast<char*>(std::memchr(line, 0, static_cast<size_t>(end - line)));
        // The last line may end at the text's end without a separator. An empty line would be
        // refused by ParseLine, as it has no colon.
        char* lineEnd = zero ? zero : end;
        status = ParseLine(env, line, static_cast<int32_t>(lineEnd - line), descriptor, tail);
        if (status)
            return status;
        line = lineEnd + 1;
    }
    return OAMS_OK;
}

// Takes an empty value, "CLDC-1.0" or the system's own configuration, the last only if its name
// has 8 bytes too. CheckPairValue refuses empty values itself before it calls this.
bool ConfigurationAccepted(const char* value, int32_t length)
{
    const char* system = OamsDefaultConfiguration();
    return length == 0
        || (length == 8
            && (SameBytes(value, length, system, static_cast<int32_t>(std::strlen(system)))
                || SameBytes(value, length, "CLDC-1.0", 8)));
}

bool ProfileAccepted(const char* value, int32_t length)
{
    int32_t i = 0;
    while (i < length) {
        while (i < length && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        int32_t start = i;
        while (i < length && value[i] != ' ' && value[i] != '\t')
            ++i;
        if (i > start && !SameBytes(value + start, i - start, "MIDP-1.0", 8)
            && !SameBytes(value + start, i - start, "MIDP-2.0", 8))
            return false;
    }
    return true;
}

// Each of the three parts must lie between 0 and 99, so "1.99.0" passes and "1.100.0" does not.
bool VersionValid(const char* value, int32_t length)
{
    int32_t part[3];
    if (length == 0 || oams_parseVersion(value, length, &part[0], &part[1], &part[2]))
        return false;
    for (int32_t p : part)
        if (p < 0 || p > 99)
            return false;
    return true;
}

// "<name>, <icon>, <class>": a name and something after the second comma.
bool MidletValueValid(const char* value, int32_t length)
{
    int32_t itemLength = 0;
    const char* name = OamsListGetItem(value, length, 0, &itemLength, nullptr);
    if (!name || itemLength == 0)
        return false;
    const char* className = OamsListGetItem(value, length, 2, &itemLength, nullptr);
    return className && itemLength > 0;
}

// Checks the values first and the missing attributes afterwards, so a malformed version is
// reported even when the name is missing too. The JAR's URL and size are demanded of a JAD only.
int32_t CheckMandatory(OamsAttribute* list, int32_t mode)
{
    bool jad = mode == kOamsJadMode;
    bool seen[kOamsKeyCount] = {};
    if (!list)
        return OAMS_ERR_NO_NAME;
    for (OamsAttribute* a = list; a; a = a->next) {
        // The numbered keys have indexes of 1000 and above and unknown keys have -1; neither may
        // be used as a position in seen.
        if (a->keyIndex >= 0 && a->keyIndex < kOamsKeyCount)
            seen[a->keyIndex] = true;
        switch (a->keyIndex) {
        case kName:
        case kVendor:
            if (a->valueLength == 0)
                return OAMS_ERR_SYNTAX;
            break;
        case kVersion:
            if (!VersionValid(a->value, a->valueLength))
                return OAMS_ERR_SYNTAX;
            break;
        case kJarUrl:
        case kJarSize:
            // A manifest may carry these two with empty values.
            if (jad && a->valueLength == 0)
                return OAMS_ERR_SYNTAX;
            break;
        case kInstallNotify:
        case kDeleteNotify:
            // Exactly 256 bytes still pass.
            if (a->valueLength > kMaxNotifyBytes)
                return OAMS_ERR_NOTIFY_URL;
            break;
        case kOamsKeyMidletN:
            if (!MidletValueValid(a->value, a->valueLength))
                return OAMS_ERR_SYNTAX;
            break;
        default:
            break;
        }
    }
    if (!seen[kName])
        return OAMS_ERR_NO_NAME;
    if (!seen[kVendor])
        return OAMS_ERR_NO_VENDOR;
    if (!seen[kVersion])
        return OAMS_ERR_NO_VERSION;
    if (jad && !seen[kJarUrl])
        return OAMS_ERR_NO_JAR_URL;
    if (jad && !seen[kJarSize])
        return OAMS_ERR_NO_JAR_SIZE;
    return OAMS_OK;
}

bool SameValue(const OamsAttribute* a, const OamsAttribute* b)
{
    // Two missing attributes do not count as equal, so a name absent from both JAD and manifest is
    // reported as differing.
    return a && b && SameBytes(a->value, a->valueLength, b->value, b->valueLength);
}

// Configuration or profile for the pair: the JAD's when it has one, else the manifest's.
int32_t CheckPairValue(OamsDescriptor jad, OamsDescriptor manifest, int32_t index, int32_t absent,
    int32_t refused, bool (*accepted)(const char*, int32_t))
{
    OamsAttribute* a = jad ? FindByIndex(jad->first, index) : nullptr;
    // The manifest is asked only if the JAD lacks the attribute. An empty value in the JAD does
    // not fall back; it ends in OAMS_ERR_SYNTAX below.
    if (!a)
        a = FindByIndex(manifest->first, index);
    if (!a)
        return absent;
    if (a->valueLength == 0)
        return OAMS_ERR_SYNTAX;
    return accepted(a->value, a->valueLength) ? OAMS_OK : refused;
}

} // namespace

// Tests for null and for the all-ones handle before it reads the tag through the pointer.
bool oams_descriptorValid(OamsDescriptor descriptor)
{
    return descriptor && descriptor != OamsInvalid<OamsDescriptor>()
        && descriptor->tag == kOamsDescriptorTag;
}

// Gives 0 to 16 for a key of the table, 1000 or 1001 for a numbered one and -1 for others, which
// stay in the list and can be found by key. "MIDlet-Name" falls through to the table, since what
// follows the prefix is not a number.
int32_t oams_keyIndex(const char* key, int32_t length)
{
    if (IsNumbered(key, length, "MIDlet-Push-"))
        return kOamsKeyPushN;
    if (IsNumbered(key, length, "MIDlet-"))
        return kOamsKeyMidletN;
    for (int32_t i = 0; i < kOamsKeyCount; ++i)
        if (SameBytes(key, length, kOamsKeys[i], static_cast<int32_t>(std::strlen(kOamsKeys[i]))))
            return i;
    return -1;
}

// Takes over the text whatever the outcome: a failure frees it, success ties it to the descriptor,
// so a caller must not free it afterwards. The buffer needs sizeBytes + 1 bytes.
OamsDescriptor oams_descriptorFromText(
    OamsEnv env, uint8_t* text, int32_t sizeBytes, int32_t mode, int32_t* error)
{
    auto* descriptor
        = static_cast<OamsDescriptorRecord*>(oams_alloc(env, sizeof(OamsDescriptorRecord)));
    if (!descriptor) {
        oams_free(env, text);
        oams_setError(error, OAMS_ERR_MEMORY);
        return OamsInvalid<OamsDescriptor>();
    }
    *descriptor
        = OamsDescriptorRecord { kOamsDescriptorTag, reinterpret_cast<char*>(text), nullptr };
    text[sizeBytes] = 0;
    int32_t status = ParseText(env, descriptor, sizeBytes, mode);
    if (status) {
        // Also frees the attributes parsed before the bad line.
        FreeDescriptor(env, descriptor);
        oams_setError(error, status);
        return OamsInvalid<OamsDescriptor>();
    }
    oams_setError(error, OAMS_OK);
    return descriptor;
}

OamsDescriptor OamsJadOpen(
    OamsEnv env, int32_t sizeBytes, const uint8_t* address, OamsReadCallback read, int32_t* error)
{
    if (!oams_envValid(env) || sizeBytes <= 0 || (!address && !read)) {
        oams_setError(error, OAMS_ERR_ARGUMENT);
        return OamsInvalid<OamsDescriptor>();
    }
    // A private copy, because parsing writes zero bytes into the text; the extra byte takes the
    // closing zero.
    auto* text = static_cast<uint8_t*>(oams_alloc(env, static_cast<size_t>(sizeBytes) + 1));
    if (!text) {
        oams_setError(error, OAMS_ERR_MEMORY);
        return OamsInvalid<OamsDescriptor>();
    }
    // If both an address and a reader are given, the address is used.
    if (address) {
        std::memcpy(text, address, static_cast<size_t>(sizeBytes));
    } else if (!oams_readAll(read, text, 0, sizeBytes)) {
        // Freed here because oams_descriptorFromText has not taken the text over yet.
        oams_free(env, text);
        oams_setError(error, OAMS_ERR_ENTRY);
        return OamsInvalid<OamsDescriptor>();
    }
    return oams_descriptorFromText(env, text, sizeBytes, kOamsJadMode, error);
}

int32_t OamsDescriptorClose(OamsEnv env, OamsDescriptor descriptor)
{
    if (!oams_envValid(env) || !oams_descriptorValid(descriptor))
        return OAMS_ERR_ARGUMENT;
    FreeDescriptor(env, descriptor);
    return OAMS_OK;
}

int32_t OamsJadValidate(OamsEnv env, OamsDescriptor jad)
{
    if (!oams_envValid(env) || !oams_descriptorValid(jad))
        return OAMS_ERR_ARGUMENT;
    // Readers of the descriptor's text would take the first of two lines, this one the last.
    if (jad->repeated)
        return OAMS_ERR_REPEATED;
    int32_t status = CheckMandatory(jad->first, kOamsJadMode);
    if (status)
        return status;
    // Configuration and profile may be missing from a JAD; they are judged only when present.
    // OamsDescriptorCheckPair is what demands them from one of the two.
    if (OamsAttribute* a = FindByIndex(jad->first, kConfiguration))
        if (!ConfigurationAccepted(a->value, a->valueLength))
            return OAMS_ERR_CONFIGURATION;
    if (OamsAttribute* a = FindByIndex(jad->first, kProfile))
        if (!ProfileAccepted(a->value, a->valueLength))
            return OAMS_ERR_PROFILE;
    return OAMS_OK;
}

int32_t OamsManifestValidate(OamsEnv env, OamsDescriptor manifest)
{
    if (!oams_envValid(env) || !oams_descriptorValid(manifest))
        return OAMS_ERR_ARGUMENT;
    // Neither repeated keys nor the configuration and profile are checked here; the last two wait
    // for the pair check.
    return CheckMandatory(manifest->first, kOamsManifestMode);
}

int32_t OamsDescriptorCheckPair(
    OamsEnv env, OamsDescriptor jad, OamsDescriptor manifest, int32_t trusted)
{
    // Both null and the invalid handle mean that there is no JAD; any other value must be a valid
    // descriptor.
    bool hasJad = jad && jad != OamsInvalid<OamsDescriptor>();
    if (!oams_envValid(env) || !oams_descriptorValid(manifest)
        || (hasJad && !oams_descriptorValid(jad)))
        return OAMS_ERR_ARGUMENT;
    if (!hasJad)
        jad = nullptr;
    if (trusted == 1) {
        // A trusted suite cannot be checked without its JAD.
        if (!jad)
            return OAMS_ERR_ARGUMENT;
        for (OamsAttribute* a = jad->first; a; a = a->next) {
            // Only attributes present in both are compared, byte for byte, so one that stands in
            // the JAD alone is no difference.
            OamsAttribute* m = FindByKey(manifest->first, a->key, a->keyLength);
            if (m && !SameValue(a, m))
                return OAMS_ERR_TRUSTED_DIFFERS;
        }
    } else if (jad) {
        // For an untrusted suite only name, vendor and version must agree, in this order; the
        // first difference decides the code.
        const int32_t checks[3][2] = { { kName, OAMS_ERR_NAME_DIFFERS },
            { kVendor, OAMS_ERR_VENDOR_DIFFERS }, { kVersion, OAMS_ERR_VERSION_DIFFERS } };
        for (const auto& [index, code] : checks)
            if (!SameValue(FindByIndex(jad->first, index), FindByIndex(manifest->first, index)))
                return code;
    }
    // Looked up by key, because the shared index of the numbered keys would also accept
    // "MIDlet-2". Either descriptor may supply it.
    if (!FindByKey(manifest->first, "MIDlet-1", 8)
        && !(jad && FindByKey(jad->first, "MIDlet-1", 8)))
        return OAMS_ERR_NO_MIDLET;
    int32_t status = CheckPairValue(jad, manifest, kConfiguration, OAMS_ERR_NO_CONFIGURATION,
        OAMS_ERR_CONFIGURATION, ConfigurationAccepted);
    if (status)
        return status;
    return CheckPairValue(
        jad, manifest, kProfile, OAMS_ERR_NO_PROFILE, OAMS_ERR_PROFILE, ProfileAccepted);
}

// Copies the attribute records but not the texts. Example: a manifest with A=1, B=2 and a JAD with
// B=3, C=4 give A=1, B=3, C=4. Both handles must be valid here; there is no merging without a JAD.
OamsDescriptor OamsDescriptorMerge(
    OamsEnv env, OamsDescriptor jad, OamsDescriptor manifest, int32_t* error)
{
    if (!oams_envValid(env) || !oams_descriptorValid(jad) || !oams_descriptorValid(manifest)) {
        oams_setError(error, OAMS_ERR_ARGUMENT);
        return OamsInvalid<OamsDescriptor>();
    }
    auto* merged
        = static_cast<OamsDescriptorRecord*>(oams_alloc(env, sizeof(OamsDescriptorRecord)));
    if (!merged) {
        oams_setError(error, OAMS_ERR_MEMORY);
        return OamsInvalid<OamsDescriptor>();
    }
    *merged = OamsDescriptorRecord { kOamsDescriptorTag, nullptr, nullptr };
    OamsAttribute** tail = &merged->first;
    auto append = [&](const OamsAttribute& from) {
        auto* copy = static_cast<OamsAttribute*>(oams_alloc(env, sizeof(OamsAttribute)));
        if (!copy)
            return false;
        *copy = from;
        // The copied link still points into the source's list. Without this, the merged list would
        // run on into it and freeing the merged one would free the source's attributes.
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
        return true;
    };
    bool ok = true;
    for (OamsAttribute* m = manifest->first; ok && m; m = m->next)
        ok = append(*m);
    for (OamsAttribute* j = jad->first; ok && j; j = j->next) {
        if (OamsAttribute* same = FindByKey(merged->first, j->key, j->keyLength)) {
            same->value = j->value;
            same->valueLength = j->valueLength;
            same->keyIndex = j->keyIndex;
        } else {
            ok = append(*j);
        }
    }
    if (!ok) {
        // Frees the copies made so far; the two sources stay as they were.
        FreeDescriptor(env, merged);
        oams_setError(error, OAMS_ERR_MEMORY);
        return OamsInvalid<OamsDescriptor>();
    }
    oams_setError(error, OAMS_OK);
    return merged;
}

const char* OamsDescriptorGetValueByIndex(
    OamsEnv env, OamsDescriptor descriptor, int32_t index, int32_t* length, int32_t* error)
{
    if (!oams_envValid(env) || !oams_descriptorValid(descriptor) || !length) {
        oams_setError(error, OAMS_ERR_ARGUMENT);
        return nullptr;
    }
    // Only the 17 table positions are allowed. The numbered keys' indexes 1000 and 1001 are
    // refused, as they do not name a single attribute.
    if (index < 0 || index >= kOamsKeyCount) {
        oams_setError(error, OAMS_ERR_INDEX);
        return nullptr;
    }
    OamsAttribute* a = FindByIndex(descriptor->first, index);
    if (!a) {
        oams_setError(error, OAMS_ERR_ABSENT);
        return nullptr;
    }
    *length = a->valueLength;
    oams_setError(error, OAMS_OK);
    return a->value;
}

// Finds numbered and unknown keys as well, which the lookup by index cannot. As there, length is
// required and is written only on success, while error may be left out.
const char* OamsDescriptorGetValueByKey(OamsEnv env, OamsDescriptor descriptor, const char* key,
    int32_t keyLength, int32_t* length, int32_t* error)
{
    if (!oams_envValid(env) || !oams_descriptorValid(descriptor) || !key || keyLength <= 0
        || !length) {
        oams_setError(error, OAMS_ERR_ARGUMENT);
        return nullptr;
    }
    OamsAttribute* a = FindByKey(descriptor->first, key, keyLength);
    if (!a) {
        oams_setError(error, OAMS_ERR_ABSENT);
        return nullptr;
    }
    *length = a->valueLength;
    oams_setError(error, OAMS_OK);
    return a->value;
}

int32_t OamsDescriptorGetVersion(
    OamsEnv env, OamsDescriptor descriptor, int32_t* major, int32_t* minor, int32_t* micro)
{
    int32_t length = 0;
    int32_t error = OAMS_OK;
    // A missing version returns OAMS_ERR_ABSENT from the lookup. The parts are handed out as
    // parsed, without the limit of 99 that the validators apply.
    const char* value = OamsDescriptorGetValueByIndex(env, descriptor, kVersion, &length, &error);
    if (!value)
        return error;
    return oams_parseVersion(value, length, major, minor, micro);
}

// The "MIDlet-Icon" value as an entry name (a leading '/' dropped).
const char* oams_iconName(OamsEnv env, OamsDescriptor descriptor, int32_t* length, int32_t* error)
{
    const char* value = OamsDescriptorGetValueByIndex(env, descriptor, kIcon, length, error);
    // Drops one slash only: "/icon.png" with length 9 becomes "icon.png" with length 8. The length
    // is read only after the null check, as a failed lookup does not set it.
    if (value && *length > 0 && value[0] == '/') {
        ++value;
        --*length;
    }
    return value;
}
