// What the host uses of the port's soft keys.
#pragma once

// Shows the VM window's menu bar, whatever the flag.
void ShowSoftKeyBar(int show);
// Clears the three soft-key labels, so that the next paint of the bar shows none.
void QmSoftkeyClearLabels();
