// Until the network port is built: the handset has no address of its own.
#include "wbx/mivrel_sock/NetServices.h"

void GetHostIpList(std::vector<std::string>& addresses) { addresses.clear(); }
