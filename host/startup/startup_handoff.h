// The netplay hand-off query: another process asks, through a JSON file named by
// --netplay-query, what this game would answer to a lobby hand-off ("identity": the disc's
// fingerprint and check, the ready and start messages; "settle": the start of the room the
// query describes), and is answered in the file's name with ".answer" appended, without a
// window. Main thread.
#pragma once

#include "launcher/core/skiff_launcher_c.h"

#include <cstddef>
#include <string>
#include <string_view>

// The largest query file read (a launch record's own limit); a larger one is answered with
// an error.
constexpr size_t HANDOFF_QUERY_MAX_BYTES = 4u << 20;

// text between double quotes: '"' and '\\' after a backslash, every byte below 0x21 (the
// space too) as a space, the rest unchanged.
std::string handoff_json_string(std::string_view text);

// The whole answer, line feed included, to a query file's bytes; rec is the launcher's
// settings record, disc the disc path the launcher would show ("" none).
std::string handoff_answer(const std::string& query, const SkiffLauncherCSettings& rec, const std::string& disc);

// Reads the query file (one that cannot be opened reads as empty), answers it and publishes
// the answer whole at query_path + ".answer": 0, or 1 when the answer could not be written.
int handoff_query_file(const char* query_path, const SkiffLauncherCSettings& rec, const std::string& disc);
