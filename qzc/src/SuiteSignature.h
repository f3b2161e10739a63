// Signed MIDlet suites: the descriptor's "MIDlet-Jar-RSA-SHA1" (an RSA signature over the SHA-1
// of the whole JAR, Base64) and its certificate chains "MIDlet-Certificate-<n>-<m>" (Base64 DER,
// m = 1 the signer, each next m its issuer). A chain that reaches a root of the handset's trust
// store earns the protection domain that "rom://midlet/permission/CertificateTable.txt" gives
// that root's subject. No exception leaves these functions.
#pragma once

#include "platform/crypt/Crypt.h"
#include "utils/ByteArray.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr const char* kCertificateTableFile = "rom://midlet/permission/CertificateTable.txt";

// Attribute name to value, byte for byte as in the descriptor.
using DescriptorAttributeMap = std::map<std::string, std::string>;

struct CertificateTableEntry {
    int32_t domainId;
    std::u16string label;
    std::u16string subjectPattern;
};

// Owns at most one certificate context.
class Certificate {
public:
    Certificate() = default;
    ~Certificate() { Release(); }
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;

    // From DER bytes; false (and nothing held) when they are no certificate.
    bool Create(const BYTE* der, int sizeBytes);
    bool CreateFromByteArray(const ByteArray& der);
    // Takes over a context the caller duplicated.
    void Adopt(PCCERT_CONTEXT context);
    // Builds the chain up to a root of the trust store, with the certificates of `intermediates`
    // (may be null); the chain's error status, or 0xFFFFFFFF when no chain was built. The caller
    // frees *chain.
    DWORD GetCertificateChain(HCERTSTORE intermediates, PCCERT_CHAIN_CONTEXT* chain) const;
    std::u16string GetSubjectName() const;
    void Release();
    PCCERT_CONTEXT Get() const { return m_context; }

private:
    PCCERT_CONTEXT m_context = nullptr;
};

// Owns at most one hash of a provider.
class CryptHash {
public:
    CryptHash() = default;
    ~CryptHash();
    CryptHash(const CryptHash&) = delete;
    CryptHash& operator=(const CryptHash&) = delete;
    bool create(HCRYPTPROV provider, DWORD algorithm);
    HCRYPTHASH Get() const { return m_hash; }

private:
    HCRYPTHASH m_hash = nullptr;
};

// 0 unsigned (domain 0), 1 verified with *domainId > 0, -1 signed but not acceptable, -2 the
// digest or signature machinery failed.
int32_t kjava_ext_checkIntegrity(const char* descriptor, int32_t descriptorLength,
    const uint8_t* jar, int32_t jarLength, int32_t* domainId);
// For the manager's descriptor check: 0 no chain (domain 0), 1 chains and none verified (the OR
// of their trust error bits in *errorFlags), 2 one verified (the highest domain, its chain).
int32_t VerifyDescriptorSignature(const char* descriptor, int32_t descriptorLength,
    int32_t* domainId, int32_t* chainIndex, uint32_t* errorFlags);

// 0 no chain, 1 chains and none acceptable, 2 the best in *bestDomainId, *bestChain.
int32_t SelectBestCertificateChain(
    const DescriptorAttributeMap& attributes, int32_t* bestDomainId, int32_t* bestChain);
// Chain n verified; *domainId is its root's table domain (0 for none), -1 on entry. The trust
// error bits of a chain that failed its build go to *errorStatus when given.
bool VerifyCertChain(const DescriptorAttributeMap& attributes, int32_t n, int32_t* domainId,
    DWORD* errorStatus = nullptr);
// 0 the signature holds, -1 it does not, -2 any other failure.
int32_t VerifyJarWithSignature(
    const Certificate& signer, const uint8_t* jar, int32_t jarLength, const ByteArray& signature);
int32_t FindDomainForRootSubject(const std::u16string& subject);
void LoadCertificateTable();
// The process-wide table, for tests and the manager's domain names.
const std::vector<CertificateTableEntry>& CertificateTable();
// The name the certificate table gives a domain, "untrusted" when it names none.
std::u16string GetDomainNameById(int32_t domainId);

void ParseDescriptorAttributes(
    const char* text, int32_t length, DescriptorAttributeMap& attributes);
std::string GetAttributeText(const DescriptorAttributeMap& attributes, const std::string& name);
// Empty when absent or when the text does not decode.
void GetAttributeBytes(
    const DescriptorAttributeMap& attributes, const std::string& name, ByteArray& bytes);
bool HasCertificateChain(const DescriptorAttributeMap& attributes, int32_t n);
std::u16string CertNameBlobToString(const CERT_NAME_BLOB& name);
// The signer's RSA public-key blob; empty on failure.
void GetPublicKeyBlob(PCCERT_CONTEXT certificate, ByteArray& blob);
void ReverseBytesInto(const ByteArray& from, ByteArray& to);
const char16_t* CertTrustStatusText(DWORD status);
void Base64DecodeToByteArray(const std::string& text, ByteArray& bytes);
std::string TrimLeadingWhitespace(const std::string& text);
// SplitTextW (TextFields.h) with the empty pieces dropped.
std::vector<std::u16string> SplitWString(const std::u16string& text, char16_t separator);
// ReadTextLine over UTF-16: 0 at the end; else the line (CR, LF or CR LF ends it), the position
// after its break, and 1.
int32_t ReadTextLineW(const std::u16string& text, size_t& position, std::u16string& line);
