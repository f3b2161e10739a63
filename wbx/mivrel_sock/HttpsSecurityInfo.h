// The security record of an HTTPS connection (HttpsSecurityInfo): made in the connection's send
// step on its worker, from a second short connection to the server (cSimpleSSLSocketThread),
// else from the test-harness certificate "\Storage\tck2.cer" (test-automation mode only), else
// placeholders; read by the QmSecurityInfo and QmServerCert queries on the run thread. The
// record and its texts live in the MIDP pool; without a pool there is no record.
#pragma once

#include <cstdint>

struct HttpsSecurityInfo {
    char type[8];
    int32_t version;
    int32_t serialCount;
    uint8_t serial[20]; // most significant byte first
    char* subject; // UTF-8, complete
    char* issuer;
    char sigAlgName[20];
    char notBefore[20];
    int32_t notBeforeFormat; // 0 YYMMDDHHMMSSZ, 1 YYYYMMDDHHMMSSZ
    char notAfter[20];
    int32_t notAfterFormat;
    char16_t* cipherSuite;
    int32_t protocol; // 0 SSL, 1 TLS, -30000 unknown
};

// A new record for the server; null when the MIDP pool has no room.
HttpsSecurityInfo* HttpsMakeSecurityInfo(const char* host, int32_t port);
void HttpsFreeSecurityInfo(HttpsSecurityInfo* info);
