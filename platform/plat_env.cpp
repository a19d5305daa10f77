// The process environment (see plat_env.h).
#include "platform/plat_env.h"

#include <cstdlib>

const char* plat_env_get(const char* name) { return name ? std::getenv(name) : nullptr; }

int plat_env_unset(const char* name) { return name && *name && unsetenv(name) == 0 ? 1 : 0; }
