// Recording stand-ins for the neighbours that the host's properties and console use and that
// are not built yet: the radio's SMS service centre and the VM window's exception hand-over.
// Tests script their answers and read what was handed over; the real subsystems replace this
// library at link time.
#pragma once

#include "platform/win/Types.h"

#include <string>
#include <vector>

namespace property_stubs {

// What SmsGetSMSC answers: the result and, on success, the address.
void SetSmsCenter(HRESULT result, const std::u16string& address);
int SmsGetSmscCalls();
// The lines handed to the VM window so far, in order.
std::vector<std::u16string> ExceptionTexts();
// Forgets the hand-overs and puts every scripted answer back (no SMSC, no address).
void Reset();

} // namespace property_stubs
