// Until the confirmation dialog of the security natives asks the user: the question is said on
// standard error and answered as a refusal, or as a yes for this time when the test setting
// MIVREL_PERMISSION_ANSWER is "allow".
#include "natives/PermissionPrompt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

mvPermissionAnswer mvPermission_askUser(std::int32_t, std::u16string_view name)
{
    const char* setting = std::getenv("MIVREL_PERMISSION_ANSWER");
    const bool allowed = setting && std::strcmp(setting, "allow") == 0;
    const std::string text(name.begin(), name.end());
    std::fprintf(stderr, "Mivrel_VM: permission prompt for %s: %s\n", text.c_str(),
        allowed ? "allowed" : "refused");
    return { allowed ? 1 : 0, 4 };
}
