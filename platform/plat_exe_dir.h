// The running executable: its folder, for files shipped beside it (the BIOS image, the BIOS
// module cache), and its path and size, which a rollback match reports. Empty (size -1) when
// the system cannot say.
#pragma once

#include <string>

std::string plat_executable_dir(void);
std::string plat_executable_path(void);
long long plat_executable_size(void);
