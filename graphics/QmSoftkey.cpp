// The soft-key labels of the toolkit and their way to the VM window's menu bar.
#include "graphics/SoftKeyBar.h"

#include "wbx/src/kjava/HostLink.h"

#include "platform/win/ModuleState.h"

#include <algorithm>
#include <string>

namespace {

// Labels are held as counted characters, not as terminated strings: a label of ten fills its row
// and leaves no room for a zero, so a reader has to use the length stored beside it.
struct SoftkeyLabels {
    char16_t labels[3][kQmSoftkeyLabelMax] {};
    int32_t lengths[3] {};
    int32_t scrollState = 0;
    int32_t focusState = 0;
};

SoftkeyLabels& Labels() { return platform::win::Module<SoftkeyLabels>(); }

void ResetSoftkeys() { Labels() = SoftkeyLabels {}; }
MIVREL_TEST_RESET(Graphics, ResetSoftkeys);

} // namespace

void ShowSoftKeyBar(int) { HostShowMenuBar(1); }

void QmSoftkeySetLabel(const char16_t* characters, int32_t count, int32_t slot)
{
    if (!characters || count <= 0 || slot < 1 || slot > 3)
        return;
    SoftkeyLabels& labels = Labels();
    const int32_t kept = std::min(count, kQmSoftkeyLabelMax);
    // Only the kept characters are overwritten. "OK" stored over "Options" leaves "OKtions" in the
    // row, and the length of 2 hides the rest.
    std::copy(characters, characters + kept, labels.labels[slot - 1]);
    labels.lengths[slot - 1] = kept;
}

int32_t QmSoftkeyClearLabels()
{
    // The characters stay in place; a length of 0 is what makes a slot empty.
    std::fill(std::begin(Labels().lengths), std::end(Labels().lengths), 0);
    return 0;
}

int32_t QmSoftkeySetScrollState(int32_t state) { return Labels().scrollState = state; }
int32_t QmSoftkeySetFocusState(int32_t state) { return Labels().focusState = state; }

int32_t QmSoftkeyGetLabel(int32_t slot, const char16_t** characters)
{
    if (slot < 1 || slot > 3) {
        if (characters)
            *characters = u"";
        return 0;
    }
    // The pointer leads into the stored row itself, so a later set of this slot changes the text
    // behind it.
    if (characters)
        *characters = Labels().labels[slot - 1];
    return Labels().lengths[slot - 1];
}

int32_t QmSoftkeyPaint()
{
    const SoftkeyLabels& labels = Labels();
    // The copy by length adds the terminating zero that c_str() has to deliver.
    const std::u16string first(labels.labels[0], labels.lengths[0]);
    const std::u16string second(labels.labels[1], labels.lengths[1]);
    HostSetSoftKeyLabel(401, first.c_str());
    return HostSetSoftKeyLabel(402, second.c_str());
}
