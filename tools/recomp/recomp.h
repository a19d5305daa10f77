// recomp: translates R3000A guest code into C++ functions that follow the runtime's
// generated-code contract, with the dispatch tables that index them. One program in
// three steps: read the input (MIPS ELF with its symbol table, PS-X EXE or raw image
// with entry points), find functions and their labels, and write one translation unit.
// The build runs it on the guest test programs; later the BIOS and overlay paths do.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

struct MipsInsn;

namespace recomp {

typedef uint32_t u32;
typedef uint8_t u8;

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A contiguous piece of guest memory at a guest address.
struct Region {
    u32 addr = 0;
    std::vector<uint8_t> bytes;
    bool code = false; // executable section (or the whole raw image)
    u32 end() const { return addr + u32(bytes.size()); }
};

struct Image {
    std::vector<Region> regions;
    std::vector<u32> symbols; // code addresses named by the input (ELF symbols)
    std::vector<u32> data_in_code; // addresses in code the symbol table marks as data (never translated)
    std::vector<u32> entries; // entry points (image entry, --entry)
    u32 load_base = 0;        // lowest loaded address

    // Word at a guest address; false when no region holds all four bytes.
    bool word(u32 addr, u32* out) const;
    bool is_code(u32 addr) const;
};

struct Function {
    u32 start = 0;
    u32 end = 0;           // exclusive
    std::set<u32> labels;  // resume points inside (start excluded)
    std::set<u32> aliases; // alias entries: addresses inside reached by calls (game flavour)
};

// What discovery found: the functions, and the entries it lists but does not translate
// (data the symbol table marks inside code, entries outside the code), which get stubs.
struct Discovery {
    std::vector<Function> fns;
    std::vector<u32> stubs;
};

enum class Flavour { Game, Bios };

struct Options {
    Flavour flavour = Flavour::Game;
    std::string input;
    std::string format = "auto"; // elf, exe, raw
    u32 raw_base = 0;
    bool have_raw_base = false;
    std::vector<u32> entries;
    std::string ns;                 // C++ namespace around everything emitted (tests)
    std::string prefix = "OpenBIOS_"; // name prefix of BIOS-flavour functions
    std::string output;
    std::string ws_sites; // widescreen site list (ws_sites' output); empty: none
    // Tests of the lockstep verifier: the ALU instruction here writes a wrong value.
    u32 test_wrong_write = 0;
    bool have_test_wrong_write = false;
    // Every block start reads the precise-slice switch and makes its fetch, and every exit its
    // check, as translations did before the switch was read once per function, a one-block
    // loop's back edge skipped the start's steps it proves unchanged and such a loop's passes
    // ran held (tests compare the two).
    bool full_block_starts = false;
};

// The widescreen sites a translation calls predicates at (recomp_ws.cpp): per masked
// address, each family naming it with its expected word (keyed families only). The same
// list names the game functions whose entry and the instructions before which translations
// call the mod runtime's hooks (physical addresses).
struct WsSites {
    struct Entry {
        std::string family;
        u32 expected;
        bool keyed;
    };
    std::map<u32, std::vector<Entry>> at;
    std::set<u32> mod_entries;
    std::set<u32> mod_instructions;

    bool mod_entry(u32 pc) const { return mod_entries.count(pc & 0x1FFFFFFFu) != 0; }
    bool mod_instruction(u32 pc) const { return mod_instructions.count(pc & 0x1FFFFFFFu) != 0; }

    bool has(u32 pc, const char* family, u32 word) const;
    // The instruction's effect with its predicates ("" when it is no site), the statements
    // that follow a branch's own condition, a loaded value and a stored half as they pass.
    std::string alu_effect(u32 pc, const MipsInsn& in) const;
    std::string branch_effect(u32 pc, const MipsInsn& in) const;
    std::string loaded(u32 pc, const MipsInsn& in, const std::string& v) const;
    std::string stored_half(u32 pc, const MipsInsn& in, const std::string& v) const;
};
WsSites read_ws_sites(const std::string& path);
// The same from the list's text; path names it in messages.
WsSites parse_ws_sites(const std::string& text, const std::string& path);

Image read_input(const Options& opt);
Image read_image(const std::vector<uint8_t>& file, const Options& opt); // the file's bytes
// With aliases, a call into a function's body (symbol table given) makes an alias entry
// of that function instead of a function start.
Discovery find_functions(const Image& img, bool aliases);
std::string emit_unit(const Options& opt, const Image& img, const Discovery& found, const WsSites& ws = {});

} // namespace recomp
