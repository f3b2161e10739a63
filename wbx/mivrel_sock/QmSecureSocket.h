// The secure sockets of MIDP's ssl:// connections, as the secure-connection natives reach them.
// Every function runs on the VM's run thread. Connect, send and receive go to the socket's
// worker threads, whose completions come through AmNotifySecureSocketEvent (the link's
// notifySecureSocketEvent) with the socket's handle:
//   kind 0 connect   0; 103 expired, 106 not yet valid, 107 the certificate names another
//                    host, 108 unknown issuer; -20000 timed out; -30000 any other error
//        1 send      bytes sent, or a mapped error
//        2 receive   bytes received (0 at the server's end), or a mapped error
//        3 shutdown  0 or a mapped error (reported before QmSecureSocketShutdown returns)
//        4 close     0 or a mapped error (likewise)
// Results: 0 success, -1 refused (bad or closed handle, no free socket, failed open), -30000
// a request that could not be posted or a query that cannot be answered. Text queries copy no
// terminator: a null buffer learns the length needed, a shorter buffer gets -30000.
#pragma once

#include "wbx/mivrel_sock/PortConnections.h" // QmSecureSocketClose
#include "wbx/mivrel_sock/PortServices.h" // QmSecureSocketGetMaxCount

#include <cstdint>

int32_t QmSecureSocketOpen(const char* host, int32_t length, int32_t port);
int32_t QmSecureSocketConnect(int32_t socket);
int32_t QmSecureSocketSend(int32_t socket, const void* data, int32_t length);
int32_t QmSecureSocketReceive(int32_t socket, void* buffer, int32_t length);
int32_t QmSecureSocketAvailable(int32_t socket);
// 1 receive, 2 send, anything else both.
int32_t QmSecureSocketShutdown(int32_t socket, int32_t direction);
int32_t QmSecureSocketGetAddress(int32_t socket, char* buffer, int32_t length);
int32_t QmSecureSocketGetPort(int32_t socket);
int32_t QmSecureSocketGetLocalAddress(int32_t socket, char* buffer, int32_t length);
int32_t QmSecureSocketGetLocalPort(int32_t socket);
// The options of the TCP sockets (kQmSocketOption*).
int32_t QmSecureSocketSetOption(int32_t socket, int32_t option, int32_t value);
int32_t QmSecureSocketGetOption(int32_t socket, int32_t option);

// 0 SSL, 1 TLS.
int32_t QmSecureSocketGetProtocol(int32_t socket);
// "TLS_" exchange "_WITH_" cipher "_" hash, e.g. TLS_RSA_WITH_RC4_128_MD5.
int32_t QmSecureSocketGetCipherSuite(int32_t socket, char16_t* buffer, int32_t length);

// The server's certificate, as the handshake received it.
int32_t QmSecureSocketCertGetType(int32_t socket, char16_t* buffer, int32_t length);
int32_t QmSecureSocketCertGetVersion(int32_t socket);
// X.500 names with "; " between the parts, e.g. "C=FI; O=Example; CN=localhost".
int32_t QmSecureSocketCertGetSubject(int32_t socket, char16_t* buffer, int32_t length);
int32_t QmSecureSocketCertGetIssuer(int32_t socket, char16_t* buffer, int32_t length);
// Hash "with" signature, e.g. "SHA256withRSA".
int32_t QmSecureSocketCertGetSigAlgName(int32_t socket, char16_t* buffer, int32_t length);
// YYMMDDHHMMSSZ with format 0 for 1950-2049, else YYYYMMDDHHMMSSZ with format 1.
int32_t QmSecureSocketCertGetNotBefore(
    int32_t socket, char* buffer, int32_t length, int32_t* format);
int32_t QmSecureSocketCertGetNotAfter(
    int32_t socket, char* buffer, int32_t length, int32_t* format);
// Most significant byte first.
int32_t QmSecureSocketCertGetSerialNumber(int32_t socket, uint8_t* buffer, int32_t length);

// Worker threads of the secure sockets not yet ended.
int32_t QmSecureSocketWorkersForTests();
