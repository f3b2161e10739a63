// The scripted HTTP server of the HTTP tests (http_peer.py on 127.0.0.1), as a child process
// for the life of one test; QmHttpTest.cpp registers the child "http_peer" that runs it.
#pragma once

#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::string HttpPeerScript()
{
    return (std::filesystem::path(__FILE__).parent_path() / "http_peer.py").string();
}

// The bytes of its /file, /chunked and /octet.
inline const std::string& HttpPeerBody()
{
    static const std::string body = [] {
        std::string b(100 * 1024, '\0');
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>((i * 7 + 3) % 251);
        return b;
    }();
    return body;
}

// The scripted server, for the life of one test.
class Peer {
public:
    explicit Peer(const std::string& dir, const std::vector<std::string>& tls = {})
        : m_portFile(dir + "/peer" + std::to_string(Count()++) + ".port")
        , m_process("http_peer", Arguments(m_portFile, tls))
        , m_scheme(tls.empty() ? "http" : "https")
    {
        EXPECT_TRUE(
            platform::testsupport::WaitUntil([&] { return std::filesystem::exists(m_portFile); }));
        std::ifstream(m_portFile) >> m_port;
    }
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const
    {
        return m_scheme + "://" + host + ":" + std::to_string(m_port) + path;
    }

private:
    static int& Count()
    {
        static int count = 0;
        return count;
    }
    static std::vector<std::string> Arguments(
        const std::string& portFile, const std::vector<std::string>& tls)
    {
        std::vector<std::string> args { portFile };
        args.insert(args.end(), tls.begin(), tls.end());
        return args;
    }
    std::string m_portFile;
    platform::testsupport::ChildProcess m_process;
    std::string m_scheme;
    int m_port = 0;
};
