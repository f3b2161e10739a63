// Fakes of the neighbours that the host's properties and console use: the radio's SMS service
// centre and the VM window's exception hand-over. Tests script their answers and read what was
// handed over.
#pragma once

#include "platform/testsupport/CallRecorder.h"
#include "platform/win/Types.h"

#include <string>
#include <vector>

namespace property_stubs {

// What SmsGetSMSC answers: the result and, on success, the address.
void SetSmsCenter(HRESULT result, const std::u16string& address);
int SmsGetSmscCalls();
// The scripted result and address, counted as one call.
HRESULT SmsCenter(std::u16string& address);
// The lines handed to the VM window so far, in order (recorded in UTF-8).
platform::testsupport::CallRecorder& ExceptionRecorder();
std::vector<std::u16string> ExceptionTexts();
// Forgets the hand-overs and puts every scripted answer back (no SMSC, no address).
void Reset();

} // namespace property_stubs
