// The bytecode verifier: checks every method of a JAR class the linker has just linked, before
// any of its code can run (the ROM's classes are checked by its tests, not at each load). Files of
// version 50 and later are type-checked against their StackMapTable; older ones are checked against
// the preverifier's StackMap when they carry one, and by type inference (with jsr/ret subroutines)
// when they do not. The classes a check needs (assignability, protected members) are loaded through
// the class path. VM run thread only.
#pragma once

#include "platform/vm/Runtime.h"

#include <cstddef>

namespace platform::vm {

// True when every method passes. Otherwise an exception is pending on the current thread:
// java/lang/Error with "VerifyError: " and the failure, class, method and bytecode offset, or
// what loading a needed class threw, or OutOfMemoryError.
bool VerifyClass(RtClass* cls);

// Tests: a ceiling of `bytes` on the verifier's working memory (while on), as when the process
// has no more for it.
void LimitVerifierMemoryForTests(bool on, std::size_t bytes);

} // namespace platform::vm
