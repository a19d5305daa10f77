// The process environment (see plat_env.h).
#include "platform/plat_env.h"

#include <cstdlib>

const char* plat_env_get(const char* name) { return name ? std::getenv(name) : nullptr; }
