// The Java timers' side of the VM's life cycle, as the network part's VM callbacks use it.
#pragma once

// After a resume: marks the VM as resumed so that Java timers that wait go on.
void mvTimer_onVmResumed();
