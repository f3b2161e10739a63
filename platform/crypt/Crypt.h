// The handset's certificate, chain, hash and signature services, as the system calls them:
// X.509 certificate contexts, memory stores, chains built up to a root of the handset's trust
// store, subject names as text, RSA public-key blobs, SHA-1 hashes and signature checks.
//
// The trust store stands for the handset's root store: every certificate of the PEM files in
// the device root's "trust" directory (or the file or directory MIVREL_TRUST_STORE names),
// read at each chain build. The system's own CA directory is never consulted.
#pragma once

#include "platform/win/Types.h"

// Encodings and object types.
constexpr DWORD X509_ASN_ENCODING = 0x1;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x10000;
constexpr DWORD RSA_CSP_PUBLICKEYBLOB = 19;
constexpr DWORD X509_DSS_PUBLICKEY = 38;
constexpr DWORD CRYPT_DECODE_NOCOPY_FLAG = 0x1;
constexpr DWORD CRYPT_DECODE_ALLOC_FLAG = 0x8000;

// Name strings.
constexpr DWORD CERT_X500_NAME_STR = 3;
constexpr DWORD CERT_NAME_STR_SEMICOLON_FLAG = 0x40000000;

// Subject checks.
constexpr DWORD CERT_STORE_SIGNATURE_FLAG = 0x1;
constexpr DWORD CERT_STORE_TIME_VALIDITY_FLAG = 0x2;

// Chain trust error bits.
constexpr DWORD CERT_TRUST_NO_ERROR = 0;
constexpr DWORD CERT_TRUST_IS_NOT_TIME_VALID = 0x1;
constexpr DWORD CERT_TRUST_IS_REVOKED = 0x4;
constexpr DWORD CERT_TRUST_IS_NOT_SIGNATURE_VALID = 0x8;
constexpr DWORD CERT_TRUST_IS_NOT_VALID_FOR_USAGE = 0x10;
constexpr DWORD CERT_TRUST_IS_UNTRUSTED_ROOT = 0x20;
constexpr DWORD CERT_TRUST_INVALID_BASIC_CONSTRAINTS = 0x400;
constexpr DWORD CERT_TRUST_IS_PARTIAL_CHAIN = 0x10000;

// Providers, algorithms and keys.
constexpr DWORD PROV_RSA_FULL = 1;
constexpr DWORD CALG_SHA1 = 0x8004;
constexpr DWORD CRYPT_EXPORTABLE = 0x1;
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
constexpr DWORD NTE_BAD_SIGNATURE = 0x80090006;
constexpr DWORD NTE_BAD_KEY = 0x80090003;
constexpr DWORD NTE_BAD_ALGID = 0x80090008;
constexpr DWORD CRYPT_E_ASN1_BADTAG = 0x8009310B;
constexpr BYTE PUBLICKEYBLOB = 0x6;
constexpr DWORD CALG_RSA_KEYX = 0xA400;
constexpr DWORD kRsa1Magic = 0x31415352; // "RSA1"

struct CRYPT_INTEGER_BLOB {
    DWORD cbData;
    BYTE* pbData;
};
using CERT_NAME_BLOB = CRYPT_INTEGER_BLOB;
using CRYPT_OBJID_BLOB = CRYPT_INTEGER_BLOB;

struct CRYPT_BIT_STRING_BLOB {
    DWORD cbData;
    BYTE* pbData;
    DWORD cUnusedBits;
};

struct CRYPT_ALGORITHM_IDENTIFIER {
    char* pszObjId;
    CRYPT_OBJID_BLOB Parameters;
};

struct CERT_PUBLIC_KEY_INFO {
    CRYPT_ALGORITHM_IDENTIFIER Algorithm;
    CRYPT_BIT_STRING_BLOB PublicKey;
};

struct CERT_INFO {
    CERT_NAME_BLOB Issuer;
    CERT_NAME_BLOB Subject;
    FILETIME NotBefore;
    FILETIME NotAfter;
    CERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
    DWORD dwVersion; // 0 for version 1, 2 for version 3
    CRYPT_INTEGER_BLOB SerialNumber; // least significant byte first
    CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
};

struct CertificateImpl;

struct CERT_CONTEXT {
    DWORD dwCertEncodingType;
    BYTE* pbCertEncoded;
    DWORD cbCertEncoded;
    CERT_INFO* pCertInfo;
    CertificateImpl* impl; // ours
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

struct CertStoreImpl;
using HCERTSTORE = CertStoreImpl*;
using HCERTCHAINENGINE = void*;

constexpr const char* CERT_STORE_PROV_MEMORY = "Memory";
constexpr DWORD CERT_STORE_ADD_ALWAYS = 4;

struct CERT_TRUST_STATUS {
    DWORD dwErrorStatus;
    DWORD dwInfoStatus;
};

struct CERT_CHAIN_ELEMENT {
    DWORD cbSize;
    PCCERT_CONTEXT pCertContext;
    CERT_TRUST_STATUS TrustStatus;
};

struct CERT_SIMPLE_CHAIN {
    DWORD cbSize;
    CERT_TRUST_STATUS TrustStatus;
    DWORD cElement;
    CERT_CHAIN_ELEMENT** rgpElement;
};

struct ChainImpl;

struct CERT_CHAIN_CONTEXT {
    DWORD cbSize;
    CERT_TRUST_STATUS TrustStatus;
    DWORD cChain;
    CERT_SIMPLE_CHAIN** rgpChain;
    ChainImpl* impl; // ours
};
using PCCERT_CHAIN_CONTEXT = const CERT_CHAIN_CONTEXT*;

struct CERT_USAGE_MATCH {
    DWORD dwType;
    DWORD cUsageIdentifier;
    char** rgpszUsageIdentifier;
};

struct CERT_CHAIN_PARA {
    DWORD cbSize;
    CERT_USAGE_MATCH RequestedUsage;
};

struct CryptProvImpl;
struct CryptHashImpl;
struct CryptKeyImpl;
using HCRYPTPROV = CryptProvImpl*;
using HCRYPTHASH = CryptHashImpl*;
using HCRYPTKEY = CryptKeyImpl*;

// Certificates. A context is freed once per create or duplicate.
PCCERT_CONTEXT CertCreateCertificateContext(
    DWORD dwCertEncodingType, const BYTE* pbCertEncoded, DWORD cbCertEncoded);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT pCertContext);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext);
// -1 before the validity period, 1 after it, 0 inside; a null time is now.
LONG CertVerifyTimeValidity(const FILETIME* pTimeToVerify, const CERT_INFO* pCertInfo);
// Checks what *pdwFlags asks (signature by the issuer's key, time validity of the subject) and
// clears the flag of each check that passed.
BOOL CertVerifySubjectCertificateContext(
    PCCERT_CONTEXT pSubject, PCCERT_CONTEXT pIssuer, DWORD* pdwFlags);
// The name as text in X.500 form; the length in characters with the terminator, which is all a
// null buffer learns.
DWORD CertNameToStrW(DWORD dwCertEncodingType, const CERT_NAME_BLOB* pName, DWORD dwStrType,
    char16_t* psz, DWORD csz);

// CertGetNameStringW: CERT_NAME_ATTR_TYPE with an attribute's OID in pvTypePara gives that
// attribute of the subject (the first one); CERT_NAME_DNS_TYPE with
// CERT_NAME_SEARCH_ALL_NAMES_FLAG gives every dNSName of the subject's alternative names, each
// ended by a null and the list by a second one. The length in characters with the terminators,
// 1 (an empty text) when there is none.
constexpr DWORD CERT_NAME_ATTR_TYPE = 3;
constexpr DWORD CERT_NAME_DNS_TYPE = 6;
constexpr DWORD CERT_NAME_SEARCH_ALL_NAMES_FLAG = 0x2;
constexpr const char* szOID_COMMON_NAME = "2.5.4.3";
DWORD CertGetNameStringW(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags,
    const void* pvTypePara, char16_t* pszNameString, DWORD cchNameString);

// OID information: the signature algorithms, with their hash in Algid and the public-key
// algorithm in ExtraInfo (one DWORD).
constexpr DWORD CRYPT_OID_INFO_OID_KEY = 1;
constexpr DWORD CRYPT_SIGN_ALG_OID_GROUP_ID = 4;
constexpr DWORD CALG_MD2 = 0x8001;
constexpr DWORD CALG_MD4 = 0x8002;
constexpr DWORD CALG_MD5 = 0x8003;
constexpr DWORD CALG_SHA_256 = 0x800C;
constexpr DWORD CALG_SHA_384 = 0x800D;
constexpr DWORD CALG_SHA_512 = 0x800E;
constexpr DWORD CALG_RSA_SIGN = 0x2400;
constexpr DWORD CALG_DSS_SIGN = 0x2200;
constexpr DWORD CALG_ECDSA = 0x2203;
struct CRYPT_OID_INFO {
    DWORD cbSize;
    const char* pszOID;
    const char16_t* pwszName;
    DWORD dwGroupId;
    DWORD Algid;
    CRYPT_INTEGER_BLOB ExtraInfo;
};
using PCCRYPT_OID_INFO = const CRYPT_OID_INFO*;
// Null for an OID not known.
PCCRYPT_OID_INFO CryptFindOIDInfo(DWORD dwKeyType, const void* pvKey, DWORD dwGroupId);

// Memory stores, for the intermediates a chain may use.
HCERTSTORE CertOpenStore(const char* lpszStoreProvider, DWORD dwEncodingType, HCRYPTPROV hCryptProv,
    DWORD dwFlags, const void* pvPara);
BOOL CertAddCertificateContextToStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pCertContext,
    DWORD dwAddDisposition, PCCERT_CONTEXT* ppStoreContext);
BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags);

// Builds the chain of the certificate up to a root of the trust store, with the additional
// store's certificates as intermediates. The one simple chain runs from the certificate to the
// root that was reached; its error status carries the CERT_TRUST_* bits of what did not hold.
BOOL CertGetCertificateChain(HCERTCHAINENGINE hChainEngine, PCCERT_CONTEXT pCertContext,
    const FILETIME* pTime, HCERTSTORE hAdditionalStore, const CERT_CHAIN_PARA* pChainPara,
    DWORD dwFlags, void* pvReserved, PCCERT_CHAIN_CONTEXT* ppChainContext);
void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT pChainContext);

// RSA_CSP_PUBLICKEYBLOB decodes a PKCS #1 RSA public key into the provider's blob (header,
// RSA1 key, modulus little-endian). With a null output only *pcbStructInfo is set.
BOOL CryptDecodeObjectEx(DWORD dwCertEncodingType, DWORD lpszStructType, const BYTE* pbEncoded,
    DWORD cbEncoded, DWORD dwFlags, void* pDecodePara, void* pvStructInfo, DWORD* pcbStructInfo);

BOOL CryptAcquireContextW(HCRYPTPROV* phProv, const char16_t* szContainer,
    const char16_t* szProvider, DWORD dwProvType, DWORD dwFlags);
BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags);
BOOL CryptCreateHash(
    HCRYPTPROV hProv, DWORD Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash);
BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags);
BOOL CryptDestroyHash(HCRYPTHASH hHash);
BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey,
    DWORD dwFlags, HCRYPTKEY* phKey);
BOOL CryptDestroyKey(HCRYPTKEY hKey);
// PKCS #1 v1.5 over the hash; the signature is little-endian, as the provider writes it.
// A signature that does not hold fails with NTE_BAD_SIGNATURE.
BOOL CryptVerifySignatureW(HCRYPTHASH hHash, const BYTE* pbSignature, DWORD dwSigLen,
    HCRYPTKEY hPubKey, const char16_t* szDescription, DWORD dwFlags);
