// The security record of an HTTPS connection, as the https security-information natives read
// it by the connection's HTTP handle: the protocol and cipher suite of its secure channel and
// the server's certificate. Text queries copy no terminator: a null buffer learns the length
// needed. VM run thread.
#pragma once

#include <cstdint>

// 0 SSL, 1 TLS, 2 WTLS; -1 when the connection has no security record.
int32_t QmSecurityInfoGetProtocol(int32_t http);
// With a null buffer the length in characters; else 0, or -1 when too small or absent.
int32_t QmSecurityInfoGetCipherSuite(int32_t http, char16_t* buffer, int32_t lengthChars);

int32_t QmServerCertGetVersion(int32_t http);
// With a null buffer the length in characters; else 0 on success.
int32_t QmServerCertGetType(int32_t http, char16_t* buffer, int32_t lengthChars);
int32_t QmServerCertGetSubject(int32_t http, char16_t* buffer, int32_t lengthChars);
int32_t QmServerCertGetIssuer(int32_t http, char16_t* buffer, int32_t lengthChars);
int32_t QmServerCertGetSigAlgName(int32_t http, char16_t* buffer, int32_t lengthChars);
// With a null buffer the length of the time text; else 0, the text and its type (0 two-digit
// year, 1 four-digit year); -1 when there is no record or the buffer is too small.
int32_t QmServerCertGetNotBefore(int32_t http, char* buffer, int32_t length, int32_t* type);
int32_t QmServerCertGetNotAfter(int32_t http, char* buffer, int32_t length, int32_t* type);
// With a null buffer the byte count (negative when there is no certificate); else 0.
int32_t QmServerCertGetSerialNumber(int32_t http, uint8_t* buffer, int32_t length);
