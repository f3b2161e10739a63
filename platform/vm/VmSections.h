// The two VM data sections. Per-run state of the VM core (and of the services layer above it)
// is plain data placed in them with MIVREL_VM_DATA (initialised) or MIVREL_VM_BSS (zero), so
// that one reset before each start brings every word back to its load-time value and a second
// MIDlet finds the core as the first did. Only integers, fixed arrays and plain records go
// there: no constructors, no std::string, no pointers to memory that the reset cannot reclaim.
#pragma once

#include <cstddef>

#define MIVREL_VM_DATA __attribute__((section("vmdata"), used))
#define MIVREL_VM_BSS __attribute__((section("vmbss"), used))

namespace platform::vm {

// Takes the load-time image of the data section; the first call counts, later ones do nothing.
// Runs by itself when the program loads; the reset takes it too if it has not been taken.
void SnapshotVmSections();
// Copies the load-time image back over the data section and zeroes the bss section. VM thread,
// between runs only.
void ResetVmSections();

struct VmSectionExtent {
    void* dataStart;
    std::size_t dataSize;
    void* bssStart;
    std::size_t bssSize;
};
VmSectionExtent VmSections();
// The load-time image of the data section (VmSections().dataSize bytes), the one copy of the
// process; the services layer's section table hands it to the core.
const void* VmDataImage();

} // namespace platform::vm
