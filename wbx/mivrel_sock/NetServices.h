// What the host uses of the network port: the handset's own addresses.
#pragma once

#include <string>
#include <vector>

// Clears the list, then adds the local IPv4 addresses in dotted form, in the resolver's order;
// the list stays empty when the host name cannot be had or resolved (traced).
void GetHostIpList(std::vector<std::string>& addresses);
