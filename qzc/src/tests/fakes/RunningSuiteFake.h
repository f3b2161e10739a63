// The VM window's running suite for the suite store's tests: a record the test sets.
#pragma once

#include "qzc/src/SuiteRecord.h"

namespace running_suite_fake {

// The record GetRunningSuiteRecord answers until the next call.
void Set(const SuiteRecord& record);

} // namespace running_suite_fake
