// The network port's address list, as the test scripts it.
#include "wbx/mivrel_sock/NetServices.h"

#include "host/tests/fakes/PropertyStubs.h"

void GetHostIpList(std::vector<std::string>& addresses)
{
    addresses = property_stubs::HostAddresses();
}
