// The executable a disc boots, as the text image guard reads it: SYSTEM.CNF's boot line
// (or a file name the caller prefers) found in the image's ISO 9660 file system and read
// whole. Start-up and psx-run arm the guard from it; the fuzz target reads SYSTEM.CNF
// texts through system_cnf_boot_file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The path on the disc of the file a SYSTEM.CNF's boot line names ("cdrom:" in any case,
// the slashes after it skipped, up to a blank, ";" or NUL, at most 64 characters; its
// folders kept, "/" or "\\" between them); empty when none.
std::string system_cnf_boot_file(const std::string& cnf);

// The boot executable of the disc image at path: the file named preferred (its part after
// the last slash or backslash) when the disc has it, else the one SYSTEM.CNF's first 2,047
// bytes name (in its folder, else by its name in the root). True with its whole bytes and
// its name (without folders); false when the image is no ISO 9660 disc or has neither file.
bool disc_boot_executable(const std::string& image, const std::string& preferred, std::vector<uint8_t>* bytes,
                          std::string* name);
