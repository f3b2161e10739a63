/*
 * Checks that a suite's descriptor is accepted only when its JAR signature and certificate chain
 * lead to a trusted root to which the certificate table gives a domain. SignedDevice sets up the
 * trust store, the table and a JAR; Descriptor signs that JAR and writes the chains as attributes;
 * Check passes both to kjava_ext_checkIntegrity. The result is 1 for an accepted signature, 0 for
 * a descriptor without one and -1 for a refused one. The last tests cover the subject text and the
 * parsing helpers beneath the check.
 */
#include "qzc/src/SuiteSignature.h"
#include "platform/win/Utf.h"
#include "qzc/src/TextFields.h"
#include "qzc/src/tests/SuitePki.h"

#include <gtest/gtest.h>

using namespace qzfstest;
using namespace suitepki;

namespace {

// A device whose trust store holds the test roots and whose ROM maps them to domains 3 and 2.
struct SignedDevice {
    // A table row is a domain number, a label and a subject text, parted by tabs. The two default
    // rows end differently, one in CRLF and one in LF, so both line ends are read.
    explicit SignedDevice(const std::string& table = "3\tTrusted\tO=Mivrel Test\r\n"
                                                     "2\tOperator\tO=Other CA\n")
    {
        Pki::Get();
        // The root named "stranger" is left out on purpose: the untrusted-root case below depends
        // on its absence.
        TrustRoots(fs.root.Path(), { "root", "other" });
        EXPECT_EQ(fs.LoadOverlay({ { "midlet/permission/CertificateTable.txt",
                      CertificateTableFile(table) } }),
            0);
        jar = MakeJar(fs.root.Path() + "/jar",
            { { "META-INF/MANIFEST.MF", "MIDlet-Name: Game\n" },
                { "a.class", "\xCA\xFE\xBA\xBE" } });
    }
    // A descriptor signed by `key` over `jar`, with these chains (each signer first).
    std::string Descriptor(
        const std::string& key, const std::vector<std::vector<std::string>>& chains) const
    {
        // The signing tool reads a file, so the JAR's bytes go to disk first. They are the same
        // bytes Check passes by default, which is what makes the signature match.
        qzfstest::WriteHost(Pki::Get().Path("app.jar"), jar);
        std::string jad = "MIDlet-Name: Game\nMIDlet-Jar-RSA-SHA1: "
            + Pki::Get().Sign(key, Pki::Get().Path("app.jar")) + "\n";
        // Attribute numbers count from 1: chains[0][1] becomes MIDlet-Certificate-1-2, the issuer
        // of the signer in 1-1.
        for (size_t n = 0; n < chains.size(); ++n) {
            for (size_t m = 0; m < chains[n].size(); ++m)
                jad += "MIDlet-Certificate-" + std::to_string(n + 1) + "-" + std::to_string(m + 1)
                    + ": " + Pki::Get().CertBase64(chains[n][m]) + "\n";
        }
        return jad;
    }
    int32_t Check(const std::string& jad, int32_t* domain, const std::string* otherJar = nullptr)
    {
        const std::string& bytes = otherJar ? *otherJar : jar;
        return kjava_ext_checkIntegrity(jad.data(), static_cast<int32_t>(jad.size()),
            reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()),
            domain);
    }

    FileSystem fs;
    std::string jar;
};

} // namespace

TEST(SuiteSignature, ASignatureOfATrustedSignerBindsItsRootsDomain)
{
    SignedDevice d;
    int32_t domain = -1;
    EXPECT_EQ(d.Check(d.Descriptor("signer", { { "signer" } }), &domain), 1);
    EXPECT_EQ(domain, 3);
    // A chain through a CA the descriptor supplies.
    EXPECT_EQ(d.Check(d.Descriptor("deep", { { "deep", "intermediate" } }), &domain), 1);
    EXPECT_EQ(domain, 3);

    std::string flipped = d.jar;
    // One changed bit is enough to break the signature. The domain must then be reset to 0 and not
    // keep the 3 from the call before.
    flipped[flipped.size() / 2] ^= 0x01;
    EXPECT_EQ(d.Check(d.Descriptor("signer", { { "signer" } }), &domain, &flipped), -1);
    EXPECT_EQ(domain, 0);
}

TEST(SuiteSignature, ChainsThatDoNotHoldAreRefused)
{
    SignedDevice d;
    struct Case {
        const char* what;
        std::vector<std::string> chain;
        DWORD status;
    };
    for (const Case& c : {
             // A signer certified by an end-entity certificate of the trusted root.
             Case {
                 "issued by a leaf", { "forged", "signer" }, CERT_TRUST_INVALID_BASIC_CONSTRAINTS },
             Case { "expired", { "expired" }, CERT_TRUST_IS_NOT_TIME_VALID },
             Case {
                 "untrusted root", { "strangerSigner", "stranger" }, CERT_TRUST_IS_UNTRUSTED_ROOT },
             Case { "unknown issuer", { "strangerSigner" }, CERT_TRUST_IS_PARTIAL_CHAIN },
             Case { "issuer that did not sign it", { "deep", "other" },
                 CERT_TRUST_IS_NOT_SIGNATURE_VALID },
         }) {
        SCOPED_TRACE(c.what);
        // The first certificate's own key signs the JAR, so the signature itself would hold and
        // the refusal can come only from the chain.
        const std::string jad = d.Descriptor(c.chain.front(), { c.chain });
        int32_t domain = -1;
        EXPECT_EQ(d.Check(jad, &domain), -1);
        EXPECT_EQ(domain, 0);
        int32_t chain = 0;
        uint32_t flags = 0;
        // The inner function reports a refusal as 1 and gives the reason in flags, where
        // kjava_ext_checkIntegrity gives just -1. This proves that each chain fails for its own
        // reason.
        EXPECT_EQ(VerifyDescriptorSignature(
                      jad.data(), static_cast<int32_t>(jad.size()), &domain, &chain, &flags),
            1);
        EXPECT_EQ(flags, c.status);
    }
}

TEST(SuiteSignature, TheHighestDomainWinsAndTheScanStopsAtAGap)
{
    SignedDevice d;
    int32_t domain = -1;
    // Chain 1 earns domain 2 and chain 2 domain 3: the signature must be checked with chain 2's
    // signer, or it fails.
    EXPECT_EQ(d.Check(d.Descriptor("signer", { { "otherSigner" }, { "signer" } }), &domain), 1);
    EXPECT_EQ(domain, 3);
    // Equal domains: the first chain's signer signs.
    EXPECT_EQ(
        d.Check(d.Descriptor("deep", { { "deep", "intermediate" }, { "signer" } }), &domain), 1);

    std::string gap = d.Descriptor("signer", { { "signer" } });
    const size_t at = gap.find("MIDlet-Certificate-1-1");
    // Both names have 22 characters. With chain 1 missing the scan ends before it reaches chain 2,
    // and a signature without a usable chain is refused, not treated as absent.
    gap.replace(at, 22, "MIDlet-Certificate-2-1");
    EXPECT_EQ(d.Check(gap, &domain), -1);

    // Certificates without a signature attribute count as unsigned and give 0. A signature
    // attribute without certificates is a failure and gives -1.
    EXPECT_EQ(d.Check("MIDlet-Name: Game\nMIDlet-Certificate-1-1: AAAA\n", &domain), 0);
    EXPECT_EQ(d.Check("MIDlet-Jar-RSA-SHA1: ***\n", &domain), -1);
}

TEST(SuiteSignature, ARootThatNoTableEntryNamesEarnsNothing)
{
    // The first row matches the root's subject but has no digits, so its domain is 0, which is no
    // domain to run in. The second row lacks the third field and is dropped, which leaves one
    // entry.
    SignedDevice d("x\tNo digits\tO=Mivrel Test\n3\tOnly two fields\n");
    int32_t domain = -1;
    EXPECT_EQ(d.Check(d.Descriptor("signer", { { "signer" } }), &domain), -1);
    ASSERT_EQ(CertificateTable().size(), 1u);
    EXPECT_EQ(CertificateTable()[0].domainId, 0);
}

TEST(SuiteSignature, SubjectTextsFollowTheX500FormOfTheHandset)
{
    SignedDevice d;
    Certificate root;
    suitepki::Run({ "openssl", "x509", "-in", Pki::Get().Path("root.pem"), "-outform", "DER",
        "-out", Pki::Get().Path("root.der") });
    const std::string der = ReadHost(Pki::Get().Path("root.der"));
    ASSERT_TRUE(
        root.Create(reinterpret_cast<const BYTE*>(der.data()), static_cast<int>(der.size())));
    std::string oracle = suitepki::Run({ "openssl", "x509", "-in", Pki::Get().Path("root.pem"),
        "-noout", "-subject", "-nameopt", "sep_semi_plus_space" });
    oracle = oracle.substr(std::string("subject=").size());
    // Drops the line end that openssl prints after the subject.
    oracle.pop_back();
    EXPECT_EQ(platform::win::ToUtf8(root.GetSubjectName()), oracle);
    // The DER header announces three bytes of content and only two follow, so Create must fail.
    EXPECT_FALSE(root.Create(reinterpret_cast<const BYTE*>("\x30\x03\x02\x01"), 4));
}

TEST(SuiteSignature, DescriptorLinesAndTablesSplitAsTheFilesAreWritten)
{
    DescriptorAttributeMap map;
    const std::string jad = "MIDlet-Jar-RSA-SHA1: abc\r\n  def\n\tghi\nName:value\n"
                            "MIDlet-Name: Game\nMIDlet-Name: Again\nEmpty: \n";
    ParseDescriptorAttributes(jad.data(), static_cast<int32_t>(jad.size()), map);
    // A line without a colon and a space after its name continues the value before it, which is
    // why "Name:value" is joined on. Leading blanks and line ends are dropped.
    EXPECT_EQ(GetAttributeText(map, "MIDlet-Jar-RSA-SHA1"), "abcdefghiName:value");
    EXPECT_EQ(GetAttributeText(map, "MIDlet-Name"), "Again");
    EXPECT_EQ(map.count("Empty"), 1u);
    EXPECT_EQ(GetAttributeText(map, "Empty"), "");

    std::vector<std::u16string> pieces;
    // With 0 as the third argument empty pieces are skipped; with 1 they are kept, so "a\tb\t" has
    // an empty third piece and an empty text gives one piece. The vector is replaced on each call.
    SplitTextW(u"\ta\t\tb\t", u'\t', 0, pieces);
    EXPECT_EQ(pieces, (std::vector<std::u16string> { u"a", u"b" }));
    SplitTextW(u"a\tb\t", u'\t', 1, pieces);
    EXPECT_EQ(pieces, (std::vector<std::u16string> { u"a", u"b", u"" }));
    SplitTextW(u"", u'\t', 1, pieces);
    EXPECT_EQ(pieces.size(), 1u);
    // Reading stops at the first character that is not a digit: "12ab" gives 12, and "-3" gives 0
    // because it starts with none.
    EXPECT_EQ(DecimalPrefixValueW(u"12ab"), 12);
    EXPECT_EQ(DecimalPrefixValueW(u"-3"), 0);

    // Two status bits together match no single entry of the text table.
    EXPECT_EQ(std::u16string(CertTrustStatusText(0x20 | 0x400)), u"(No such status)");
}
