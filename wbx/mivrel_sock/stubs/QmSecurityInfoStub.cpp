// Until the HTTP port keeps the security record of its HTTPS connections: no connection has
// one, as on a handset whose HTTP library gives none.
#include "wbx/mivrel_sock/QmSecurityInfo.h"

int32_t QmSecurityInfoGetProtocol(int32_t) { return -1; }
int32_t QmSecurityInfoGetCipherSuite(int32_t, char16_t*, int32_t) { return -1; }
int32_t QmServerCertGetVersion(int32_t) { return -1; }
int32_t QmServerCertGetType(int32_t, char16_t*, int32_t) { return -1; }
int32_t QmServerCertGetSubject(int32_t, char16_t*, int32_t) { return -1; }
int32_t QmServerCertGetIssuer(int32_t, char16_t*, int32_t) { return -1; }
int32_t QmServerCertGetSigAlgName(int32_t, char16_t*, int32_t) { return -1; }
int32_t QmServerCertGetNotBefore(int32_t, char*, int32_t, int32_t*) { return -1; }
int32_t QmServerCertGetNotAfter(int32_t, char*, int32_t, int32_t*) { return -1; }
int32_t QmServerCertGetSerialNumber(int32_t, uint8_t*, int32_t) { return -1; }
