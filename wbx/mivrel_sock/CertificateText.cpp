// The certificate and connection texts of the secure sockets; see CertificateText.h.
#include "wbx/mivrel_sock/CertificateText.h"

#include "platform/win/Time.h"

#include <cstdio>
#include <cstring>

namespace {

// A strength of 512 or less adds "_EXPORT" to the RSA and DH names, while the two ECDH names
// ignore the strength. 0xA400 at 1024 gives "RSA", at 512 "RSA_EXPORT".
std::string ExchangeName(DWORD algorithm, DWORD strength)
{
    const char* suffix = strength <= 512 ? "_EXPORT" : "";
    switch (algorithm) {
    case 0x2400:
    case 0xA400:
        return std::string("RSA") + suffix;
    case 0xAA01:
        return std::string("DH_DSS") + suffix;
    case 0xAA02:
        return std::string("DHE_DSS") + suffix;
    case 0xAA05:
        return "ECDH";
    case 0xAE06:
        return "ECDHE";
    default:
        return "UNKNOWN";
    }
}

// The DES, RC2 and RC4 ids need the key strength to settle the name, and a strength not listed
// gives "UNKNOWN". The 3DES and AES ids settle it alone.
std::string CipherName(DWORD algorithm, DWORD strength)
{
    switch (algorithm) {
    case 0x6601:
        return strength == 40 ? "DES40_CBC" : strength == 56 ? "DES_CBC" : "UNKNOWN";
    case 0x6602:
        return strength == 40 ? "RC2_CBC_40" : "UNKNOWN";
    case 0x6603:
        return "3DES_EDE_CBC";
    case 0x6801:
        return strength == 40 ? "RC4_40" : strength == 128 ? "RC4_128" : "UNKNOWN";
    case 0x660E:
        return "AES_128";
    case 0x6610:
        return "AES_256";
    default:
        return "UNKNOWN";
    }
}

std::string HashName(DWORD algorithm)
{
    switch (algorithm) {
    case 0x8001:
        return "MD2";
    case 0x8002:
        return "MD4";
    case 0x8003:
        return "MD5";
    case 0x8004:
        return "SHA1";
    case 0x8005:
        return "MAC";
    case 0x800C:
        return "SHA256";
    case 0x800D:
        return "SHA384";
    case 0x800E:
        return "SHA512";
    default:
        return "UNKNOWN";
    }
}

std::string SignatureName(DWORD algorithm)
{
    switch (algorithm) {
    case 0x2400:
    case 0xA400:
        return "RSA";
    case 0x2200:
        return "DSS";
    case 0xAA04:
        return "KEA";
    case 0x2203:
        return "ECDSA";
    default:
        return "UNKNOWN";
    }
}

} // namespace

std::u16string CertificateNameText(const CERT_NAME_BLOB& name)
{
    constexpr DWORD kForm = CERT_X500_NAME_STR | CERT_NAME_STR_SEMICOLON_FLAG;
    // With no buffer the call returns the length needed, terminating null included. The second
    // call fills the text and the resize then drops that null.
    const DWORD length = CertNameToStrW(X509_ASN_ENCODING, &name, kForm, nullptr, 0);
    std::u16string text(length, u'\0');
    CertNameToStrW(X509_ASN_ENCODING, &name, kForm, text.data(), length);
    text.resize(length > 0 ? length - 1 : 0);
    return text;
}

bool CertificateTimeText(const FILETIME& time, std::string& text, int32_t& format)
{
    SYSTEMTIME t {};
    if (!FileTimeToSystemTime(&time, &t))
        return false;
    char out[32];
    // The same range decides both the digits of the year and the format value, so they cannot
    // disagree: 2049 is written "49" with format 0, 2050 is written "2050" with format 1.
    const bool shortForm = t.wYear >= 1950 && t.wYear <= 2049;
    if (shortForm)
        std::snprintf(out, sizeof out, "%02u%02u%02u%02u%02u%02uZ", t.wYear % 100u,
            unsigned { t.wMonth }, unsigned { t.wDay }, unsigned { t.wHour },
            unsigned { t.wMinute }, unsigned { t.wSecond });
    else
        std::snprintf(out, sizeof out, "%04u%02u%02u%02u%02u%02uZ", unsigned { t.wYear },
            unsigned { t.wMonth }, unsigned { t.wDay }, unsigned { t.wHour },
            unsigned { t.wMinute }, unsigned { t.wSecond });
    text = out;
    format = shortForm ? 0 : 1;
    return true;
}

std::string CertificateSignatureName(const CERT_CONTEXT& certificate)
{
    PCCRYPT_OID_INFO info = CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY,
        certificate.pCertInfo->SignatureAlgorithm.pszObjId, CRYPT_SIGN_ALG_OID_GROUP_ID);
    // The key algorithm is the first DWORD of the entry's extra bytes, copied out only when that
    // many are there. Without it key stays 0, which SignatureName turns into "UNKNOWN"; an
    // identifier not found at all gives "UNKNOWNwithUNKNOWN".
    DWORD key = 0;
    if (info && info->ExtraInfo.cbData >= sizeof key)
        std::memcpy(&key, info->ExtraInfo.pbData, sizeof key);
    return HashName(info ? info->Algid : 0) + "with" + SignatureName(key);
}

std::string ConnectionCipherSuite(const SSL_CONNECTION_INFO& info)
{
    // The prefix is "TLS_" whatever the protocol. Exchange 0xA400 at 512, cipher 0x6601 at 56 and
    // hash 0x8004 give "TLS_RSA_EXPORT_WITH_DES_CBC_SHA1".
    return "TLS_" + ExchangeName(info.aiExch, info.dwExchStrength) + "_WITH_"
        + CipherName(info.aiCipher, info.dwCipherStrength) + "_" + HashName(info.aiHash);
}

int32_t ConnectionProtocol(const SSL_CONNECTION_INFO& info)
{
    // The values are compared whole, not as bits, so a combination of protocols ends as -30000.
    if (info.dwProtocol == 8 || info.dwProtocol == 32)
        return 0;
    return info.dwProtocol == SSL_PROTOCOL_TLS ? 1 : -30000;
}
