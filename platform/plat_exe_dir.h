// The folder of the running executable, for files shipped beside it (the BIOS image, the
// BIOS module cache). Empty when the system cannot say.
#pragma once

#include <string>

std::string plat_executable_dir(void);
