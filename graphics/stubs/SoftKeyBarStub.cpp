// Until the port's soft keys are built: there is no bar to show or labels to clear.
#include "graphics/SoftKeyBar.h"

void ShowSoftKeyBar(int) { }
void QmSoftkeyClearLabels() { }
