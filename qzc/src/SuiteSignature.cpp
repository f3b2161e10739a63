// The signature check of a suite, its certificate chains and the table that maps trusted roots
// to protection domains.
#include "qzc/src/SuiteSignature.h"

#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Utf.h"
#include "qzc/src/TextFields.h"
#include "qzc/src/qzfs2_rom.h"
#include "utils/Base64.h"
#include "utils/TextLine.h"
#include "utils/TraceLog.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Filled from the ROM file at the first domain lookup. The order of the entries matters, because
// the first matching pattern decides the domain.
struct CertificateTableState {
    std::vector<CertificateTableEntry> entries;
};

CertificateTableState& Table() { return platform::win::Module<CertificateTableState>(); }
// An empty table makes the next FindDomainForRootSubject load it again.
void ResetTableForTests() { Table().entries.clear(); }

// n numbers the chain and m the place in it: "MIDlet-Certificate-1-1" is the signer of chain 1,
// "MIDlet-Certificate-1-2" the issuer of that signer. Both count from 1.
std::string CertificateName(int32_t n, int32_t m)
{
    char name[64];
    std::snprintf(name, sizeof name, "MIDlet-Certificate-%d-%d", n, m);
    return name;
}

bool DecodeCertificate(
    const DescriptorAttributeMap& attributes, int32_t n, int32_t m, Certificate& certificate)
{
    // A missing attribute and text that is not Base64 both leave this empty, so either one makes
    // the function return false.
    ByteArray der;
    GetAttributeBytes(attributes, CertificateName(n, m), der);
    return der.GetSize() > 0 && certificate.CreateFromByteArray(der);
}

std::string Narrow(const std::u16string& text) { return platform::win::ToUtf8(text); }

// Owners of the provider's objects.
struct StoreCloser {
    void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
struct ChainFreer {
    void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
struct ProviderReleaser {
    void operator()(CryptProvImpl* provider) const { CryptReleaseContext(provider, 0); }
};
struct KeyDestroyer {
    void operator()(CryptKeyImpl* key) const { CryptDestroyKey(key); }
};

} // namespace

MIVREL_TEST_RESET(Services, ResetTableForTests);

// ---- wrappers

bool Certificate::Create(const BYTE* der, int sizeBytes)
{
    // Releasing first lets one object be filled repeatedly without leaking, and leaves it empty
    // when the new data is refused.
    Release();
    if (!der || sizeBytes <= 0)
        return false;
    // The context keeps its own copy of the encoded bytes, so the caller may free der afterwards.
    m_context = CertCreateCertificateContext(
        X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der, static_cast<DWORD>(sizeBytes));
    return m_context != nullptr;
}

bool Certificate::CreateFromByteArray(const ByteArray& der)
{
    return Create(der.GetData(), der.GetSize());
}

// Takes over one reference, which Release later gives back. A caller that only borrows a context
// has to pass a duplicate, as VerifyCertChain does; otherwise the context would be freed twice.
void Certificate::Adopt(PCCERT_CONTEXT context)
{
    Release();
    m_context = context;
}

DWORD Certificate::GetCertificateChain(HCERTSTORE intermediates, PCCERT_CHAIN_CONTEXT* chain) const
{
    *chain = nullptr;
    if (!m_context)
        return 0xFFFFFFFF;
    // A return of 0xFFFFFFFF goes with a null chain. Any other value is the set of trust error
    // bits of a chain that was built, 0 meaning none, and the caller then has to free that chain
    // even if bits are set.
    CERT_CHAIN_PARA parameters {};
    parameters.cbSize = sizeof parameters;
    if (!CertGetCertificateChain(
            nullptr, m_context, nullptr, intermediates, &parameters, 0, nullptr, chain)
        || !*chain)
        return 0xFFFFFFFF;
    return (*chain)->TrustStatus.dwErrorStatus;
}

std::u16string Certificate::GetSubjectName() const
{
    return m_context ? CertNameBlobToString(m_context->pCertInfo->Subject) : std::u16string();
}

void Certificate::Release()
{
    if (m_context)
        CertFreeCertificateContext(m_context);
    // Cleared so that a later Release or Adopt does not free the same context again.
    m_context = nullptr;
}

CryptHash::~CryptHash()
{
    if (m_hash)
        CryptDestroyHash(m_hash);
}

bool CryptHash::create(HCRYPTPROV provider, DWORD algorithm)
{
    return CryptCreateHash(provider, algorithm, nullptr, 0, &m_hash) != FALSE;
}

// ---- small helpers

std::string TrimLeadingWhitespace(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first);
}

void Base64DecodeToByteArray(const std::string& text, ByteArray& bytes)
{
    // The text length is a sufficient buffer size, as four Base64 characters yield at most three
    // bytes. Base64Decode receives that capacity in size and replaces it with the real count:
    // "AQID" is given 4 and ends with 3.
    bytes.Resize(static_cast<int>(text.size()));
    int size = bytes.GetSize();
    if (text.empty()
        || Base64Decode(text.data(), static_cast<int>(text.size()), bytes.GetData(), &size) != 1) {
        // An empty array is the only sign of failure; callers test the size.
        bytes.Resize(0);
        return;
    }
    bytes.Resize(size);
}

void ReverseBytesInto(const ByteArray& from, ByteArray& to)
{
    const int n = from.GetSize();
    // The two arrays have to be different objects, since the target is resized and overwritten
    // while the source is read. 1, 2, 3 becomes 3, 2, 1.
    to.Resize(n);
    for (int i = 0; i < n; ++i)
        *to.ElementAddress(i) = from.GetAt(n - 1 - i);
}

std::u16string CertNameBlobToString(const CERT_NAME_BLOB& name)
{
    const DWORD encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    // The patterns of the certificate table are searched for in text of this form, so other flags
    // could stop roots from matching.
    const DWORD type = CERT_X500_NAME_STR | CERT_NAME_STR_SEMICOLON_FLAG;
    // The first call only measures, and its count includes the NUL; a length of 1 is therefore an
    // empty name. The NUL is cut off again after the second call.
    const DWORD length = CertNameToStrW(encoding, &name, type, nullptr, 0);
    if (length <= 1)
        return {};
    std::u16string text(length, u'\0');
    CertNameToStrW(encoding, &name, type, text.data(), length);
    text.resize(length - 1);
    return text;
}

const char16_t* CertTrustStatusText(DWORD status)
{
    // Compares the whole status, not single bits: 0x20 has a text, but 0x21, an untrusted root
    // that is also out of date, falls to the default.
    switch (status) {
    case 0:
        return u"No error found for this certificate or chain.";
    case 0x1:
        return u"This certificate or one of the certificates in the certificate chain is not "
               u"time-valid.";
    case 0x2:
        return u"Certificates in the chain are not properly time-nested.";
    case 0x4:
        return u"Trust for this certificate or one of the certificates in the certificate chain "
               u"has been revoked.";
    case 0x8:
        return u"The certificate or one of the certificates in the certificate chain does not "
               u"have a valid signature.";
    case 0x10:
        return u"The certificate or certificate chain is not valid in its proposed usage.";
    case 0x20:
        return u"The certificate or certificate chain is based on an untrusted root.";
    case 0x40:
        return u"The revocation status of the certificate or one of thecertificates in the "
               u"certificate chain is unknown.";
    case 0x80:
        return u"One of the certificates in the chain was issued by a certification authority "
               u"that the original certificate had certified.";
    case 0x10000:
        return u"The certificate chain is not complete.\n";
    case 0x20000:
        return u"A CTL used to create this chain was not time-valid.\n";
    case 0x40000:
        return u"A CTL used to create this chain did not have a valid signature.\n";
    case 0x80000:
        return u"A CTL used to create this chain is not valid for this usage.\n";
    default:
        return u"(No such status)";
    }
}

std::vector<std::u16string> SplitWString(const std::u16string& text, char16_t separator)
{
    std::vector<std::u16string> pieces;
    SplitTextW(text, separator, 0, pieces);
    return pieces;
}

int32_t ReadTextLineW(const std::u16string& text, size_t& position, std::u16string& line)
{
    // An empty line still returns 1, so 0 means only that the text is used up. For "a\r\nb" the
    // first call gives "a" and moves the position to 3, past both end characters.
    if (position >= text.size())
        return 0;
    size_t end = position;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    line = text.substr(position, end - position);
    if (end < text.size() && text[end] == u'\r') {
        if (++end < text.size() && text[end] == u'\n')
            ++end;
    } else if (end < text.size()) {
        ++end;
    }
    position = end;
    return 1;
}

// ---- descriptor attributes

void ParseDescriptorAttributes(const char* text, int32_t length, DescriptorAttributeMap& attributes)
{
    // Joins wrapped lines into one attribute, then splits it at the first ": ". A null text is
    // read as an empty one.
    attributes.clear();
    TextLineReader reader { text, text ? length : 0, 0 };
    std::string line;
    int next = 0;
    while (ReadTextLine(reader, line, &next, 0)) {
        // Reached only by a line with no attribute before it to continue, so it is dropped.
        if (line.find(": ") == std::string::npos)
            continue;
        std::string following;
        // Lines without ": " continue the attribute before them.
        while (ReadTextLine(reader, following, &next, 1)
            && following.find(": ") == std::string::npos) {
            line += TrimLeadingWhitespace(following);
            // The following line is consumed only here. One that holds ": " leaves the position
            // alone, and the outer loop reads it as the next attribute.
            reader.position = next;
        }
        // "A: b: c" gives the name "A" and the value "b: c". When a name occurs twice, the later
        // value replaces the earlier one.
        const size_t colon = line.find(": ");
        attributes[line.substr(0, colon)] = line.substr(colon + 2);
    }
}

std::string GetAttributeText(const DescriptorAttributeMap& attributes, const std::string& name)
{
    // An absent attribute and an empty one look the same here; code that has to tell them apart
    // uses count() on the map.
    const auto found = attributes.find(name);
    return found == attributes.end() ? std::string() : found->second;
}

void GetAttributeBytes(
    const DescriptorAttributeMap& attributes, const std::string& name, ByteArray& bytes)
{
    Base64DecodeToByteArray(GetAttributeText(attributes, name), bytes);
}

bool HasCertificateChain(const DescriptorAttributeMap& attributes, int32_t n)
{
    return attributes.count(CertificateName(n, 1)) != 0;
}

// ---- the certificate table

void LoadCertificateTable()
{
    // Appends to the table, so it is meant to run while the table is empty; a second run would
    // double the entries.
    uint32_t size = 0;
    const uint8_t* bytes = qzfs_rom_getFileDataPointer(kCertificateTableFile, &size);
    if (!bytes || size < 2)
        return;
    // The first two bytes are skipped and the rest is read as little-endian 16-bit units: 41 00
    // becomes 0x0041, 'A'. An odd last byte is left out, so 7 bytes give two units.
    std::u16string text((size - 2) / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    size_t position = 0;
    std::u16string line;
    std::vector<std::u16string> fields;
    while (ReadTextLineW(text, position, line)) {
        if (line.empty())
            continue;
        SplitTextW(line, u'\t', 0, fields);
        // The domain id is the run of digits at the start of the first field, 0 when there are
        // none. Fields after the third are ignored, and a shorter line is traced and passed over.
        if (fields.size() >= 3) {
            Table().entries.push_back({ DecimalPrefixValueW(fields[0]), fields[1], fields[2] });
        } else if (!fields.empty()) {
            TraceA(kTraceNone, nullptr, 0, 1, 0, "line error: \"%s\"\n", Narrow(line).c_str());
        }
    }
}

// Does not load anything itself: the table is empty until a domain lookup or LoadCertificateTable
// has run.
const std::vector<CertificateTableEntry>& CertificateTable() { return Table().entries; }

int32_t FindDomainForRootSubject(const std::u16string& subject)
{
    // If the ROM file is missing or yields no entry, the table stays empty and each lookup tries
    // the load again.
    if (Table().entries.empty())
        LoadCertificateTable();
    for (const CertificateTableEntry& entry : Table().entries) {
        // The pattern may stand anywhere in the subject, and table order decides between two that
        // match. An empty pattern has to be skipped, because find() would report it at position 0
        // of every subject.
        if (!entry.subjectPattern.empty() && subject.find(entry.subjectPattern) != subject.npos)
            return entry.domainId;
    }
    // The same value as an entry of domain 0, so callers cannot tell an unlisted root from one
    // listed there.
    return 0;
}

// ---- chains

bool VerifyCertChain(
    const DescriptorAttributeMap& attributes, int32_t n, int32_t* domainId, DWORD* errorStatus)
{
    *domainId = -1;
    // Works in two stages. The loop checks the descriptor's certificates pair by pair from the
    // signer upwards and collects the issuers; then the platform builds a chain from the signer
    // with their help, and the root of that chain decides the domain.
    Certificate signer;
    if (!DecodeCertificate(attributes, n, 1, signer))
        return false;
    // The issuers the descriptor supplies, for the chain built from the signer: the platform then
    // requires each of them to be a CA that signed its subject, not only a holder of a key.
    std::unique_ptr<CertStoreImpl, StoreCloser> intermediates(
        CertOpenStore(CERT_STORE_PROV_MEMORY, 0, nullptr, 0, nullptr));
    if (!intermediates)
        return false;
    Certificate current;
    current.Adopt(CertDuplicateCertificateContext(signer.Get()));
    for (int32_t m = 2;; ++m) {
        // Tested before looking for the next certificate, so the last one of the chain is checked
        // too. The null time means now; a non-zero result is before or after the validity period.
        if (CertVerifyTimeValidity(nullptr, current.Get()->pCertInfo) != 0) {
            if (errorStatus)
                *errorStatus |= CERT_TRUST_IS_NOT_TIME_VALID;
            return false;
        }
        // The first missing number ends the chain. An attribute that is present but does not
        // decode fails the whole chain below instead of shortening it.
        if (!attributes.count(CertificateName(n, m)))
            break;
        Certificate issuer;
        if (!DecodeCertificate(attributes, n, m, issuer))
            return false;
        // Goes in as the checks wanted and comes back with the bits of those that failed. The call
        // can return TRUE with bits still set, so both results are tested.
        DWORD flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG;
        if (!CertVerifySubjectCertificateContext(current.Get(), issuer.Get(), &flags)
            || flags != 0) {
            // Bits are added, not assigned, so the caller has to start from 0. A bad signature is
            // reported ahead of a bad date when both fail.
            if (errorStatus)
                *errorStatus |= (flags & CERT_STORE_SIGNATURE_FLAG)
                    ? CERT_TRUST_IS_NOT_SIGNATURE_VALID
                    : CERT_TRUST_IS_NOT_TIME_VALID;
            return false;
        }
        // The store keeps its own copy, so the issuer can be released at the end of this round.
        CertAddCertificateContextToStore(
            intermediates.get(), issuer.Get(), CERT_STORE_ADD_ALWAYS, nullptr);
        // The duplicate gives current its own reference; issuer drops the one it holds when the
        // round ends.
        current.Adopt(CertDuplicateCertificateContext(issuer.Get()));
    }
    PCCERT_CHAIN_CONTEXT built = nullptr;
    const DWORD status = signer.GetCertificateChain(intermediates.get(), &built);
    std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer> chain(built);
    // Leaves before the status is used: without a chain it is 0xFFFFFFFF, which would set every
    // bit in errorStatus.
    if (!chain)
        return false;
    if (status != 0) {
        if (errorStatus)
            *errorStatus |= status;
        TraceA(kTraceNone, "VerifyCertChain", 0, 1, 0,
            "Certificate::GetCertificateChain() failed, dwErrorStatus = %d, reason=%s ",
            static_cast<int>(status), Narrow(CertTrustStatusText(status)).c_str());
        return false;
    }
    // The root is the last element of the last simple chain: with one chain of three certificates,
    // rgpChain[0]->rgpElement[2].
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[chain->cChain - 1];
    Certificate root;
    // Duplicated because chain.reset() frees the chain's own reference before the subject is read.
    root.Adopt(
        CertDuplicateCertificateContext(simple->rgpElement[simple->cElement - 1]->pCertContext));
    chain.reset();
    const std::u16string subject = root.GetSubjectName();
    TraceA(kTraceNone, nullptr, 0, 1, 0, "[VerifyCertChain] RootSubject=\"%s\"\n",
        Narrow(subject).c_str());
    *domainId = FindDomainForRootSubject(subject);
    // True means that the chain holds, even if its root is in no table entry; the domain is then
    // 0.
    return true;
}

int32_t SelectBestCertificateChain(
    const DescriptorAttributeMap& attributes, int32_t* bestDomainId, int32_t* bestChain)
{
    *bestDomainId = 0;
    *bestChain = 1;
    // 0 means no chain, 1 that chains exist but none reached a domain above 0, and 2 that one was
    // chosen.
    int32_t result = 0;
    // Chains have to be numbered without gaps: with 1 and 3 present, the loop stops at 2.
    for (int32_t n = 1; HasCertificateChain(attributes, n); ++n) {
        result = std::max(result, 1);
        int32_t domainId = -1;
        // Strictly greater, so the lower number wins a tie: chains 1 to 3 with domains 2, 5 and 5
        // select chain 2.
        if (VerifyCertChain(attributes, n, &domainId) && domainId > *bestDomainId) {
            *bestDomainId = domainId;
            *bestChain = n;
            result = 2;
        }
    }
    return result;
}

// ---- the signature

void GetPublicKeyBlob(PCCERT_CONTEXT certificate, ByteArray& blob)
{
    // Emptied first, so that each failure below leaves an empty blob, which VerifyJarWithSignature
    // takes as "no key".
    blob.Resize(0);
    const CERT_PUBLIC_KEY_INFO& key = certificate->pCertInfo->SubjectPublicKeyInfo;
    std::printf("PubKey.Algorithm.pszObjId = %s\n", key.Algorithm.pszObjId);
    // This is the identifier of DSA keys; any other algorithm is decoded as RSA, into the blob
    // form that CryptImportKey accepts.
    const bool dss = std::strcmp(key.Algorithm.pszObjId, "1.2.840.10040.4.1") == 0;
    const DWORD type = dss ? X509_DSS_PUBLICKEY : RSA_CSP_PUBLICKEYBLOB;
    const DWORD flags = dss ? 8 : CRYPT_DECODE_NOCOPY_FLAG;
    DWORD size = 0;
    // With no buffer the call only reports the size needed; the second call fills the resized
    // blob.
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, type, key.PublicKey.pbData, key.PublicKey.cbData,
            flags, nullptr, nullptr, &size)
        || size == 0)
        return;
    blob.Resize(static_cast<int>(size));
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, type, key.PublicKey.pbData, key.PublicKey.cbData,
            flags, nullptr, blob.GetData(), &size))
        blob.Resize(0);
}

int32_t VerifyJarWithSignature(
    const Certificate& signer, const uint8_t* jar, int32_t jarLength, const ByteArray& signature)
{
    // Hashes the whole jar with SHA-1 and checks the signature with the signer's public key. 0
    // means it matches, -1 that it does not, and -2 that the check could not be carried out. The
    // signer has to hold a certificate, since its context is read without a test.
    ByteArray blob;
    GetPublicKeyBlob(signer.Get(), blob);
    HCRYPTPROV acquired = nullptr;
    if (!CryptAcquireContextW(&acquired, nullptr, nullptr, PROV_RSA_FULL, 0)) {
        TraceA(kTraceNone, "VerifyJarWithSignature", 0, 1, 0, "CryptAcquireContext() failed.");
        return -2;
    }
    std::unique_ptr<CryptProvImpl, ProviderReleaser> provider(acquired);
    CryptHash hash;
    if (!hash.create(provider.get(), CALG_SHA1)) {
        TraceA(kTraceNone, "VerifyJarWithSignature", 0, 1, 0, "hash.create() failed");
        return -2;
    }
    if (!CryptHashData(hash.Get(), jar, static_cast<DWORD>(jarLength), 0)) {
        TraceA(kTraceNone, "VerifyJarWithSignature", 0, 1, 0, "hash.HashData() failed.");
        return -2;
    }
    HCRYPTKEY imported = nullptr;
    if (blob.GetSize() == 0
        || !CryptImportKey(provider.get(), blob.GetData(), static_cast<DWORD>(blob.GetSize()),
            nullptr, CRYPT_EXPORTABLE, &imported)) {
        TraceA(kTraceNone, "VerifyJarWithSignature", 0, 1, 0, "CryptImportKey() failed.");
        return -2;
    }
    // Declared after the provider and the hash, so it is destroyed first and the provider last;
    // both handles have to be gone before their provider is released.
    std::unique_ptr<CryptKeyImpl, KeyDestroyer> key(imported);
    ByteArray reversed;
    // The descriptor carries the signature with its most significant byte first, while
    // CryptVerifySignatureW expects the least significant byte first.
    ReverseBytesInto(signature, reversed);
    if (CryptVerifySignatureW(hash.Get(), reversed.GetData(),
            static_cast<DWORD>(reversed.GetSize()), key.get(), nullptr, 0))
        return 0;
    // Has to follow the failed call directly, since another API call could overwrite the error.
    // Only this code says that the signature is wrong.
    if (GetLastError() == NTE_BAD_SIGNATURE) {
        TraceW(kTraceNone, "VerifyJarWithSignature", 0, 1, 0,
            u"CryptVerifySignature() failed,  NTE_BAD_SIGNATURE.");
        return -1;
    }
    return -2;
}

int32_t kjava_ext_checkIntegrity(const char* descriptor, int32_t descriptorLength,
    const uint8_t* jar, int32_t jarLength, int32_t* domainId)
{
    // Keeps exceptions, such as a failed allocation, from reaching the caller; they become -2.
    try {
        *domainId = 0;
        DescriptorAttributeMap attributes;
        ParseDescriptorAttributes(descriptor, descriptorLength, attributes);
        // Without this attribute the suite counts as unsigned, which is 0 and not an error.
        if (!attributes.count("MIDlet-Jar-RSA-SHA1"))
            return 0;
        ByteArray signature;
        GetAttributeBytes(attributes, "MIDlet-Jar-RSA-SHA1", signature);
        // A signature that is present but unreadable is a failure, so damaged text is not mistaken
        // for an unsigned suite.
        if (signature.GetSize() == 0)
            return -1;
        int32_t chosenDomain = 0;
        int32_t chosenChain = 1;
        // Only 2 will do: a chain that holds but whose root gives domain 0 is refused as well.
        if (SelectBestCertificateChain(attributes, &chosenDomain, &chosenChain) != 2)
            return -1;
        TraceA(kTraceNone, "kjava_ext_checkIntegrity", 0, 1, 0, "domainId = %d", chosenDomain);
        // The selection hands back only the chain's number, so its first certificate is decoded
        // again here.
        Certificate signer;
        if (!DecodeCertificate(attributes, chosenChain, 1, signer))
            return -1;
        TraceA(kTraceNone, "kjava_ext_checkIntegrity", 0, 1, 0, "Cert for signing= \"%s\"",
            Narrow(signer.GetSubjectName()).c_str());
        const int32_t verdict = VerifyJarWithSignature(signer, jar, jarLength, signature);
        // The domain is passed out only once the jar's signature matches; on the other paths the
        // caller keeps 0. The verdict 0 becomes 1 here, because 0 already stands for unsigned.
        if (verdict == 0) {
            *domainId = chosenDomain;
            return 1;
        }
        return verdict;
    } catch (const std::exception& e) {
        TraceA(kTraceError, "kjava_ext_checkIntegrity", 0, 1, 0, "%s", e.what());
        return -2;
    }
}

int32_t VerifyDescriptorSignature(const char* descriptor, int32_t descriptorLength,
    int32_t* domainId, int32_t* chainIndex, uint32_t* errorFlags)
{
    *domainId = 0;
    *chainIndex = 0;
    *errorFlags = 0;
    try {
        // Judges only the chains, without a jar or its signature: 0 for no chain, 1 when none
        // holds, 2 when at least one does.
        DescriptorAttributeMap attributes;
        ParseDescriptorAttributes(descriptor, descriptorLength, attributes);
        int32_t result = 0;
        for (int32_t n = 1; HasCertificateChain(attributes, n); ++n) {
            result = std::max(result, 1);
            int32_t domain = -1;
            // Fresh for each chain. It stays 0 when a certificate does not decode, so a result of
            // 1 can come with no error flags at all.
            DWORD status = 0;
            if (VerifyCertChain(attributes, n, &domain, &status)) {
                // The first chain that holds is taken even with domain 0; later ones need a higher
                // domain. One chain with an unlisted root thus gives 2 here, but 1 from
                // SelectBestCertificateChain.
                if (result < 2 || domain > *domainId) {
                    *domainId = domain;
                    *chainIndex = n;
                }
                result = 2;
            } else {
                *errorFlags |= status;
            }
        }
        return result;
    } catch (const std::exception& e) {
        TraceA(kTraceError, "VerifyDescriptorSignature", 0, 1, 0, "%s", e.what());
        // The same answer as for chains that do not hold, so an exception is not reported as an
        // unsigned descriptor.
        return 1;
    }
}
