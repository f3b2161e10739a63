// The host's side of the links the layers beneath it call up through: the porting functions'
// HostLink (the VM window's posts, the running ids, the exception hand-over, the platform
// requests). The program registers them first thing at its start.
#pragma once

void RegisterHostLinks();
