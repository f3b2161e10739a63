// The question the user is asked when the running suite wants a permission its settings leave
// to the user (the confirmation dialog of the security natives): the answer is the pair
// {allowed, chosen interaction mode}. VM run thread; returns once the user has answered.
#pragma once

#include <cstdint>
#include <string_view>

struct mvPermissionAnswer {
    std::int32_t allowed; // 1 yes, 0 no
    std::int32_t mode; // 1 blanket, 2 session, 4 oneshot, 8 never
};

// `index` in the running suite's permission list; `name` its permission name.
mvPermissionAnswer mvPermission_askUser(std::int32_t index, std::u16string_view name);
