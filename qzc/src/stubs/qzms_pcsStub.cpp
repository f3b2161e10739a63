// Stands in for the protection domains until they are built: no domain loads.
#include "qzc/src/qzms_pcs.h"

int32_t qzms_pcs_loadDomain(int32_t, int32_t) { return -1; }
int32_t qzms_pcs_unloadDomain() { return 0; }
int32_t qzms_pcs_getDomainPermissionCount() { return -1; }
int32_t qzms_pcs_getPermissionInfo(int32_t, QzmsPcsPermissionInfo*, int32_t) { return -1; }
int32_t qzms_pcs_getResourceString(int32_t, const char**, int32_t*) { return -1; }
int32_t qzms_isTrustedDomain(int32_t domainId) { return domainId != 0; }
