// Recording fakes of the protection domains and the push table and registry, for the
// installation tests.
#pragma once

#include "qzc/src/qzms_push.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace installfakes {

struct FakePermission {
    std::string name;
    uint32_t defaultState;
    uint32_t interactionModes;
};

struct FakeRegistration {
    int32_t suiteId;
    int32_t midlet;
    std::string className;
    std::string suite;
    std::string vendor;
};

struct Fakes {
    std::vector<FakePermission> permissions;
    std::vector<QzmsPushEntry> table;
    std::map<std::pair<std::string, int32_t>, FakeRegistration> registry;
    int32_t failStartConnAt = 0; // the nth registration fails, 0 none
    int32_t startConnCalls = 0;
    bool loaded = false;
};

Fakes& Get();

} // namespace installfakes
