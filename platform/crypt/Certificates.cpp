// Certificate contexts, memory stores, subject checks and names, over libcrypto's X509.
#include "platform/crypt/CryptInternal.h"

#include "platform/win/Edge.h"
#include "platform/win/Files.h"
#include "platform/win/Utf.h"

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstring>
#include <string>

using namespace platform::crypt;
using platform::win::Fail;
using platform::win::Guarded;

namespace {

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
    const sys_days day = year(tm.tm_year + 1900) / month(static_cast<unsigned>(tm.tm_mon + 1))
        / static_cast<unsigned>(tm.tm_mday);
    const auto seconds
        = day + hours(tm.tm_hour) + minutes(tm.tm_min) + std::chrono::seconds(tm.tm_sec);
    return platform::win::FileTimeFromUnixNs(
        duration_cast<nanoseconds>(seconds.time_since_epoch()).count());
}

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
    bool quote = value.empty() || value.front() == ' ' || value.back() == ' ';
    for (char c : value)
        quote = quote || std::strchr(",+=\"\n<>#;", c) != nullptr;
    if (!quote)
        return value;
    std::string out = "\"";
    for (char c : value) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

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
        if (i > 0)
            text += separator;
        text += AttributeName(X509_NAME_ENTRY_get_object(entry)) + "=" + Quoted(value);
    }
    return platform::win::FromUtf8(text);
}

} // namespace

namespace platform::crypt {

PCCERT_CONTEXT WrapCertificate(X509* x509)
{
    auto impl = std::make_unique<CertificateImpl>();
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
    if (!X509_PUBKEY_get0_param(&algorithm, &key, &keyBytes, nullptr, X509_get_X509_PUBKEY(x509)))
        throw std::runtime_error("certificate has no public key");
    char oid[128];
    OBJ_obj2txt(oid, sizeof oid, algorithm, 1);
    impl->keyOid = oid;
    impl->keyBits.assign(key, key + keyBytes);

    CERT_INFO& info = impl->info;
    info.Issuer = { static_cast<DWORD>(impl->issuer.size()), impl->issuer.data() };
    info.Subject = { static_cast<DWORD>(impl->subject.size()), impl->subject.data() };
    info.NotBefore = TimeOf(X509_get0_notBefore(x509));
    info.NotAfter = TimeOf(X509_get0_notAfter(x509));
    info.SubjectPublicKeyInfo.Algorithm.pszObjId = impl->keyOid.data();
    info.SubjectPublicKeyInfo.PublicKey
        = { static_cast<DWORD>(impl->keyBits.size()), impl->keyBits.data(), 0 };
    impl->context = { X509_ASN_ENCODING, impl->der.data(), static_cast<DWORD>(impl->der.size()),
        &impl->info, impl.get() };
    impl->references = 1;
    return &impl.release()->context;
}

X509* X509Of(PCCERT_CONTEXT context) { return context->impl->x509.get(); }

} // namespace platform::crypt

PCCERT_CONTEXT CertCreateCertificateContext(
    DWORD dwCertEncodingType, const BYTE* pbCertEncoded, DWORD cbCertEncoded)
{
    return Guarded<PCCERT_CONTEXT>(nullptr, [&]() -> PCCERT_CONTEXT {
        if (!(dwCertEncodingType & X509_ASN_ENCODING) || !pbCertEncoded || cbCertEncoded == 0
            || cbCertEncoded > 0x7FFFFFFF)
            return Fail<PCCERT_CONTEXT>(ERROR_INVALID_PARAMETER, nullptr);
        const unsigned char* p = pbCertEncoded;
        X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(cbCertEncoded));
        if (!x509)
            return Fail<PCCERT_CONTEXT>(CRYPT_E_ASN1_BADTAG, nullptr);
        try {
            return WrapCertificate(x509);
        } catch (const std::runtime_error&) {
            return Fail<PCCERT_CONTEXT>(CRYPT_E_ASN1_BADTAG, nullptr);
        }
    });
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT pCertContext)
{
    if (pCertContext && --pCertContext->impl->references == 0)
        delete pCertContext->impl;
    return TRUE;
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext)
{
    if (pCertContext)
        ++pCertContext->impl->references;
    return pCertContext;
}

LONG CertVerifyTimeValidity(const FILETIME* pTimeToVerify, const CERT_INFO* pCertInfo)
{
    const int64_t now = Ticks(pTimeToVerify ? *pTimeToVerify : Now());
    if (now < Ticks(pCertInfo->NotBefore))
        return -1;
    return now > Ticks(pCertInfo->NotAfter) ? 1 : 0;
}

BOOL CertVerifySubjectCertificateContext(
    PCCERT_CONTEXT pSubject, PCCERT_CONTEXT pIssuer, DWORD* pdwFlags)
{
    if (!pSubject || !pdwFlags || (!pIssuer && (*pdwFlags & CERT_STORE_SIGNATURE_FLAG)))
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    if ((*pdwFlags & CERT_STORE_SIGNATURE_FLAG)
        && X509_verify(X509Of(pSubject), X509_get0_pubkey(X509Of(pIssuer))) == 1)
        *pdwFlags &= ~CERT_STORE_SIGNATURE_FLAG;
    if ((*pdwFlags & CERT_STORE_TIME_VALIDITY_FLAG)
        && CertVerifyTimeValidity(nullptr, pSubject->pCertInfo) == 0)
        *pdwFlags &= ~CERT_STORE_TIME_VALIDITY_FLAG;
    return TRUE;
}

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
        const size_t n = std::min<size_t>(text.size(), csz - 1);
        std::memcpy(psz, text.data(), n * sizeof(char16_t));
        psz[n] = 0;
        return static_cast<DWORD>(n + 1);
    });
}

HCERTSTORE CertOpenStore(const char* lpszStoreProvider, DWORD, HCRYPTPROV, DWORD, const void*)
{
    if (!lpszStoreProvider || std::strcmp(lpszStoreProvider, CERT_STORE_PROV_MEMORY) != 0)
        return Fail<HCERTSTORE>(ERROR_INVALID_PARAMETER, nullptr);
    return Guarded<HCERTSTORE>(nullptr, [] { return new CertStoreImpl; });
}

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
        for (PCCERT_CONTEXT c : hCertStore->certificates)
            CertFreeCertificateContext(c);
        delete hCertStore;
    }
    return TRUE;
}
