// Certificate contexts, memory stores, subject checks and names, over libcrypto's X509.
#include "platform/crypt/CryptInternal.h"

#include "platform/win/Edge.h"
#include "platform/win/Files.h"
#include "platform/win/Utf.h"

#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

using namespace platform::crypt;
using platform::win::Fail;
using platform::win::Guarded;

namespace {

// Encodes a name as DER. Because out starts as null, i2d_X509_NAME allocates the buffer itself,
// and it must go back through OPENSSL_free once copied.
std::vector<BYTE> NameDer(const X509_NAME* name)
{
    unsigned char* out = nullptr;
    const int n = i2d_X509_NAME(name, &out);
    if (n <= 0)
        throw std::runtime_error("i2d_X509_NAME failed");
    std::vector<BYTE> bytes(out, out + n);
    OPENSSL_free(out);
    return bytes;
}

FILETIME TimeOf(const ASN1_TIME* time)
{
    std::tm tm {};
    if (!ASN1_TIME_to_tm(time, &tm))
        throw std::runtime_error("certificate time does not parse");
    using namespace std::chrono;
    // std::tm counts years from 1900 and months from 0, while chrono takes the plain year and
    // months from 1: a tm_year of 124 with a tm_mon of 0 is January 2024.
    const sys_days day = year(tm.tm_year + 1900) / month(static_cast<unsigned>(tm.tm_mon + 1))
        / static_cast<unsigned>(tm.tm_mday);
    const auto seconds
        = day + hours(tm.tm_hour) + minutes(tm.tm_min) + std::chrono::seconds(tm.tm_sec);
    return platform::win::FileTimeFromUnixNs(
        duration_cast<nanoseconds>(seconds.time_since_epoch()).count());
}

// Joins the two halves so that times compare as one number: a high part of 1 and a low part of 0
// give 4294967296. The high part is widened before the shift, which would otherwise push it out of
// its 32 bits.
int64_t Ticks(const FILETIME& t)
{
    return static_cast<int64_t>((uint64_t { t.dwHighDateTime } << 32) | t.dwLowDateTime);
}

FILETIME Now()
{
    using namespace std::chrono;
    return platform::win::FileTimeFromUnixNs(
        duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

// The short names of the X.500 form, as the handset writes them.
std::string AttributeName(const ASN1_OBJECT* object)
{
    switch (OBJ_obj2nid(object)) {
    case NID_commonName:
        return "CN";
    case NID_organizationName:
        return "O";
    case NID_organizationalUnitName:
        return "OU";
    case NID_countryName:
        return "C";
    case NID_localityName:
        return "L";
    case NID_stateOrProvinceName:
        return "S";
    case NID_pkcs9_emailAddress:
        return "E";
    case NID_streetAddress:
        return "STREET";
    case NID_title:
        return "T";
    case NID_givenName:
        return "G";
    case NID_initials:
        return "I";
    case NID_surname:
        return "SN";
    case NID_domainComponent:
        return "DC";
    case NID_serialNumber:
        return "SERIALNUMBER";
    case NID_postalCode:
        return "PostalCode";
    case NID_description:
        return "Description";
    case NID_postOfficeBox:
        return "POBox";
    case NID_telephoneNumber:
        return "Phone";
    default: {
        char text[128];
        OBJ_obj2txt(text, sizeof text, object, 1);
        return std::string("OID.") + text;
    }
    }
}

// A value with a separator, a quote, a line break or blanks at its ends goes in quotes, its
// quotes doubled.
std::string Quoted(const std::string& value)
{
    // The test for an empty value must come first, since front and back need at least one
    // character. An empty value is itself quoted.
    bool quote = value.empty() || value.front() == ' ' || value.back() == ' ';
    // strchr also finds the terminator of its list, so a value with a zero character in it is
    // quoted as well.
    for (char c : value)
        quote = quote || std::strchr(",+=\"\r\n<>#;", c) != nullptr;
    if (!quote)
        return value;
    // For example, a"b becomes "a""b".
    std::string out = "\"";
    for (char c : value) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// Writes the parts in the order the name stores them. With CN=A and OU=B in one part, O=C in the
// next and a comma and blank as separator, the text is CN=A + OU=B, O=C. An entry that does not
// convert throws, so a partial text is never returned.
std::u16string NameText(const X509_NAME* name, const char* separator)
{
    std::string text;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        unsigned char* utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        if (n < 0)
            throw std::runtime_error("name entry does not convert");
        std::string value(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
        OPENSSL_free(utf8);
        // The values of one multi-valued part are joined by " + ".
        if (i > 0)
            text += X509_NAME_ENTRY_set(entry)
                    == X509_NAME_ENTRY_set(X509_NAME_get_entry(name, i - 1))
                ? " + "
                : separator;
        text += AttributeName(X509_NAME_ENTRY_get_object(entry)) + "=" + Quoted(value);
    }
    return platform::win::FromUtf8(text);
}

} // namespace

namespace platform::crypt {

// Takes over x509 and gathers all that the context points to in one CertificateImpl. The order
// matters: the buffers and strings are filled first, and only then do their addresses go into
// info. They must not be changed afterwards, since a reallocation would leave the CERT_INFO
// pointing at freed memory. The caller gets the first reference and ends it with
// CertFreeCertificateContext.
PCCERT_CONTEXT WrapCertificate(X509* x509)
{
    auto impl = std::make_unique<CertificateImpl>();
    // From here on impl owns x509, so a throw further down frees it and the caller must not.
    impl->x509.reset(x509);
    unsigned char* der = nullptr;
    const int n = i2d_X509(x509, &der);
    if (n <= 0)
        throw std::runtime_error("i2d_X509 failed");
    impl->der.assign(der, der + n);
    OPENSSL_free(der);
    impl->issuer = NameDer(X509_get_issuer_name(x509));
    impl->subject = NameDer(X509_get_subject_name(x509));
    ASN1_OBJECT* algorithm = nullptr;
    const unsigned char* key = nullptr;
    int keyBytes = 0;
    // The algorithm and the key bits point into the certificate itself: they are copied below and
    // must not be freed.
    if (!X509_PUBKEY_get0_param(&algorithm, &key, &keyBytes, nullptr, X509_get_X509_PUBKEY(x509)))
        throw std::runtime_error("certificate has no public key");
    char oid[128];
    OBJ_obj2txt(oid, sizeof oid, algorithm, 1);
    impl->keyOid = oid;
    impl->keyBits.assign(key, key + keyBytes);

    const ASN1_INTEGER* serial = X509_get0_serialNumber(x509);
    impl->serial.assign(serial->data, serial->data + serial->length);
    // OpenSSL keeps the serial number high byte first and CERT_INFO wants it low byte first: 01 02
    // 03 becomes 03 02 01.
    std::reverse(impl->serial.begin(), impl->serial.end());
    const X509_ALGOR* signature = nullptr;
    X509_get0_signature(nullptr, &signature, x509);
    const ASN1_OBJECT* signatureObject = nullptr;
    X509_ALGOR_get0(&signatureObject, nullptr, nullptr, signature);
    OBJ_obj2txt(oid, sizeof oid, signatureObject, 1);
    impl->signatureOid = oid;

    CERT_INFO& info = impl->info;
    // Both sides count versions from zero, so a version 3 certificate has a 2 here.
    info.dwVersion = static_cast<DWORD>(X509_get_version(x509));
    info.SerialNumber = { static_cast<DWORD>(impl->serial.size()), impl->serial.data() };
    info.SignatureAlgorithm.pszObjId = impl->signatureOid.data();
    info.Issuer = { static_cast<DWORD>(impl->issuer.size()), impl->issuer.data() };
    info.Subject = { static_cast<DWORD>(impl->subject.size()), impl->subject.data() };
    info.NotBefore = TimeOf(X509_get0_notBefore(x509));
    info.NotAfter = TimeOf(X509_get0_notAfter(x509));
    info.SubjectPublicKeyInfo.Algorithm.pszObjId = impl->keyOid.data();
    // The closing 0 is the number of unused bits in the last byte of the key.
    info.SubjectPublicKeyInfo.PublicKey
        = { static_cast<DWORD>(impl->keyBits.size()), impl->keyBits.data(), 0 };
    // The last field leads from the public context back to its CertificateImpl; X509Of and the
    // reference counting depend on it.
    impl->context = { X509_ASN_ENCODING, impl->der.data(), static_cast<DWORD>(impl->der.size()),
        &impl->info, impl.get() };
    impl->references = 1;
    // The unique_ptr gives up its hold here, and from now on the reference count alone decides
    // when impl is deleted.
    return &impl.release()->context;
}

X509* X509Of(PCCERT_CONTEXT context) { return context->impl->x509.get(); }

} // namespace platform::crypt

PCCERT_CONTEXT CertCreateCertificateContext(
    DWORD dwCertEncodingType, const BYTE* pbCertEncoded, DWORD cbCertEncoded)
{
    return Guarded<PCCERT_CONTEXT>(nullptr, [&]() -> PCCERT_CONTEXT {
        // The size is capped because d2i_X509 takes it as a signed long, which can be as narrow as
        // 32 bits.
        if (!(dwCertEncodingType & X509_ASN_ENCODING) || !pbCertEncoded || cbCertEncoded == 0
            || cbCertEncoded > 0x7FFFFFFF)
            return Fail<PCCERT_CONTEXT>(ERROR_INVALID_PARAMETER, nullptr);
        const unsigned char* p = pbCertEncoded;
        X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(cbCertEncoded));
        if (!x509)
            return Fail<PCCERT_CONTEXT>(CRYPT_E_ASN1_BADTAG, nullptr);
        // A certificate that parses but cannot be taken apart gets the same error as one that does
        // not parse. x509 is not freed here because WrapCertificate has taken it over.
        try {
            return WrapCertificate(x509);
        } catch (const std::runtime_error&) {
            return Fail<PCCERT_CONTEXT>(CRYPT_E_ASN1_BADTAG, nullptr);
        }
    });
}

// The last release deletes the CertificateImpl and with it the context and the buffers behind its
// CERT_INFO, so pointers taken from a context must not outlive the caller's reference. Null is
// accepted.
BOOL CertFreeCertificateContext(PCCERT_CONTEXT pCertContext)
{
    if (pCertContext && --pCertContext->impl->references == 0)
        delete pCertContext->impl;
    return TRUE;
}

// Returns the same pointer with one more reference, not a copy; each call needs its own
// CertFreeCertificateContext.
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext)
{
    if (pCertContext)
        ++pCertContext->impl->references;
    return pCertContext;
}

// Gives -1 before the validity period, 1 after it and 0 within it, with both end times counted as
// valid. A null time stands for the present; pCertInfo must not be null.
LONG CertVerifyTimeValidity(const FILETIME* pTimeToVerify, const CERT_INFO* pCertInfo)
{
    const int64_t now = Ticks(pTimeToVerify ? *pTimeToVerify : Now());
    if (now < Ticks(pCertInfo->NotBefore))
        return -1;
    return now > Ticks(pCertInfo->NotAfter) ? 1 : 0;
}

// The flags carry the requested checks in and the ones not passed out, as each bit is cleared when
// its check succeeds. With both checks asked for, an expired certificate with a good signature
// comes back with only the time flag set. TRUE means just that the arguments could be used, so
// callers have to look at the flags.
BOOL CertVerifySubjectCertificateContext(
    PCCERT_CONTEXT pSubject, PCCERT_CONTEXT pIssuer, DWORD* pdwFlags)
{
    if (!pSubject || !pdwFlags || (!pIssuer && (*pdwFlags & CERT_STORE_SIGNATURE_FLAG)))
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    if ((*pdwFlags & CERT_STORE_SIGNATURE_FLAG)
        && X509_verify(X509Of(pSubject), X509_get0_pubkey(X509Of(pIssuer))) == 1)
        *pdwFlags &= ~CERT_STORE_SIGNATURE_FLAG;
    // Only the subject is checked against the current time; the validity of the issuer plays no
    // part.
    if ((*pdwFlags & CERT_STORE_TIME_VALIDITY_FLAG)
        && CertVerifyTimeValidity(nullptr, pSubject->pCertInfo) == 0)
        *pdwFlags &= ~CERT_STORE_TIME_VALIDITY_FLAG;
    return TRUE;
}

// Returns a length that includes the terminator. For CN=A, O=B a null buffer gives 10, while a
// buffer of 5 units receives CN=A and gives 5. A name that does not decode yields an empty text
// and 1.
DWORD CertNameToStrW(DWORD dwCertEncodingType, const CERT_NAME_BLOB* pName, DWORD dwStrType,
    char16_t* psz, DWORD csz)
{
    return Guarded<DWORD>(0, [&]() -> DWORD {
        if (!(dwCertEncodingType & X509_ASN_ENCODING) || !pName || !pName->pbData) {
            if (psz && csz > 0)
                psz[0] = 0;
            return 1;
        }
        const unsigned char* p = pName->pbData;
        std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> name(
            d2i_X509_NAME(nullptr, &p, static_cast<long>(pName->cbData)), X509_NAME_free);
        std::u16string text;
        if (name)
            text = NameText(name.get(), (dwStrType & CERT_NAME_STR_SEMICOLON_FLAG) ? "; " : ", ");
        if (!psz || csz == 0)
            return static_cast<DWORD>(text.size() + 1);
        // csz is at least 1 here, so the subtraction cannot wrap, and one unit stays free for the
        // terminator.
        const size_t n = std::min<size_t>(text.size(), csz - 1);
        std::memcpy(psz, text.data(), n * sizeof(char16_t));
        psz[n] = 0;
        return static_cast<DWORD>(n + 1);
    });
}

// The provider is compared as text and the remaining arguments are not read. The new store belongs
// to the caller until CertCloseStore.
HCERTSTORE CertOpenStore(const char* lpszStoreProvider, DWORD, HCRYPTPROV, DWORD, const void*)
{
    if (!lpszStoreProvider || std::strcmp(lpszStoreProvider, CERT_STORE_PROV_MEMORY) != 0)
        return Fail<HCERTSTORE>(ERROR_INVALID_PARAMETER, nullptr);
    return Guarded<HCERTSTORE>(nullptr, [] { return new CertStoreImpl; });
}

// The store takes its own reference to the same context, so the caller still has to release the
// one it holds. The disposition is not read: adding a context twice makes two entries. A context
// returned through ppStoreContext carries a further reference for the caller to free.
BOOL CertAddCertificateContextToStore(
    HCERTSTORE hCertStore, PCCERT_CONTEXT pCertContext, DWORD, PCCERT_CONTEXT* ppStoreContext)
{
    if (!hCertStore || !pCertContext)
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    return Guarded<BOOL>(FALSE, [&] {
        hCertStore->certificates.push_back(CertDuplicateCertificateContext(pCertContext));
        if (ppStoreContext)
            *ppStoreContext = CertDuplicateCertificateContext(pCertContext);
        return TRUE;
    });
}

BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD)
{
    if (hCertStore) {
        // Gives back the one reference held for each entry; a context that is also held elsewhere
        // outlives the store.
        for (PCCERT_CONTEXT c : hCertStore->certificates)
            CertFreeCertificateContext(c);
        delete hCertStore;
    }
    return TRUE;
}

namespace {

// Copies a text (with its own terminators) as the handset's name calls do: the length needed
// with a null buffer, else what fits with a terminator.
DWORD WriteNameText(const std::u16string& text, char16_t* out, DWORD capacity)
{
    if (!out || capacity == 0)
        return static_cast<DWORD>(text.size() + 1);
    const size_t n = std::min<size_t>(text.size(), capacity - 1);
    // Copied by length, because the text may contain terminators at which a string copy would
    // stop.
    std::memcpy(out, text.data(), n * sizeof(char16_t));
    out[n] = 0;
    return static_cast<DWORD>(n + 1);
}

// A value that does not convert gives an empty text here, where NameText would throw.
std::u16string Utf16Of(const ASN1_STRING* value)
{
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, value);
    if (n < 0)
        return {};
    std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
    OPENSSL_free(utf8);
    return platform::win::FromUtf8(text);
}

} // namespace

// Answers two requests: one subject attribute chosen by its OID, or the DNS names of the
// certificate. Anything else, like a null context or an absent attribute, leaves the text empty
// and returns 1. Each DNS name brings its own terminator and WriteNameText adds one more to close
// the list: the names a and b take 4 units, and the return value is 5.
DWORD CertGetNameStringW(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags,
    const void* pvTypePara, char16_t* pszNameString, DWORD cchNameString)
{
    return Guarded<DWORD>(0, [&]() -> DWORD {
        std::u16string text;
        X509* x509 = pCertContext ? X509Of(pCertContext) : nullptr;
        if (x509 && dwType == CERT_NAME_ATTR_TYPE && pvTypePara) {
            ASN1_OBJECT* object = OBJ_txt2obj(static_cast<const char*>(pvTypePara), 1);
            const X509_NAME* name = X509_get_subject_name(x509);
            // A start of -1 makes the search begin at the first entry, so of several attributes of
            // one kind the first is used.
            const int at = object ? X509_NAME_get_index_by_OBJ(name, object, -1) : -1;
            ASN1_OBJECT_free(object);
            if (at >= 0)
                text = Utf16Of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
        } else if (x509 && dwType == CERT_NAME_DNS_TYPE
            && (dwFlags & CERT_NAME_SEARCH_ALL_NAMES_FLAG)) {
            // Null when the certificate has no such extension, which both the loop test and
            // GENERAL_NAMES_free allow for. Otherwise this is a decoded copy that has to be freed
            // here.
            auto* names = static_cast<GENERAL_NAMES*>(
                X509_get_ext_d2i(x509, NID_subject_alt_name, nullptr, nullptr));
            for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
                const GENERAL_NAME* entry = sk_GENERAL_NAME_value(names, i);
                if (entry->type == GEN_DNS) {
                    text += Utf16Of(entry->d.dNSName);
                    text += u'\0';
                }
            }
            GENERAL_NAMES_free(names);
        }
        return WriteNameText(text, pszNameString, cchNameString);
    });
}

namespace {

struct SignatureAlgorithm {
    const char* oid;
    DWORD hash;
    DWORD key;
};

constexpr SignatureAlgorithm kSignatureAlgorithms[] = {
    { "1.2.840.113549.1.1.2", CALG_MD2, CALG_RSA_SIGN },
    { "1.2.840.113549.1.1.3", CALG_MD4, CALG_RSA_SIGN },
    { "1.2.840.113549.1.1.4", CALG_MD5, CALG_RSA_SIGN },
    { "1.2.840.113549.1.1.5", CALG_SHA1, CALG_RSA_SIGN },
    { "1.2.840.113549.1.1.11", CALG_SHA_256, CALG_RSA_SIGN },
    { "1.2.840.113549.1.1.12", CALG_SHA_384, CALG_RSA_SIGN },
    { "1.2.840.113549.1.1.13", CALG_SHA_512, CALG_RSA_SIGN },
    { "1.2.840.10040.4.3", CALG_SHA1, CALG_DSS_SIGN },
    { "1.2.840.10045.4.1", CALG_SHA1, CALG_ECDSA },
    { "1.2.840.10045.4.3.2", CALG_SHA_256, CALG_ECDSA },
    { "1.2.840.10045.4.3.3", CALG_SHA_384, CALG_ECDSA },
    { "1.2.840.10045.4.3.4", CALG_SHA_512, CALG_ECDSA },
};

// Turns the table above into CRYPT_OID_INFO records whose extra data points at the key algorithm
// held in keys. The two vectors must therefore live together, and a copied object would have
// records that still point into its source.
struct OidInfos {
    std::vector<CRYPT_OID_INFO> infos;
    std::vector<DWORD> keys;
    OidInfos()
    {
        // Room for all rows is reserved up front so that push_back does not move the elements and
        // the address of keys.back() stays valid. infos needs no such care, since nothing points
        // into it while it grows.
        keys.reserve(std::size(kSignatureAlgorithms));
        for (const SignatureAlgorithm& a : kSignatureAlgorithms) {
            keys.push_back(a.key);
            infos.push_back({ sizeof(CRYPT_OID_INFO), a.oid, u"", CRYPT_SIGN_ALG_OID_GROUP_ID,
                a.hash, { sizeof(DWORD), reinterpret_cast<BYTE*>(&keys.back()) } });
        }
    }
};

} // namespace

PCCRYPT_OID_INFO CryptFindOIDInfo(DWORD dwKeyType, const void* pvKey, DWORD dwGroupId)
{
    // Built on the first call and kept until the process ends, so the returned pointers stay valid
    // and are not the caller's to free.
    static const OidInfos table;
    // Only a search by OID is answered. A group of 0 means any group, and the signature group is
    // the only other one that can match.
    if (dwKeyType != CRYPT_OID_INFO_OID_KEY || !pvKey
        || (dwGroupId != 0 && dwGroupId != CRYPT_SIGN_ALG_OID_GROUP_ID))
        return nullptr;
    for (const CRYPT_OID_INFO& info : table.infos)
        if (std::strcmp(info.pszOID, static_cast<const char*>(pvKey)) == 0)
            return &info;
    return nullptr;
}
