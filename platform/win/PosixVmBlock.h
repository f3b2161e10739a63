// What VmBlock.cpp asks of Linux memory, in plain types: the page size, one mapping below the
// VM block's limit, and pages dropped back to zeros.
#pragma once

#include <cstddef>

namespace platform::win::posix_vm {

std::size_t PageSize();
// `size` bytes of private read-write memory, reserved lazily, lying wholly below
// kVmBlockLimit; nullptr when the kernel gives none there.
void* MapLow(std::size_t size);
// The pages of [address, address + size) read back as zeros from now on.
void DropPages(void* address, std::size_t size);

} // namespace platform::win::posix_vm
