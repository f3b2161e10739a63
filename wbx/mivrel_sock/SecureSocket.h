// The classes behind the secure sockets: a blocking socket (cJSocket), its secure form with the
// server's certificate and the negotiated connection (cJSecureSocket), and the two worker
// threads around a socket that take their requests from their thread message queues
// (cJSocketThread): the connect-and-receive thread and the send thread. cJSecureSocketThread
// reports its completions as secure-socket events; cSimpleSSLSocketThread connects on its
// caller's thread to read a server's certificate and connection data.
#pragma once

#include "platform/crypt/Crypt.h"
#include "platform/user/UserTypes.h"
#include "platform/win/Winsock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Thread requests.
constexpr UINT kSocketRequestConnect = 1025;
constexpr UINT kSocketRequestSend = 1026;
constexpr UINT kSocketRequestReceive = 1027;

class cJSocket {
public:
    cJSocket(std::string host, int32_t port);
    virtual ~cJSocket(); // closes the socket when open
    cJSocket(const cJSocket&) = delete;
    cJSocket& operator=(const cJSocket&) = delete;

    // 1 receive, 2 send, anything else both.
    virtual int ShutdownDirection(int32_t direction) const;
    // The option table of the TCP sockets: a SOL_SOCKET or IPPROTO_TCP name, -1 for others.
    virtual int OptionName(int32_t option) const;

    bool Valid() const { return m_valid; }
    SOCKET Socket() const { return m_socket.load(); }
    const std::string& Host() const { return m_host; }
    int32_t Port() const { return m_port; }

    // 0, or the Winsock error.
    int Connect();
    // The count, or -1 (WSAGetLastError tells why).
    int Send(const void* data, int32_t length);
    int Receive(void* buffer, int32_t length);
    // 0 or the Winsock error; the socket becomes INVALID_SOCKET on success.
    int Close();

protected:
    std::atomic<SOCKET> m_socket { INVALID_SOCKET };
    const int32_t m_port;
    const std::string m_host;
    bool m_valid = false;
};

class cJSecureSocket : public cJSocket {
public:
    // `protocol` 3 for the secure sockets, 4 for the HTTPS layer's probe.
    cJSecureSocket(std::string host, int32_t port, DWORD protocol);
    ~cJSecureSocket() override;

    // The hook's verdict on the server's certificate (SSL_HOOK_ACCEPT or SSL_HOOK_REFUSE).
    int ValidateCertificate(DWORD type, const BLOB* certificate, DWORD flags);
    int32_t CertificateError() const;
    // A reference to the certificate the hook last saw, null when none (free it).
    PCCERT_CONTEXT Certificate() const;
    // The negotiated connection, read once; false when the platform has none.
    bool ConnectionInformation(SSL_CONNECTION_INFO& info);

private:
    mutable std::mutex m_lock; // the hook runs on the connect thread, the queries elsewhere
    PCCERT_CONTEXT m_certificate = nullptr;
    int32_t m_certificateError = 0;
    bool m_infoRead = false;
    bool m_infoValid = false;
    SSL_CONNECTION_INFO m_info {};
};

// The platform's validation hook; `argument` is the cJSecureSocket.
int SslValidateCertHook(
    DWORD type, LPVOID argument, DWORD chainLength, BLOB* certificates, DWORD flags);

class cJSocketThread {
public:
    explicit cJSocketThread(std::unique_ptr<cJSocket> socket);
    virtual ~cJSocketThread();
    cJSocketThread(const cJSocketThread&) = delete;
    cJSocketThread& operator=(const cJSocketThread&) = delete;

    // Starts both threads, each holding `self` until it ends; false when one cannot be made.
    bool Start(const std::shared_ptr<cJSocketThread>& self);
    // A request to its thread; false when it cannot be posted (within a second for the
    // connect-and-receive thread, whose queue exists only once it runs).
    bool Post(UINT request, WPARAM wParam = 0, LPARAM lParam = 0);
    cJSocket& Socket() { return *m_socket; }

    virtual void ConnectCompleted(int error);
    virtual void SendCompleted(int result);
    virtual void ReceiveCompleted(int result);
    virtual void CloseCompleted(int error);
    virtual void ShutdownCompleted(int error);

    // The handle the completions report (the port's handle of this object).
    void SetHandle(int32_t handle) { m_handle = handle; }
    int32_t Handle() const { return m_handle; }

    // Worker threads of every socket thread not yet ended (tests check nothing is left).
    static int32_t WorkersForTests();

private:
    static DWORD Run(LPVOID parameter);
    void Serve(bool sender);

    std::atomic<DWORD> m_receiverId { 0 };
    std::atomic<DWORD> m_senderId { 0 };
    std::unique_ptr<cJSocket> m_socket;
    int32_t m_handle = 0;
};

class cJSecureSocketThread : public cJSocketThread {
public:
    explicit cJSecureSocketThread(std::unique_ptr<cJSecureSocket> socket);
    cJSecureSocket& Secure();

    void ConnectCompleted(int error) override;
    void SendCompleted(int result) override;
    void ReceiveCompleted(int result) override;
    void CloseCompleted(int error) override;
    void ShutdownCompleted(int error) override;

    // The event value of a Winsock error.
    int32_t SecureSocketErrorCode(int error);
};

// Connects on the caller's thread (protocol 4); the caller reads the certificate and the
// connection, then calls Finish (shutdown of both directions, close, both threads end).
class cSimpleSSLSocketThread : public cJSocketThread {
public:
    cSimpleSSLSocketThread(std::string host, int32_t port);
    cJSecureSocket& Secure();
    bool Connect();
    bool Connected() const { return m_connected; }
    void Finish();

private:
    bool m_connected = false;
};
