// The TLS client of the handset's secure sockets, over OpenSSL, in plain types (Winsock.cpp
// never sees OpenSSL's names). A session drives one connected stream descriptor: the handshake,
// then sends and receives that may run on two threads at once (each SSL call is taken under one
// lock, the waits for the descriptor are outside it). Every call that fails returns -1 and sets
// the last error to a WSA code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::win::posix_secure {

// The negotiated connection in the handset's algorithm ids: TLS is protocol 128 whatever its
// version; unknown algorithms are 0.
struct ConnectionInfo {
    std::uint32_t protocol = 0;
    std::uint32_t cipher = 0;
    std::uint32_t cipherStrength = 0;
    std::uint32_t hash = 0;
    std::uint32_t hashStrength = 0;
    std::uint32_t exchange = 0;
    std::uint32_t exchangeStrength = 0;
};

// The server's own certificate (DER) and whether its chain fails against the handset's trust
// store (times and names are not checked here); true accepts the server.
using CheckServer = std::function<bool(const std::vector<std::uint8_t>& leaf, bool untrusted)>;

// The error a handshake ends with when CheckServer refused the server.
constexpr int kRefusedByCheck = 2;

class Session {
public:
    explicit Session(int fd);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // On the connected descriptor, which becomes non-blocking.
    int Handshake(const CheckServer& check);
    // The whole buffer; the count.
    long Send(const void* data, std::size_t length);
    // What the first record gives, 0 at the server's close.
    long Receive(void* data, std::size_t length);
    // Decrypted bytes readable now.
    unsigned long Pending();
    bool Info(ConnectionInfo& info);
    // Every wait of the session ends (the descriptor is being shut down or closed).
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::win::posix_secure
