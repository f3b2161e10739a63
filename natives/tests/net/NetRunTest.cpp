// Network MIDlets installed by mivrel-install and run in a real Mivrel_VM against real peers on
// 127.0.0.1 (net_peer.py: HTTP, echo and silent servers; openssl s_server with a test CA): what
// each MIDlet prints of its HttpConnection, SocketConnection, SecureConnection and
// HttpsConnection, and a suite whose permission the user refuses, which opens nothing.
#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace platform::testsupport;

// The body of the child process named net_peer, which the fixture starts with the paths of the
// ports file and the request log. MIVREL_SOURCE_DIR must be set, since a std::string cannot be
// built from a null pointer.
MIVREL_TEST_CHILD(net_peer)
{
    const std::string script
        = std::string(std::getenv("MIVREL_SOURCE_DIR")) + "/natives/tests/net/net_peer.py";
    std::vector<std::string> argv { "python3", script };
    argv.insert(argv.end(), args.begin(), args.end());
    return ExecProgram(argv);
}

// A child that runs whatever command line it is given; the TLS servers are started through it.
MIVREL_TEST_CHILD(program) { return ExecProgram(args); }

namespace {

namespace fs = std::filesystem;

// A port nothing listens on: one the kernel gave and took back.
int ClosedPort()
{
    // Binding to port 0 makes the kernel choose a free port. The socket never listens and is
    // closed before the number is used, so a connection there finds no server.
    const auto result = RunCommand({ "python3", "-c",
        "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); "
        "print(s.getsockname()[1]); s.close()" });
    return std::stoi(result.output);
}

// The test certificates (wbx/mivrel_sock/tests/make-test-certificates.sh), made once.
const std::string& Certificates()
{
    // The static initializer runs the script on the first call only, and later tests share the
    // result. The directory object is never deleted, so the certificates do not go away with the
    // test that made them. If the script fails, the failure is reported in whichever test asked
    // first.
    static ScratchDir* dir = [] {
        auto* made = new ScratchDir;
        const auto result = RunCommand({ "sh",
            std::string(std::getenv("MIVREL_SOURCE_DIR"))
                + "/wbx/mivrel_sock/tests/make-test-certificates.sh",
            made->Path() });
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return made;
    }();
    return dir->Path();
}

// A test calls Install, sets the permission answer if it wants one, and then calls Host, which
// returns what the MIDlet printed. SetUp must have read the peer's ports before Install, because
// they are written into the descriptor.
class NetRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // device root, ROM overlay or peer.
        ASSERT_TRUE(platform::win::PrepareDeviceRoot({
            { "Mivrel_VM.exe", MIVREL_VM_PROGRAM },
            { "Mivrel_VM.exe.0409.mui", MIVREL_VM_LANGUAGE_MODULE },
        }));
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"JavaHeapSize", 0x1000000, 1);
        ASSERT_TRUE(WriteRomOverlay(m_root));
        m_peer = std::make_unique<ChildProcess>(
            "net_peer", std::vector<std::string> { m_dir / "ports", m_dir / "requests" });
        // The ports are known only once the peer has written its file, so its appearance is the
        // signal to read them: HTTP first, then echo, then silent.
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(m_dir / "ports"); }));
        std::ifstream(m_dir / "ports") >> m_http >> m_echo >> m_silent;
        // An answer inherited from the environment would settle the prompts of a test that sets
        // none, and the refusal test depends on there being no answer.
        unsetenv("MIVREL_PERMISSION_ANSWER");
    }
    // This also runs when a test ends early on a failed ASSERT, so an "allow" does not reach the
    // next test.
    void TearDown() override { unsetenv("MIVREL_PERMISSION_ANSWER"); }

    // The suite "Net" of the MIDlet class, its descriptor naming the peers' ports.
    void Install(const std::string& midlet, const std::string& attributes = "")
    {
        const std::string manifest = m_dir / "net.mf";
        // The temporary stream is closed at the end of the statement, so the jar tool reads a
        // complete manifest.
        std::ofstream(manifest) << "MIDlet-Name: Net\nMIDlet-Vendor: Tests\nMIDlet-Version: 1.0\n"
                                   "MIDlet-1: Net, , "
                                << midlet
                                << "\nMicroEdition-Profile: MIDP-2.0\n"
                                   "MicroEdition-Configuration: CLDC-1.1\n";
        const std::string jar = m_dir / "Net.jar";
        // With "cfm" the archive name comes first and the manifest second. A failed ASSERT in this
        // helper returns from Install alone, not from the calling test.
        ASSERT_EQ(
            RunCommand({ "jar", "cfm", jar, manifest, "-C", MIVREL_NET_CLASSES, "." }).exitCode, 0);
        const std::string jad = m_dir / "Net.jad";
        // Written after the jar, whose exact size it must state. Name, vendor and version have to
        // agree with the manifest. Extra attributes are appended as they are, so each needs its
        // own newline.
        std::ofstream(jad) << "MIDlet-Name: Net\nMIDlet-Vendor: Tests\nMIDlet-Version: 1.0\n"
                           << "MIDlet-1: Net, , " << midlet << "\nMIDlet-Jar-URL: Net.jar\n"
                           << "MIDlet-Jar-Size: " << fs::file_size(jar) << "\n"
                           << "Net-Http: " << m_http << "\nNet-Echo: " << m_echo
                           << "\nNet-Silent: " << m_silent << "\nNet-Refused: " << ClosedPort()
                           << "\n"
                           << attributes;
        const CommandResult installed = RunCommandWithErrors({ MIVREL_INSTALL_TOOL, jad });
        ASSERT_EQ(installed.exitCode, 0) << installed.errors;
    }

    // The host run on the suite to its end (a minute at most).
    CommandResult Host()
    {
        // The names select the suite that Install described. If the MIDlet hangs, timeout ends the
        // host, and its incomplete output then fails the comparison.
        return RunCommandWithErrors(
            { "timeout", "60", MIVREL_VM_PROGRAM, "-SuiteName", "Net", "-VendorName", "Tests" });
    }

    // The peer's log holds one request line per request, in order of arrival, without headers.
    std::string Requests() const { return ReadTextFile(m_dir / "requests"); }

    // `openssl s_server -www` on 127.0.0.1 with a certificate of the test CA, for the test's
    // life: its port.
    int Server(const std::string& certificate)
    {
        const std::string certs = Certificates();
        // The log is named after the certificate, so servers with different certificates do not
        // overwrite each other's.
        const std::string log = m_dir / (certificate + ".log");
        // Because of exec, openssl takes the shell's place and is itself the child process, so
        // ending the child ends the server. Port 0 lets the kernel choose, and the choice can only
        // be learned from the log.
        m_servers.push_back(std::make_unique<ChildProcess>("program",
            std::vector<std::string> { "sh", "-c",
                "exec openssl s_server -accept 127.0.0.1:0 -www -cert " + certs + "/" + certificate
                    + ".pem -key " + certs + "/" + certificate + ".key </dev/null >" + log
                    + " 2>&1" }));
        int port = 0;
        // Polls the log until the ACCEPT line appears; a log not yet created reads as empty. If
        // the line never comes, the failure is recorded and the port stays 0.
        EXPECT_TRUE(WaitUntil([&] {
            std::smatch match;
            const std::string text = fs::exists(log) ? ReadTextFile(log) : "";
            static const std::regex accept("ACCEPT 127\\.0\\.0\\.1:([0-9]+)");
            if (!std::regex_search(text, match, accept))
                return false;
            // The match refers into the text it was found in, which is why that text is held in a
            // named string.
            port = std::stoi(match[1]);
            return true;
        }));
        return port;
    }

    // Members are destroyed in reverse order, so the servers and the peer go before the scratch
    // directory that holds their logs and the device root.
    TestDeviceRoot m_root;
    ScratchDir m_dir;
    std::unique_ptr<ChildProcess> m_peer;
    int m_http = 0, m_echo = 0, m_silent = 0;
    std::vector<std::unique_ptr<ChildProcess>> m_servers;
};

TEST_F(NetRun, AMidletGetsAndPostsThroughHttpConnection)
{
    Install("net.HttpProbe");
    setenv("MIVREL_PERMISSION_ANSWER", "allow", 1);
    const CommandResult run = Host();
    // The whole output is compared, so a missing, extra or reordered line fails. A chunked reply
    // has no Content-Length and reports -1, while HEAD reports 3000 with an empty body.
    EXPECT_EQ(run.output,
        "url http 127.0.0.1 " + std::to_string(m_http)
            + " /file x=1 top GET\n"
              "get 200 OK length 3000 type text/plain probe 42 int 42 none null\n"
              "headers Content-Length=3000 Content-Type=text/plain X-Probe=42\n"
              "file body 3000 true\n"
              "chunked 200 length -1\n"
              "chunked body 3000 true\n"
              "post 200 type application/octet-stream method POST header yes\n"
              "post body 5000 true\n"
              "late header refused\n"
              "redirect 200\n"
              "redirect body 3000 true\n"
              "head 200 length 3000\n"
              "head body 0 true\n"
              "stream body 3000 true\n"
              "missing 404 Not Found\n"
              "missing body no such page\n"
              "end\n")
        << run.errors;
    // Each open asked the user, as the unsigned suite's domain says
    EXPECT_NE(
        run.errors.find("permission prompt for javax.microedition.io.Connector.http: allowed"),
        std::string::npos)
        << run.errors;
    // Eight requests in all: following the redirect accounts for both GET /redirect and the GET
    // /file after it, and the later GET /file belongs to the stream body.
    EXPECT_EQ(Requests(),
        "GET /file?x=1 HTTP/1.1\nGET /chunked HTTP/1.1\nPOST /post HTTP/1.1\n"
        "GET /redirect HTTP/1.1\nGET /file HTTP/1.1\nHEAD /file HTTP/1.1\nGET /file HTTP/1.1\n"
        "GET /missing HTTP/1.1\n");
}

TEST_F(NetRun, AMidletEchoesThroughSocketConnection)
{
    Install("net.SocketProbe");
    setenv("MIVREL_PERMISSION_ANSWER", "allow", 1);
    const CommandResult run = Host();
    // The echo port differs from run to run, so the expected address line is built from the one
    // the peer announced.
    EXPECT_EQ(run.output,
        "options linger 5 keepalive 1 rcvbuf true\n"
        "option 9 refused\n"
        "address 127.0.0.1 "
            + std::to_string(m_echo)
            + " local 127.0.0.1 true\n"
              "echo hello 1234567 true\n"
              "closed Connection was closed.\n"
              "refused javax.microedition.io.ConnectionNotFoundException\n"
              "server javax.microedition.io.ConnectionNotFoundException\n"
              "reader ended java.io.IOException\n"
              "reader joined\n"
              "end\n")
        << run.errors;
}

TEST_F(NetRun, ARefusedPermissionThrowsSecurityExceptionAndOpensNothing)
{
    Install("net.Denied");
    // No answer has been set, and the host then refuses the prompts. Both the MIDlet's output and
    // the host's error stream must show it.
    const CommandResult run = Host();
    EXPECT_EQ(run.output, "refused http\nrefused socket\nend\n") << run.errors;
    EXPECT_NE(
        run.errors.find("permission prompt for javax.microedition.io.Connector.http: refused"),
        std::string::npos)
        << run.errors;
    EXPECT_NE(
        run.errors.find("permission prompt for javax.microedition.io.Connector.socket: refused"),
        std::string::npos);
    // The output shows only that the MIDlet saw a refusal; the empty log shows that no HTTP
    // request went out before it.
    EXPECT_EQ(Requests(), "") << "nothing reached the server";
}

// What `openssl x509 -noout -FIELD` prints of the good server certificate, after "field=".
std::string X509Field(const std::string& field)
{
    // openssl prints one line such as "serial=0A1B". With '=' at 6 and the newline at 11, the
    // value starts at 7 and has 11 - 6 - 1 = 4 characters.
    const std::string text = RunCommand(
        { "openssl", "x509", "-in", Certificates() + "/good.pem", "-noout", "-" + field })
                                 .output;
    return text.substr(text.find('=') + 1, text.find('\n') - text.find('=') - 1);
}

std::int64_t X509Time(const std::string& field)
{
    // "Jan  2 03:04:05 2030 GMT" as seconds since 1970
    const std::string stamp = X509Field(field);
    // The date tool does the parsing, and the result is in UTC whatever the machine's time zone.
    return std::stoll(RunCommand({ "date", "-u", "-d", stamp, "+%s" }).output);
}

TEST_F(NetRun, AMidletTalksTlsThroughSecureConnectionAndHttpsConnection)
{
    const std::string certs = Certificates();
    // The handset trusts the test CA, for secure sockets and for HTTPS
    fs::create_directories(m_root.Path() + "/trust");
    // The CA has to be in both places before the host starts.
    fs::copy_file(certs + "/ca.pem", m_root.Path() + "/trust/ca.pem");
    fs::create_directories(m_root.FsPath("Windows"));
    fs::copy_file(certs + "/ca.pem", m_root.FsPath("Windows/roots.pem"));
    // Both servers must be up before Install, since their ports go into the descriptor as extra
    // attributes.
    const int port = Server("good");
    const int expired = Server("expired");
    Install("net.SecureProbe",
        "Net-Tls: " + std::to_string(port) + "\nNet-Expired: " + std::to_string(expired) + "\n");
    setenv("MIVREL_PERMISSION_ANSWER", "allow", 1);
    const CommandResult run = Host();
    // The serial as colon-separated pairs, the subject and issuer as the port writes X.500 names
    std::string serial;
    const std::string hex = X509Field("serial");
    // Takes two digits at a time and puts a colon before every pair but the first: "0A1B2C"
    // becomes "0A:1B:2C".
    for (std::size_t i = 0; i < hex.size(); i += 2)
        serial += (i ? ":" : "") + hex.substr(i, 2);
    const std::string valid
        = std::to_string(X509Time("startdate")) + " " + std::to_string(X509Time("enddate"));
    // Each line starts with a space so that "ssl" or "https" can be put in front of it. Version
    // 3.1 is the protocol number of TLS 1.0.
    const std::string fields = " protocol TLS 3.1 cipher true\n"
                               " subject C=FI; O=Mivrel Test; CN=localhost\n"
                               " issuer C=FI; O=Mivrel Test; CN=Mivrel Test CA\n"
                               " serial "
        + serial
        + "\n"
          " type X.509 version 3 algorithm SHA256withRSA\n"
          " valid "
        + valid + "\n";
    std::string ssl, https;
    for (std::size_t at = 0; at < fields.size();) {
        // One past the newline, so each piece keeps its own. The text must end in a newline:
        // otherwise find gives npos, adding 1 makes it 0, and the loop would start over without
        // end.
        const std::size_t end = fields.find('\n', at) + 1;
        ssl += "ssl" + fields.substr(at, end - at);
        https += "https" + fields.substr(at, end - at);
        at = end;
    }
    // While the HTTP port keeps no security record, an https connection tells none
    const std::string none = "https protocol UNKNOWN UNKNOWN cipher false\nhttps no certificate\n";
    // The 3 is MIDP's CertificateException.EXPIRED. This part is required in either outcome, so
    // the secure socket must report the full certificate.
    const std::string head = ssl + "ssl answer HTTP/1.0 200 ok\nexpired refused 3\nhttps 200 port "
        + std::to_string(port) + "\n";
    // Two complete outputs are accepted, which differ only in what the https connection tells of
    // its security; a mixture of them fails.
    EXPECT_TRUE(run.output == head + https + "end\n" || run.output == head + none + "end\n")
        << run.output << run.errors;
}

} // namespace
