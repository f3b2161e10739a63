// Keys, certificates, JARs and signatures made with the real tools (openssl, zip, base64,
// iconv) for the signature and installation tests, once per test binary in a directory of its
// own.
#pragma once

#include "platform/testsupport/TestSupport.h"
#include "qzc/src/tests/QzfsTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>

namespace suitepki {

using platform::testsupport::RunCommand;

inline std::string Run(const std::vector<std::string>& argv, const std::string& input = "")
{
    const auto result = RunCommand(argv, input);
    EXPECT_EQ(result.exitCode, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "");
    return result.output;
}

class Pki {
public:
    static Pki& Get()
    {
        static Pki pki;
        return pki;
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string Pem(const std::string& name) const
    {
        return qzfstest::ReadHost(Path(name + ".pem"));
    }

    // A self-signed CA.
    void MakeRoot(const std::string& name, const std::string& subject, const std::string& digest)
    {
        Run({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
            Path(name + ".key"), "-out", Path(name + ".pem"), "-days", "3650", "-subj", subject,
            "-" + digest });
    }
    // A certificate of `issuer`; `ca` says whether it may issue certificates itself, `days` -1
    // makes one that has already expired.
    void MakeCert(const std::string& name, const std::string& subject, const std::string& issuer,
        bool ca, const std::string& days = "365")
    {
        Run({ "openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", Path(name + ".key"),
            "-out", Path(name + ".csr"), "-subj", subject });
        qzfstest::WriteHost(Path(name + ".ext"),
            ca ? "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n"
               : "basicConstraints=CA:FALSE\n");
        Run({ "openssl", "x509", "-req", "-in", Path(name + ".csr"), "-CA", Path(issuer + ".pem"),
            "-CAkey", Path(issuer + ".key"), "-CAcreateserial", "-out", Path(name + ".pem"),
            "-days", days, "-sha1", "-extfile", Path(name + ".ext") });
    }
    // Base64 of the certificate's DER, as a descriptor carries it.
    std::string CertBase64(const std::string& name) const
    {
        Run({ "openssl", "x509", "-in", Path(name + ".pem"), "-outform", "DER", "-out",
            Path(name + ".der") });
        return Run({ "base64", "-w0", Path(name + ".der") });
    }
    // Base64 of the RSA SHA-1 signature of a file by the key of `signer`.
    std::string Sign(const std::string& signer, const std::string& file) const
    {
        Run({ "openssl", "dgst", "-sha1", "-sign", Path(signer + ".key"), "-out",
            Path("signature.bin"), file });
        return Run({ "base64", "-w0", Path("signature.bin") });
    }

private:
    Pki()
    {
        m_dir = (std::filesystem::temp_directory_path()
            / ("mivrel-pki-" + std::to_string(std::random_device()())))
                    .string();
        std::filesystem::create_directories(m_dir);
        MakeRoot("root", "/C=US/O=Mivrel Test/CN=Test Root", "sha1");
        MakeRoot("other", "/C=FI/O=Other CA/CN=Other Root", "sha256");
        MakeRoot("stranger", "/C=US/O=Stranger/CN=Untrusted Root", "sha256");
        MakeCert("signer", "/C=US/O=Maker/CN=Suite Signer", "root", false);
        MakeCert("intermediate", "/C=US/O=Mivrel Test/CN=Signing CA", "root", true);
        MakeCert("deep", "/C=US/O=Maker/CN=Deep Signer", "intermediate", false);
        MakeCert("forged", "/C=US/O=Maker/CN=Forged Signer", "signer", false);
        MakeCert("expired", "/C=US/O=Maker/CN=Old Signer", "root", false, "-1");
        MakeCert("otherSigner", "/C=FI/O=Other Maker/CN=Other Signer", "other", false);
        MakeCert("strangerSigner", "/C=US/O=Maker/CN=Stranger Signer", "stranger", false);
    }
    ~Pki() { std::filesystem::remove_all(m_dir); }

    std::string m_dir;
};

// The certificate table as the ROM image holds it: UTF-16LE behind a byte-order mark.
inline std::string CertificateTableFile(const std::string& utf8Lines)
{
    return std::string("\xFF\xFE", 2)
        + Run({ "iconv", "-f", "UTF-8", "-t", "UTF-16LE" }, utf8Lines);
}

// Puts the root of the test PKI (and `more`) into the device's trust store.
inline void TrustRoots(const std::string& deviceRoot, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        qzfstest::WriteHost(deviceRoot + "/trust/" + name + ".pem", Pki::Get().Pem(name));
}

// A JAR made by zip from these entries (deflated), as bytes.
inline std::string MakeJar(
    const std::string& dir, const std::map<std::string, std::string>& entries)
{
    std::filesystem::remove_all(dir);
    std::vector<std::string> argv = { "sh", "-c", "" };
    std::string names;
    for (const auto& [name, bytes] : entries) {
        qzfstest::WriteHost(dir + "/" + name, bytes);
        names += " '" + name + "'";
    }
    argv[2] = "cd '" + dir + "' && rm -f app.jar && zip -q -X app.jar" + names;
    Run(argv);
    return qzfstest::ReadHost(dir + "/app.jar");
}

} // namespace suitepki
