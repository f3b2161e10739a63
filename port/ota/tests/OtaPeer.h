// The loopback server of the installer's tests (ota_peer.py, on Python's http.server) and what
// it logged of each request; and the device root with the settings the manager reads.
#pragma once

#include "platform/testsupport/TestSupport.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace ota_test {

// Runs a Python loopback server as a child process, hands out the addresses that lead to it, and
// turns its text log back into requests a test can compare. Peer's constructor waits for the port
// file, and both address builders use the port read from it. Requests() parses the whole log anew
// at each call, so a test that deletes the log between two installs sees just the later one's
// requests. The remaining helpers write settings, produce expected bodies and read files back.
struct LoggedRequest {
    std::string method, path, version;
    std::map<std::string, std::string> headers;
    std::string body;
};

inline std::string PeerScript()
{
    return (std::filesystem::path(__FILE__).parent_path() / "ota_peer.py").string();
}

// The server for one test; the child "ota_peer" must be registered by the test file.
class Peer {
public:
    // `served`: the directory whose files /suite/NAME answers.
    explicit Peer(const std::string& dir, const std::string& served = "")
        : m_portFile(dir + "/peer.port")
        , m_log(dir + "/peer.log")
        , m_process("ota_peer",
              served.empty() ? std::vector<std::string> { m_portFile, m_log }
                             : std::vector<std::string> { m_portFile, m_log, served })
    {
        // ASSERT_TRUE returns from the function and cannot be used in a constructor, so a server
        // that never starts is recorded as a failure and construction goes on.
        EXPECT_TRUE(
            platform::testsupport::WaitUntil([&] { return std::filesystem::exists(m_portFile); }));
        std::ifstream(m_portFile) >> m_port;
    }
    std::u16string Url(const std::string& path) const
    {
        // Widening char by char holds for ASCII only, so a path must already be escaped.
        const std::string url = "http://127.0.0.1:" + std::to_string(m_port) + path;
        return std::u16string(url.begin(), url.end());
    }
    std::string NarrowUrl(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<LoggedRequest> Requests() const
    {
        std::vector<LoggedRequest> out;
        // A log that does not exist gives an empty list, not an error.
        std::ifstream in(m_log);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("REQUEST ", 0) == 0) {
                LoggedRequest r;
                // In "REQUEST GET /suite/game.jad HTTP/1.1" a is 11 and b is 27. Taking the last
                // space for b keeps a path with spaces whole.
                const size_t a = line.find(' ', 8), b = line.rfind(' ');
                r.method = line.substr(8, a - 8);
                r.path = line.substr(a + 1, b - a - 1);
                r.version = line.substr(b + 1);
                out.push_back(r);
            } else if (line.rfind("H ", 0) == 0 && !out.empty()) {
                // The first ": " splits the line, so a value may hold colons itself. A repeated
                // header keeps its last value.
                const size_t colon = line.find(": ");
                out.back().headers[line.substr(2, colon - 2)] = line.substr(colon + 2);
            } else if (line.rfind("B ", 0) == 0 && !out.empty()) {
                // The body is logged as hex pairs: "B 3930" appends "90".
                for (size_t i = 2; i + 1 < line.size(); i += 2)
                    out.back().body += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
            }
        }
        return out;
    }

private:
    // Members are initialised in this order, and the child's arguments are built from both paths,
    // so these must stay above m_process.
    std::string m_portFile;
    std::string m_log;
    platform::testsupport::ChildProcess m_process;
    int m_port = 0;
};

inline void SetSetting(const char16_t* name, const std::u16string& value)
{
    RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, name, value, 1);
}

// The bytes the server's /file/N and /chunked/N send.
inline std::string BodyOf(size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += static_cast<char>((i * 7 + 3) % 251);
    return out;
}

// A device root whose install directory "\Mivrel" exists.
class OtaRoot {
public:
    OtaRoot()
    {
        std::filesystem::create_directories(m_root.FsPath("Mivrel"));
        SetSetting(u"Mivrel_Dir", u"\\Mivrel");
    }
    const platform::testsupport::TestDeviceRoot& Root() const { return m_root; }
    std::string Dir() const { return m_root.Path(); }
    std::string NotifyFile() const { return m_root.FsPath("Mivrel/notify_record"); }

private:
    platform::testsupport::TestDeviceRoot m_root;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace ota_test
