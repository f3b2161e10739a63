// What the push port calls of the push natives during one of their calls: the answer to a
// pending connection query and the names of a pending connection listing. Both run on the VM
// thread, inside the native that started the query or the listing.
#pragma once

#include "wbx/src/QmPushRegistry_Sms.h"

#include <cstdint>

// Answers the pending query of `queryContext` with the registration's class, filter, suite and
// vendor (the URL is not used); 1, or 0 when the context is not the pending query's.
int32_t AmPushSetConnectionInfo(void* queryContext, const QmPushRegistration* registration);
// Appends a connection name to the listing of `listContext` when `owner` is the listing's suite
// (1 without effect for another suite); 0 ends the listing (wrong context, no owner, no memory).
int32_t AmPushAddConnection(
    void* listContext, const char16_t* name, int32_t nameLength, const QmPushSuite* owner);
