// The texts the secure sockets and the HTTPS security record give of a server's certificate and
// of a negotiated connection: X.500 names with "; " between the parts, the certificate times,
// the signature algorithm ("SHA256withRSA"), the cipher suite ("TLS_RSA_WITH_RC4_128_MD5") and
// the protocol. Pure functions; any thread.
#pragma once

#include "platform/crypt/Crypt.h"
#include "platform/win/Winsock.h"

#include <cstdint>
#include <string>

std::u16string CertificateNameText(const CERT_NAME_BLOB& name);
// The UTCTime range 1950-2049 as YYMMDDHHMMSSZ (format 0), every other year as
// YYYYMMDDHHMMSSZ (format 1); false for a time that does not convert.
bool CertificateTimeText(const FILETIME& time, std::string& text, int32_t& format);
// Hash "with" signature of the certificate's signature algorithm.
std::string CertificateSignatureName(const CERT_CONTEXT& certificate);
// "TLS_" exchange "_WITH_" cipher "_" hash.
std::string ConnectionCipherSuite(const SSL_CONNECTION_INFO& info);
// 0 SSL, 1 TLS, -30000 unknown.
int32_t ConnectionProtocol(const SSL_CONNECTION_INFO& info);
