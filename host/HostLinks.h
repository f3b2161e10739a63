// The host's side of the links the layers beneath it call up through: the porting functions'
// HostLink (the VM window's posts, the running ids, the exception hand-over, the platform
// requests). The program registers them first thing at its start.
#pragma once

void RegisterHostLinks();
// The network port's NetLink: the socket events, the connection manager, the running suite and
// the suspend switch, which the media port's video windows use too. In a file of its own, linked by
// the program, so that the host's tests run without the services layer's event queues.
void RegisterNetLinks();
