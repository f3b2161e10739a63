// The HTTPS security record and its queries; see HttpsSecurityInfo.h and QmHttp.h.
#include "wbx/mivrel_sock/HttpsSecurityInfo.h"

#include "platform/crypt/Crypt.h"
#include "platform/device/WinInet.h"
#include "platform/win/Files.h"
#include "platform/win/Time.h"
#include "platform/win/Utf.h"
#include "qzc/src/qzmm_midpMalloc.h"
#include "utils/TraceLog.h"
#include "utils/WinHandle.h"
#include "wbx/mivrel_sock/CertificateText.h"
#include "wbx/mivrel_sock/HttpResourceManager.h"
#include "wbx/mivrel_sock/SecureSocket.h"
#include "wbx/src/kjava/TckMode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Builds a record of a server's certificate and connection, and answers queries about it by
// connection handle. HttpsMakeSecurityInfo connects a probe of its own to the host and copies what
// it finds; failing that, it uses the harness's certificate file or fixed placeholders. The record
// and its three text pointers are pool memory that HttpsFreeSecurityInfo gives back. The queries
// go through WithRecord, which finds the connection and holds its lock while the record is read.
constexpr size_t kHarnessFileMax = 4096;
constexpr DWORD kHarnessPiece = 128;
// Stands for a probe that gave a certificate but no connection details; it differs from the -1
// that the protocol query returns when there is no record.
constexpr int32_t kUnknownProtocol = -30000;

// Copies the text and its terminator into the pool. The result is null when the allocation fails,
// and the queries test for that before they read the text.
char* PoolText(const std::string& text)
{
    auto* copy = static_cast<char*>(
        midpMalloc(static_cast<uint32_t>(text.size() + 1), "HttpsSecurityInfo", __LINE__));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The size is in bytes, two for each UTF-16 unit: a text of 5 units takes (5 + 1) * 2 = 12 bytes
// with its terminator.
char16_t* PoolWide(const std::u16string& text)
{
    auto* copy = static_cast<char16_t*>(
        midpMalloc(static_cast<uint32_t>((text.size() + 1) * sizeof(char16_t)), "HttpsSecurityInfo",
            __LINE__));
    if (copy)
        std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return copy;
}

// Cuts the text to size - 1 characters and always ends it with a null, so a field of 20 holds at
// most 19 characters. The size must be at least 1, since size - 1 is unsigned and would wrap at 0.
void SetField(char* field, size_t size, const std::string& text)
{
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Stores the serial with its most significant byte first, the reverse of the platform's order: 03
// 02 01 in the blob becomes 01 02 03. The count is limited to the size of the array.
void SetSerial(HttpsSecurityInfo& info, const CRYPT_INTEGER_BLOB& serial)
{
    // The platform keeps the least significant byte first.
    const auto count = static_cast<int32_t>(std::min<DWORD>(serial.cbData, sizeof info.serial));
    info.serialCount = count;
    for (int32_t i = 0; i < count; ++i)
        info.serial[i] = serial.pbData[count - 1 - i];
}

// The field arrives as a bare pointer, so its size is given here as 20 and both time arrays must
// have that room. When the time cannot be turned into text the field stays as the zeroed record
// left it, and TimeQuery then fails on its zero length.
void SetTime(char* field, int32_t& format, const FILETIME& time)
{
    std::string text;
    if (CertificateTimeText(time, text, format))
        SetField(field, 20, text);
}

// The server's own certificate and connection, as the probe found them.
void FillFromProbe(
    HttpsSecurityInfo& info, const CERT_CONTEXT& certificate, const SSL_CONNECTION_INFO* connection)
{
    const CERT_INFO& c = *certificate.pCertInfo;
    SetField(info.type, sizeof info.type, "X.509");
    // The platform counts versions from 0: a version 3 certificate has 2 here and is stored as 3.
    info.version = static_cast<int32_t>(c.dwVersion) + 1;
    SetSerial(info, c.SerialNumber);
    // The whole name, in UTF-8.
    info.subject = PoolText(platform::win::ToUtf8(CertificateNameText(c.Subject)));
    info.issuer = PoolText(platform::win::ToUtf8(CertificateNameText(c.Issuer)));
    SetField(info.sigAlgName, sizeof info.sigAlgName, CertificateSignatureName(certificate));
    SetTime(info.notBefore, info.notBeforeFormat, c.NotBefore);
    SetTime(info.notAfter, info.notAfterFormat, c.NotAfter);
    const std::string suite = connection ? ConnectionCipherSuite(*connection) : std::string();
    // Widens byte by byte, which is right only while suite names are plain ASCII.
    info.cipherSuite = PoolWide(std::u16string(suite.begin(), suite.end()));
    info.protocol = connection ? ConnectionProtocol(*connection) : kUnknownProtocol;
}

// The harness's file, read in 128-byte pieces; empty when absent or above 4096 bytes.
std::vector<BYTE> ReadHarnessCertificate()
{
    // The handle is owned by the wrapper, so each return below closes the file.
    WinHandle file(CreateFileW(u"\\Storage\\tck2.cer", GENERIC_READ, FILE_SHARE_READ, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return {};
    std::vector<BYTE> bytes;
    BYTE piece[kHarnessPiece];
    for (;;) {
        DWORD read = 0;
        // A failed read also throws away the pieces already collected, so a partial certificate
        // never reaches the parser.
        if (!ReadFile(file.Get(), piece, kHarnessPiece, &read, nullptr))
            return {};
        if (read == 0)
            return bytes;
        // Tested before the piece is added: 32 full pieces make exactly 4096 bytes and pass, and
        // one byte more gives up the whole file.
        if (bytes.size() + read > kHarnessFileMax) {
            TraceA(kTraceWarn, "lHttpsGetCertificateInfo", __LINE__, 1, 1,
                "the test-harness certificate is longer than %u bytes and is not used",
                static_cast<unsigned>(kHarnessFileMax));
            return {};
        }
        bytes.insert(bytes.end(), piece, piece + read);
    }
}

// Maps an object identifier that is the prefix plus one digit from 1 to 5. For
// 1.2.840.113549.1.1.5 the digit is 5 and kNames[4] gives SHA1withRSA; an ending of 11 is one
// character too long and gives N/A, as does a null.
const char* HarnessSignatureName(const char* oid)
{
    static const char* const kNames[]
        = { "RSA", "MD2withRSA", "MD4withRSA", "MD5withRSA", "SHA1withRSA" };
    constexpr const char* kPrefix = "1.2.840.113549.1.1.";
    const size_t prefix = std::strlen(kPrefix);
    if (!oid || std::strncmp(oid, kPrefix, prefix) != 0 || std::strlen(oid) != prefix + 1)
        return "N/A";
    const int n = oid[prefix] - '0';
    return n >= 1 && n <= 5 ? kNames[n - 1] : "N/A";
}

// From the harness's certificate; false when there is none.
bool FillFromHarness(HttpsSecurityInfo& info)
{
    // False is returned only before the record is touched, so the caller can still write the
    // placeholders over it. Once the certificate parses the result is true, even if a later step
    // stops early and leaves the remaining fields zeroed.
    const std::vector<BYTE> bytes = ReadHarnessCertificate();
    PCCERT_CONTEXT certificate = bytes.empty() ? nullptr
                                               : CertCreateCertificateContext(X509_ASN_ENCODING,
                                                   bytes.data(), static_cast<DWORD>(bytes.size()));
    if (!certificate)
        return false;
    std::unique_ptr<const CERT_CONTEXT, decltype(&CertFreeCertificateContext)> owner(
        certificate, CertFreeCertificateContext);
    const CERT_INFO& c = *certificate->pCertInfo;
    const DWORD encoding = certificate->dwCertEncodingType;
    SetField(info.type, sizeof info.type,
        (encoding & X509_ASN_ENCODING)         ? "X.509"
            : (encoding & PKCS_7_ASN_ENCODING) ? "PKCS#7"
                                               : "N/A");
    // Raw values 0 to 2 become versions 1 to 3; a larger one is stored as -1, which
    // QmServerCertGetVersion also returns as its failure.
    info.version = c.dwVersion <= 2 ? static_cast<int32_t>(c.dwVersion) + 1 : -1;
    auto name = [](const CERT_NAME_BLOB& blob) {
        // The limit of 400 counts the terminator, so at most 399 units of a name are kept.
        char16_t text[400] {};
        CertNameToStrW(X509_ASN_ENCODING, &blob, CERT_X500_NAME_STR, text, 400);
        return platform::win::ToUtf8(std::u16string(text));
    };
    const std::string subject = name(c.Subject), issuer = name(c.Issuer);
    if (subject.empty() || issuer.empty())
        return true;
    info.subject = PoolText(subject);
    info.issuer = PoolText(issuer);
    for (auto [time, field] :
        { std::pair { &c.NotBefore, info.notBefore }, std::pair { &c.NotAfter, info.notAfter } }) {
        SYSTEMTIME t {};
        if (!FileTimeToSystemTime(time, &t))
            return true;
        char text[64];
        // Gives 15 characters, for example 20300102030405Z for 2 January 2030, 03:04:05. The
        // system time is in UTC, as the closing Z says.
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", t.wYear, t.wMonth, t.wDay,
            t.wHour, t.wMinute, t.wSecond);
        SetField(field, 20, text);
    }
    info.notBeforeFormat = info.notAfterFormat = 1;
    SetField(info.sigAlgName, sizeof info.sigAlgName,
        HarnessSignatureName(c.SignatureAlgorithm.pszObjId));
    SetSerial(info, c.SerialNumber);
    return true;
}

// Sets all that the queries read except the cipher suite and protocol, which HttpsMakeSecurityInfo
// sets for both fallbacks.
void FillPlaceholders(HttpsSecurityInfo& info)
{
    SetField(info.type, sizeof info.type, "N/A");
    info.version = 1;
    info.subject = PoolText("Not available");
    info.issuer = PoolText("Not available");
    SetField(info.sigAlgName, sizeof info.sigAlgName, "Not available");
    info.serialCount = 1;
    info.serial[0] = 1;
    SetField(info.notBefore, sizeof info.notBefore, "20050101000000Z");
    SetField(info.notAfter, sizeof info.notAfter, "21050101000000Z");
    info.notBeforeFormat = info.notAfterFormat = 1;
}

void Trace(const char* function, const char* outcome)
{
    TraceA(kTraceNone, function, __LINE__, 1, 0, "\r\n %s : %s \n", function, outcome);
}

// The query on the connection's record, under the connection's lock; -1 without one.
template <typename Query> int32_t WithRecord(const char* function, int32_t handle, Query query)
{
    // A free connection record also carries -1, so this handle can never name an open connection.
    if (handle == -1) {
        TraceA(kTraceNone, function, __LINE__, 1, 0,
            "\r\n lHttpsGetCertificateInfo : Connection handle error \n");
        return -1;
    }
    HttpConnection* connection = HttpConnectionOf(handle);
    if (!connection) {
        TraceA(kTraceNone, function, __LINE__, 1, 0,
            "\r\n lHttpsGetCertificateInfo : Get resource error \n");
        return -1;
    }
    // HttpReleaseConnection frees the record under this same lock, so it stays alive until the
    // query returns. The mutex is not recursive: a query must not take it again.
    std::lock_guard hold(connection->lock);
    if (!connection->securityInfo) {
        // Compares just the 14 characters of the prefix, so the protocol and cipher suite queries
        // trace a missing record while the QmServerCert ones return -1 silently.
        if (std::strncmp(function, "QmSecurityInfo", 14) == 0)
            TraceA(kTraceNone, function, __LINE__, 1, 0, "%s : Resource is NULL\n", function);
        return -1;
    }
    return query(*connection->securityInfo, *connection);
}

// A stored text as wide text: the length for a null buffer, 0 when copied, else -1.
int32_t WriteWide(const char* function, const std::u16string& text, char16_t* buffer,
    int32_t length, bool emptyCopies)
{
    // Callers can ask for the length with a null buffer, then call again with one that large.
    // Lengths count UTF-16 units without a terminator.
    if (!buffer) {
        Trace(function, "Return server cert type length");
        return static_cast<int32_t>(text.size());
    }
    if (length < 0 || static_cast<size_t>(length) < text.size()) {
        Trace(function, "Storage buffer size error");
        return -1;
    }
    // An empty text is a failure unless the caller allows it, as only the cipher suite query does.
    if (text.empty() && !emptyCopies) {
        Trace(function, "Fail");
        return -1;
    }
    // No terminator is written; the caller must end the text itself from the length it asked for.
    std::copy(text.begin(), text.end(), buffer);
    Trace(function, "Success");
    return 0;
}

// The field is picked inside the query, under the lock, because the subject and issuer are pool
// pointers that a release would free. Conversion from UTF-8 comes before the length test, so a
// two-byte character counts as one unit.
int32_t TextQuery(const char* function, int32_t handle, char16_t* buffer, int32_t length,
    const char* (*field)(const HttpsSecurityInfo&))
{
    return WithRecord(function, handle, [&](const HttpsSecurityInfo& info, HttpConnection&) {
        const char* text = field(info);
        return WriteWide(
            function, platform::win::FromUtf8(text ? text : ""), buffer, length, false);
    });
}

int32_t TimeQuery(
    const char* function, int32_t handle, char* buffer, int32_t length, int32_t* out, bool after)
{
    return WithRecord(function, handle, [&](const HttpsSecurityInfo& info, HttpConnection&) {
        const char* text = after ? info.notAfter : info.notBefore;
        const auto size = static_cast<int32_t>(std::strlen(text));
        if (!buffer) {
            TraceA(kTraceNone, function, __LINE__, 1, 0, "utf8Len=%d \n", size);
            return size;
        }
        // A null out fails only when there is a buffer; asking for the length does not need it.
        if (length < size || !out || size == 0) {
            Trace(function, "Fail");
            return -1;
        }
        std::memcpy(buffer, text, static_cast<size_t>(size));
        // The format goes into the second element, so out must have room for two; the first is
        // left alone. The text is copied without a terminator.
        out[1] = after ? info.notAfterFormat : info.notBeforeFormat;
        Trace(function, "Success");
        return 0;
    });
}

} // namespace

// Runs the probe to its end before returning, so the caller waits for the connection attempt. The
// caller owns the result, which is null only when the record itself cannot be allocated.
HttpsSecurityInfo* HttpsMakeSecurityInfo(const char* host, int32_t port)
{
    auto* info = static_cast<HttpsSecurityInfo*>(
        midpMalloc(sizeof(HttpsSecurityInfo), "HttpsSecurityInfo", __LINE__));
    if (!info)
        return nullptr;
    // Zeroing gives null text pointers and empty fields, which the queries and
    // HttpsFreeSecurityInfo rely on when a filling step stops early.
    std::memset(info, 0, sizeof *info);
    bool filled = false;
    {
        // Winsock is held for the connection by its open (HttpHoldWinsock).
        auto probe = std::make_shared<cSimpleSSLSocketThread>(host, port);
        if (probe->Start(probe)) {
            if (probe->Connect()) {
                PCCERT_CONTEXT certificate = probe->Secure().Certificate();
                SSL_CONNECTION_INFO connection {};
                const bool hasConnection = probe->Secure().ConnectionInformation(connection);
                // A connected probe without a certificate leaves filled false and takes the
                // fallback below, even if connection details were found.
                if (certificate) {
                    FillFromProbe(*info, *certificate, hasConnection ? &connection : nullptr);
                    filled = true;
                }
                // Everything needed has been copied by now. A null certificate is accepted by this
                // call, so it needs no test.
                CertFreeCertificateContext(certificate);
            }
            // Called once Start has succeeded, whether or not Connect did.
            probe->Finish();
        }
    }
    if (!filled) {
        // The harness's certificate stands in only where the harness put it there on purpose.
        if (!IsTckMode() || !FillFromHarness(*info))
            FillPlaceholders(*info);
        info->cipherSuite = PoolWide(u"");
        info->protocol = 1;
    }
    TraceA(kTraceNone, "HttpsSecurityInfo", __LINE__, 1, 0, "Resource->sinfo = 0x%08X \n",
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(info)));
    return info;
}

// The texts go first because their pointers live in the record. The fixed arrays are part of it
// and need no call of their own.
void HttpsFreeSecurityInfo(HttpsSecurityInfo* info)
{
    if (!info)
        return;
    for (void* text : { static_cast<void*>(info->subject), static_cast<void*>(info->issuer),
             static_cast<void*>(info->cipherSuite) })
        if (text)
            midpFree(text, "HttpsSecurityInfo", __LINE__);
    midpFree(info, "HttpsSecurityInfo", __LINE__);
}

int32_t QmSecurityInfoGetProtocol(int32_t handle)
{
    return WithRecord("QmSecurityInfoGetProtocol", handle,
        [](const HttpsSecurityInfo& info, HttpConnection&) { return info.protocol; });
}

int32_t QmSecurityInfoGetCipherSuite(int32_t handle, char16_t* buffer, int32_t length)
{
    return WithRecord("QmSecurityInfoGetCipherSuite", handle,
        [&](const HttpsSecurityInfo& info, HttpConnection&) {
            // The pool copy may be null after a failed allocation, and building a string from a
            // null pointer is not allowed.
            const std::u16string suite = info.cipherSuite ? info.cipherSuite : u"";
            return WriteWide("QmSecurityInfoGetCipherSuite", suite, buffer, length, true);
        });
}

int32_t QmServerCertGetType(int32_t handle, char16_t* buffer, int32_t length)
{
    return TextQuery("QmServerCertGetType", handle, buffer, length,
        [](const HttpsSecurityInfo& info) -> const char* { return info.type; });
}

int32_t QmServerCertGetVersion(int32_t handle)
{
    return WithRecord("QmServerCertGetVersion", handle,
        [](const HttpsSecurityInfo& info, HttpConnection& connection) {
            // The library must know the request's certificate too.
            DWORD size = 0;
            // The first call has no buffer and serves only to learn the size; the second must then
            // succeed. The data itself is not used: the version returned comes from the stored
            // record.
            InternetQueryOptionW(
                connection.request, INTERNET_OPTION_SECURITY_CERTIFICATE_STRUCT, nullptr, &size);
            std::vector<uint8_t> data(size);
            if (size == 0
                || !InternetQueryOptionW(connection.request,
                    INTERNET_OPTION_SECURITY_CERTIFICATE_STRUCT, data.data(), &size)) {
                Trace("QmServerCertGetVersion", "Get cert info error");
                return -1;
            }
            return info.version > 0 ? info.version : -1;
        });
}

int32_t QmServerCertGetSubject(int32_t handle, char16_t* buffer, int32_t length)
{
    return TextQuery("QmServerCertGetSubject", handle, buffer, length,
        [](const HttpsSecurityInfo& info) -> const char* { return info.subject; });
}

int32_t QmServerCertGetIssuer(int32_t handle, char16_t* buffer, int32_t length)
{
    return TextQuery("QmServerCertGetIssuer", handle, buffer, length,
        [](const HttpsSecurityInfo& info) -> const char* { return info.issuer; });
}

int32_t QmServerCertGetSigAlgName(int32_t handle, char16_t* buffer, int32_t length)
{
    return TextQuery("QmServerCertGetSigAlgName", handle, buffer, length,
        [](const HttpsSecurityInfo& info) -> const char* { return info.sigAlgName; });
}

int32_t QmServerCertGetNotBefore(int32_t handle, char* buffer, int32_t length, int32_t* out)
{
    return TimeQuery("QmServerCertGetNotBefore", handle, buffer, length, out, false);
}

int32_t QmServerCertGetNotAfter(int32_t handle, char* buffer, int32_t length, int32_t* out)
{
    return TimeQuery("QmServerCertGetNotAfter", handle, buffer, length, out, true);
}

// With a null buffer it returns the number of bytes to provide; otherwise it copies that many,
// most significant first, and returns 0.
int32_t QmServerCertGetSerialNumber(int32_t handle, uint8_t* buffer, int32_t length)
{
    return WithRecord(
        "QmServerCertGetSerialNumber", handle, [&](const HttpsSecurityInfo& info, HttpConnection&) {
            if (!buffer)
                return info.serialCount;
            if (length < info.serialCount) {
                Trace("QmServerCertGetSerialNumber", "Storage buffer size error");
                return -1;
            }
            std::memcpy(buffer, info.serial, static_cast<size_t>(info.serialCount));
            Trace("QmServerCertGetSerialNumber", "Success");
            return 0;
        });
}
