// game.toml fixture rows shared by the loader tests: each row is one fixture file and what
// loading it must give (a record to check, an exact message, or a fragment of a TOML library
// error). Every fixture is first checked with Python's tomllib, so a row fails only for the
// loader's fault. Instruction words are written "@{addiu $3, $zero, 300}" and come from the
// GNU assembler; "@{slt $2, $3, $4 / sa=5}" also sets the shift field, which no assembler
// writes for such an instruction.
#pragma once

#include "runtime/config/game_config.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace config_rows {

enum class Expect { Ok, Exact, Prefix, Fragment };

// Bodies that stand for something other than a file's text.
extern const char* const k_no_file;
extern const char* const k_folder;

// A body gets a [game] and a [recompiler] table appended unless it has its own or starts
// with "# raw".
struct Row {
    const char* name; // also the fixture's folder name
    std::string body;
    Expect kind;
    std::string text; // exact message or fragment; "{path}" is the config path, "{root}" the project root
    std::function<void(const CorvaneV4::GameConfig&)> check;
};

Row ok(const char* name, std::string body, std::function<void(const CorvaneV4::GameConfig&)> check);
Row fails(const char* name, std::string body, std::string message);
Row lib_error(const char* name, std::string body, std::string fragment);

// "[0, 1, 2, ...]" with count integers.
std::string int_array(int count);

// The word of one instruction mark's text ("slt $2, $3, $4 / sa=5"), as the fixtures got it.
uint32_t word(const std::string& mark);

// Writes each row's game.toml as dir/<name>/game.toml beside an empty CMakeLists.txt (which
// pins the project root), its instruction words assembled.
void write_fixtures(const std::vector<Row>& rows, const std::filesystem::path& dir);
// Names of the fixture folders under dir whose game.toml Python's tomllib refuses.
std::set<std::string> refused_by_tomllib(const std::filesystem::path& dir);
// Writes the fixtures, requires tomllib to refuse exactly the rows named, then loads each
// fixture and checks its outcome.
void run_rows(const std::vector<Row>& rows, const std::set<std::string>& refused = {});

} // namespace config_rows
