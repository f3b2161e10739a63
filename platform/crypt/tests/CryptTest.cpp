/*
 * Checks the certificate, chain, key and signature calls against material the openssl command line
 * makes afresh in a temporary device root. Most tests start from a root and a signer it issued,
 * then compare what the calls return with fixed text or with openssl's own output. The chain test
 * changes where trusted roots are found between builds, and the last test carries one key from the
 * certificate through blob and import to a signature check. The openssl tool must be runnable for
 * them to pass.
 */
#include "platform/crypt/Crypt.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using platform::testsupport::RunCommand;
using platform::testsupport::ScopedEnvironment;
using platform::testsupport::TestDeviceRoot;

namespace {

// A failing command marks the test failed but does not stop it, so later steps may run on absent
// files. The message reads argv[1], so a command needs at least one argument.
std::string RunTool(const std::vector<std::string>& argv)
{
    const auto result = RunCommand(argv);
    EXPECT_EQ(result.exitCode, 0) << argv[0] << " " << argv[1];
    return result.output;
}

// Binary mode keeps DER and signature bytes unchanged. A file that cannot be opened reads as an
// empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A root and a signer it issued, made by openssl in the device root's scratch directory.
struct Pair {
    Pair()
    {
        std::filesystem::create_directories(dir);
        RunTool({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
            dir + "/ca.key", "-out", dir + "/ca.pem", "-days", "30", "-subj",
            "/C=US/O=Crypt Test/CN=Root" });
        // The subject is chosen for its quoting: a comma, inner double quotes, and a value with a
        // space at either end.
        RunTool({ "openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/s.key",
            "-out", dir + "/s.csr", "-subj",
            "/CN=Suite, Signer/O=Maker \"X\"/ST=Cal/emailAddress=a@b.c/OU= padded " });
        // The root signs the request. The 30 days start now, so the tests can use the current time
        // as one inside the validity period.
        RunTool({ "openssl", "x509", "-req", "-in", dir + "/s.csr", "-CA", dir + "/ca.pem",
            "-CAkey", dir + "/ca.key", "-CAcreateserial", "-out", dir + "/s.pem", "-days", "30" });
        RunTool({ "openssl", "x509", "-in", dir + "/s.pem", "-outform", "DER", "-out",
            dir + "/s.der" });
        der = ReadFile(dir + "/s.der");
        // A failure leaves signer null, which a constructor cannot assert on; tests that need the
        // context check it themselves.
        signer = CertCreateCertificateContext(X509_ASN_ENCODING,
            reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
    }
    ~Pair() { CertFreeCertificateContext(signer); }

    // Must stay ahead of dir, whose initializer calls root.Path(): members are initialized in the
    // order they are declared.
    TestDeviceRoot root;
    std::string dir = root.Path() + "/pki";
    std::string der;
    PCCERT_CONTEXT signer = nullptr;
};

// Builds at the current time with no additional store, so the result depends only on the
// certificate and the trust store in force.
DWORD ChainStatus(PCCERT_CONTEXT certificate)
{
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    CERT_CHAIN_PARA parameters { sizeof parameters, {} };
    EXPECT_TRUE(CertGetCertificateChain(
        nullptr, certificate, nullptr, nullptr, &parameters, 0, nullptr, &chain));
    // Copied out before the free, because the status lies inside the chain being released.
    const DWORD status = chain->TrustStatus.dwErrorStatus;
    CertFreeCertificateChain(chain);
    return status;
}

} // namespace

TEST(Crypt, NamesReadInTheHandsetsX500FormWithItsQuoting)
{
    Pair p;
    ASSERT_NE(p.signer, nullptr);
    const CERT_NAME_BLOB& subject = p.signer->pCertInfo->Subject;
    const DWORD type = CERT_X500_NAME_STR | CERT_NAME_STR_SEMICOLON_FLAG;
    // The length includes the terminator, so the buffer is filled whole and then cut by one
    // character to leave only the text.
    const DWORD length = CertNameToStrW(X509_ASN_ENCODING, &subject, type, nullptr, 0);
    std::u16string text(length, u'\0');
    EXPECT_EQ(CertNameToStrW(X509_ASN_ENCODING, &subject, type, text.data(), length), length);
    text.resize(length - 1);
    // A quote inside a quoted value is doubled, so the organization ends in three: two for the
    // inner quote and one that closes the value. ST comes back as S and emailAddress as E.
    EXPECT_EQ(platform::win::ToUtf8(text),
        "CN=\"Suite, Signer\"; O=\"Maker \"\"X\"\"\"; S=Cal; E=a@b.c; OU=\" padded \"");
    // Five units hold four characters and the terminator: the text is cut after the opening quote,
    // and the result counts what was written rather than what was needed.
    char16_t small[5];
    EXPECT_EQ(CertNameToStrW(X509_ASN_ENCODING, &subject, type, small, 5), 5u);
    EXPECT_EQ(std::u16string(small), u"CN=\"");
    // Ten bytes cut the DER off inside the certificate, which must give null rather than a partial
    // context.
    EXPECT_EQ(CertCreateCertificateContext(
                  X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(p.der.data()), 10),
        nullptr);
}

// The parts in their encoded order, the handset's keys for them, one multi-valued part.
TEST(Crypt, NamesJoinTheValuesOfOnePartWithAPlus)
{
    TestDeviceRoot root;
    const std::string dir = root.Path();
    RunTool({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/k.pem",
        "-out", dir + "/c.pem", "-days", "2", "-multivalue-rdn", "-subj",
        "/DC=org/DC=example/CN=Alice+serialNumber=42/L=Turku/postalCode=20100" });
    RunTool(
        { "openssl", "x509", "-in", dir + "/c.pem", "-outform", "DER", "-out", dir + "/c.der" });
    const std::string der = ReadFile(dir + "/c.der");
    PCCERT_CONTEXT certificate = CertCreateCertificateContext(X509_ASN_ENCODING,
        reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
    ASSERT_NE(certificate, nullptr);
    char16_t text[256] {};
    // Without the semicolon flag the parts are separated by commas.
    CertNameToStrW(
        X509_ASN_ENCODING, &certificate->pCertInfo->Subject, CERT_X500_NAME_STR, text, 256);
    EXPECT_EQ(platform::win::ToUtf8(text),
        "DC=org, DC=example, SERIALNUMBER=42 + CN=Alice, L=Turku, PostalCode=20100")
        << "a multi-valued part is a DER set: its shorter value is encoded first";
    CertFreeCertificateContext(certificate);
}

TEST(Crypt, ChainsReachOnlyTheRootsOfTheTrustStore)
{
    Pair p;
    // No trust directory exists yet, so the signer's issuer is found nowhere and the chain is
    // partial.
    EXPECT_EQ(ChainStatus(p.signer), CERT_TRUST_IS_PARTIAL_CHAIN);
    {
        // Here the variable names a single PEM file; the directory form is tested below.
        ScopedEnvironment store("MIVREL_TRUST_STORE", p.dir + "/ca.pem");
        EXPECT_EQ(ChainStatus(p.signer), CERT_TRUST_NO_ERROR);
    }
    // The same certificate now comes from the default directory. It counts at once because the
    // store is read again at each build.
    std::filesystem::create_directories(p.root.Path() + "/trust");
    std::filesystem::copy_file(p.dir + "/ca.pem", p.root.Path() + "/trust/ca.pem");
    EXPECT_EQ(ChainStatus(p.signer), CERT_TRUST_NO_ERROR);

    const CERT_INFO* info = p.signer->pCertInfo;
    FILETIME before = info->NotBefore;
    // One unit of 100 ns before the start. The time is split into two 32-bit halves, so a low half
    // of 0 wraps to 0xFFFFFFFF and one has to be borrowed from the high half.
    before.dwLowDateTime -= 1;
    if (before.dwLowDateTime == 0xFFFFFFFF)
        --before.dwHighDateTime;
    EXPECT_EQ(CertVerifyTimeValidity(&before, info), -1);
    // The first instant of the period already counts as inside.
    EXPECT_EQ(CertVerifyTimeValidity(&info->NotBefore, info), 0);
    EXPECT_EQ(CertVerifyTimeValidity(nullptr, info), 0);
    FILETIME after = info->NotAfter;
    // One step of the high half is 2^32 units of 100 ns, about 429 seconds past the end.
    after.dwHighDateTime += 1;
    EXPECT_EQ(CertVerifyTimeValidity(&after, info), 1);
}

TEST(Crypt, KeyBlobsAndSignaturesFollowTheProvidersByteOrder)
{
    Pair p;
    const CRYPT_BIT_STRING_BLOB& key = p.signer->pCertInfo->SubjectPublicKeyInfo.PublicKey;
    EXPECT_STREQ(
        p.signer->pCertInfo->SubjectPublicKeyInfo.Algorithm.pszObjId, "1.2.840.113549.1.1.1");
    DWORD size = 0;
    ASSERT_TRUE(CryptDecodeObjectEx(X509_ASN_ENCODING, RSA_CSP_PUBLICKEYBLOB, key.pbData,
        key.cbData, CRYPT_DECODE_NOCOPY_FLAG, nullptr, nullptr, &size));
    // Header and key fields take 8 + 12 bytes, and a 2048-bit modulus 2048 / 8 = 256.
    ASSERT_EQ(size, 20u + 256u);
    std::vector<BYTE> blob(size);
    ASSERT_TRUE(CryptDecodeObjectEx(X509_ASN_ENCODING, RSA_CSP_PUBLICKEYBLOB, key.pbData,
        key.cbData, CRYPT_DECODE_NOCOPY_FLAG, nullptr, blob.data(), &size));
    EXPECT_EQ(blob[0], PUBLICKEYBLOB);
    EXPECT_EQ(std::string(blob.begin() + 8, blob.begin() + 12), "RSA1");
    // 2048 is 0x0800, so byte 12 is 0 and byte 13 is 8. The exponent 65537 is 0x010001, stored
    // from byte 16 as 01 00 01.
    EXPECT_EQ(blob[12] | (blob[13] << 8), 2048);
    EXPECT_EQ(blob[16] | (blob[17] << 8) | (blob[18] << 16), 65537);
    // The modulus, little-endian, is openssl's big-endian hex reversed.
    std::string modulus
        = RunTool({ "openssl", "x509", "-in", p.dir + "/s.pem", "-noout", "-modulus" });
    // Skips the label up to the equals sign and takes 512 hex digits, two for each of the 256
    // bytes, which also drops the newline.
    modulus = modulus.substr(modulus.find('=') + 1, 512);
    std::string hex;
    // Runs from blob[275] down to blob[20], so the most significant byte is printed first.
    for (int i = 255; i >= 0; --i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", blob[20 + static_cast<size_t>(i)]);
        hex += two;
    }
    EXPECT_EQ(hex, modulus);
    DWORD dss = 0;
    // The key is a valid RSA one, so it is the requested type alone that makes this fail.
    EXPECT_FALSE(CryptDecodeObjectEx(
        X509_ASN_ENCODING, X509_DSS_PUBLICKEY, key.pbData, key.cbData, 8, nullptr, nullptr, &dss));

    const std::string data = "the whole archive";
    // The stream is a temporary, closed at the end of this statement, so the data is on disk
    // before openssl signs it.
    std::ofstream(p.dir + "/data.bin", std::ios::binary) << data;
    RunTool({ "openssl", "dgst", "-sha1", "-sign", p.dir + "/s.key", "-out", p.dir + "/sig.bin",
        p.dir + "/data.bin" });
    std::string signature = ReadFile(p.dir + "/sig.bin");
    HCRYPTPROV provider = nullptr;
    ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, 0));
    HCRYPTKEY imported = nullptr;
    ASSERT_TRUE(CryptImportKey(provider, blob.data(), size, nullptr, CRYPT_EXPORTABLE, &imported));
    HCRYPTHASH hash = nullptr;
    ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA1, nullptr, 0, &hash));
    ASSERT_TRUE(CryptHashData(
        hash, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()), 0));
    // Big-endian as openssl wrote it: not the provider's order.
    EXPECT_FALSE(CryptVerifySignatureW(hash, reinterpret_cast<const BYTE*>(signature.data()),
        static_cast<DWORD>(signature.size()), imported, nullptr, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_SIGNATURE);
    std::reverse(signature.begin(), signature.end());
    // The same hash is checked a second time without adding the data again, which works only
    // because a check finishes a copy of the digest.
    EXPECT_TRUE(CryptVerifySignatureW(hash, reinterpret_cast<const BYTE*>(signature.data()),
        static_cast<DWORD>(signature.size()), imported, nullptr, 0));
    CryptDestroyHash(hash);
    CryptDestroyKey(imported);
    CryptReleaseContext(provider, 0);
}
