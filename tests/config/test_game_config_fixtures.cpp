// game.toml fixtures: one row per message or edge case of the loader's frame, [game],
// [netplay], [recompiler], [load_accel.vsync_query] and the runtime block (game_config_rows.h
// runs them; the syntax-error rows must be refused by tomllib too). The widescreen and
// draw-distance tables have their rows in test_game_config_widescreen.cpp.
#include "runtime/config/game_config.h"

#include "tests/config/game_config_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace config_rows;
using CorvaneV4::GameConfig;
using CorvaneV4::RuntimeConfig;

// Holds a table of small game.toml texts and hands it to run_rows. A row carries a name, a body
// and either a check function that looks at the loaded GameConfig or the message that loading must
// throw, with {path} standing for the file. Limits are often tested from both sides, the last
// accepted value in an ok row and the first refused one in a fails row, so a limit moved in the
// loader shows up here. Several refused texts hold two mistakes at once and thereby fix which
// check runs first.
const std::vector<Row>& rows()
{
    // Built once, on the first call. Names have to be unique, as each becomes a folder for its
    // file. The helpers differ in what they expect: ok a load that succeeds, fails a message of
    // the loader, lib_error a message of the TOML library. A body may leave out [game] or
    // [recompiler], which the runner then supplies; the bodies that begin with "# raw" are the
    // ones that test for a missing table.
    static const std::vector<Row> table = {
        // Frame and [game]
        ok("minimal", "",
            [](const GameConfig& c) {
                // The body is empty and the loader has no default for a name, as
                // 'game_without_name' shows, so this value comes from the tables that the runner
                // adds. The load address and text size below do too.
                EXPECT_EQ(c.name, "Test");
                EXPECT_EQ(c.players, 1);
                EXPECT_EQ(c.load_address, 0x80010000u);
                EXPECT_EQ(c.entry_pc, 0x80010000u); // falls back to load_address
                EXPECT_EQ(c.text_size, 0x1000u);
                // The built-in stack base, 16 bytes below 0x80200000, where 2 MiB of main RAM end
                // in KSEG0. It applies because there is no executable whose header could give
                // another.
                EXPECT_EQ(c.stack_base, 0x801FFFF0u);
                // The file does not exist. That is no error while load_address and text_size are
                // given; 'no_load_address_no_header' and 'no_text_size_no_header' show the same
                // name failing when one of them is left out.
                EXPECT_EQ(c.exe_path, c.project_root / "missing.exe");
                EXPECT_TRUE(c.discs.empty());
                // A flag of its own, since every 32-bit number is a possible CRC and none is left
                // to mean absent.
                EXPECT_FALSE(c.has_disc_crc);
                EXPECT_EQ(c.seeds_path, c.project_root / "seeds.txt");
                EXPECT_EQ(c.out_dir, c.project_root / "generated");
                EXPECT_TRUE(c.strict);
                EXPECT_EQ(c.discovery, "whole-image");
                // Derived from the name of the executable, missing.exe, by cutting the extension.
                EXPECT_EQ(c.out_stem, "missing");
                EXPECT_FALSE(c.netplay_require_cue);
                EXPECT_EQ(c.netplay_required_tracks, 0);
                EXPECT_FALSE(c.netplay_has_required_leadout_lba);
                EXPECT_TRUE(
                    c.local_viewport.empty() && c.local_viewport_aspect.empty() && c.local_viewport_renderer.empty());
                EXPECT_TRUE(c.local_viewport_width_sites.empty() && c.local_viewport_state_values.empty());
                EXPECT_FALSE(c.content_negotiation);
                EXPECT_FALSE(c.offer_vulkan);
                // 0 marks a query that is not configured; the loader takes its five addresses
                // together or not at all.
                EXPECT_EQ(c.vsync_query_func, 0u);
                // Compares the block as a whole, so a loader that wrote a member without being
                // asked would fail here. It says nothing about the defaults themselves, which
                // change on both sides of the comparison; the lines below pin some of them by
                // number.
                EXPECT_TRUE(c.runtime == RuntimeConfig {});
                EXPECT_EQ(c.runtime.renderer, 1);
                // 1 is plain vsync; the [video] rows show 0 for "immediate" and -1 for "adaptive".
                EXPECT_EQ(c.runtime.vsync, 1);
                EXPECT_EQ(c.runtime.buffer_ms, 180);
                EXPECT_EQ(c.runtime.p1_pad_mode, 1);
                EXPECT_EQ(c.runtime.p2_pad_mode, 1);
            }),
        fails("missing_file", k_no_file, "game config not found: {path}"),
        fails("folder_not_file", k_folder, "{path}: is a folder, not a configuration file"),
        { "syntax_error", "[video\nrenderer = \"opengl\"\n", Expect::Prefix, "TOML syntax error in {path}: [error]",
            {} },
        fails("invalid_utf8", "note = 'x\xff'\n", "TOML syntax error in {path}: invalid UTF-8 at byte 9"),
        ok("utf8_text",
            "[game]\nname = \"Caf\u00e9 \u20ac \U0001F600\"\nexe = \"m.exe\"\nload_address = \"0\"\n"
            "text_size = \"1\"\n",
            [](const GameConfig& c) { EXPECT_EQ(c.name, "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"); }),
        fails("nesting_too_deep", "deep = " + std::string(65, '[') + std::string(65, ']') + "\n",
            "{path}: nested more than 64 levels deep"),
        ok("nesting_limit_and_brackets_in_strings",
            "deep = " + std::string(64, '[') + std::string(64, ']') + "\n# " + std::string(80, '[') + "\n" + "s1 = \""
                + std::string(80, '{') + "\\\"\"\ns2 = '" + std::string(80, '[') + "'\n" + "s3 = \"\"\"\n"
                + std::string(80, '[') + "\"\"\"\"\ns4 = \'\'\'" + std::string(80, '{') + "\'\'\'\n",
            [](const GameConfig& c) { EXPECT_EQ(c.name, "Test"); }),
        fails("no_game_table", "# raw\n[recompiler]\nseeds = \"s\"\n", "{path}: missing [game] (or [program]) block"),
        ok("program_alias",
            "[program]\nname = \"P\"\nrom = \"disc/MAIN.BIN\"\nload_address = \"80010000\"\n"
            "text_size = \"1000\"\n",
            [](const GameConfig& c) {
                // [program] is accepted in place of [game], and rom in place of exe. The addresses
                // in this text carry no 0x prefix and are read as hexadecimal all the same.
                EXPECT_EQ(c.name, "P");
                EXPECT_EQ(c.exe_path, c.project_root / "disc/MAIN.BIN");
                EXPECT_EQ(c.out_stem, "MAIN");
            }),
        ok("game_beats_program",
            "[program]\nname = \"P\"\n[game]\nname = \"G\"\nexe = \"/abs/GAME.ELF\"\nload_address = \"80010000\"\n"
            "text_size = \"1000\"\n",
            [](const GameConfig& c) {
                // With both tables present [game] wins, even though [program] stands first in the
                // text.
                EXPECT_EQ(c.name, "G");
                EXPECT_EQ(c.exe_path, "/abs/GAME.ELF");
                // Only certain extensions are cut from the stem, and .ELF is not one of them.
                EXPECT_EQ(c.out_stem, "GAME.ELF");
            }),
        lib_error("game_without_name", "[game]\nexe = \"a.exe\"\nload_address = \"0\"\ntext_size = \"1000\"\n",
            "key \"name\" not found"),
        lib_error("name_wrong_type", "[game]\nname = 7\nexe = \"a.exe\"\n", "bad_cast to string"),
        fails("no_exe", "[game]\nname = \"T\"\nload_address = \"0\"\ntext_size = \"1000\"\n",
            "{path}: [game] missing 'exe' or 'rom' field"),
        fails("no_load_address_no_header", "[game]\nname = \"T\"\nexe = \"missing.exe\"\ntext_size = \"1000\"\n",
            "game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header"),
        fails("no_text_size_no_header", "[game]\nname = \"T\"\nexe = \"missing.exe\"\nload_address = \"0\"\n",
            "game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header"),
        ok("game_fields",
            "[game]\nname = \"T\"\nid = \"SLUS-00001\"\nregion = \"NTSC-U\"\nplayers = 2\nexe = \"m.exe\"\n"
            "load_address = \"  0X80010000\"\nentry_pc = \"80010100\"\ntext_size = \"0x2000\"\n"
            "stack_base = \"0x801FF000\"\ndisc = \"one.cue\"\ndisc_serials = [\"SLUS_000.01\"]\n"
            "disc_crc = \"DEADBEEF\"\ndisc_sha1 = \"ABCDEF\"\n"
            "required_disc_sha256 = [\""
            "ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789"
            "\"]\n",
            [](const GameConfig& c) {
                EXPECT_EQ(c.id, "SLUS-00001");
                EXPECT_EQ(c.region, "NTSC-U");
                // The number has to fit in 32 bits. 'players_beyond_32_bits' quotes 4294967296 in
                // full, while the row beyond 64 bits quotes 9223372036854775807, the largest
                // signed 64-bit number, because the value was already capped when the text was
                // parsed.
                EXPECT_EQ(c.players, 2);
                // Leading blanks and a capital X are allowed. The hex rows further down show what
                // stays an error: an underscore, nine significant digits, or a TOML integer where
                // a string is expected.
                EXPECT_EQ(c.load_address, 0x80010000u);
                EXPECT_EQ(c.entry_pc, 0x80010100u);
                EXPECT_EQ(c.text_size, 0x2000u);
                EXPECT_EQ(c.stack_base, 0x801FF000u);
                // A single disc becomes a list with one entry. If discs is present as well it
                // wins, even when it is empty, as the next row shows. This is an ASSERT because
                // the line after it indexes the list.
                ASSERT_EQ(c.discs.size(), 1u);
                EXPECT_EQ(c.discs[0], c.project_root / "one.cue");
                EXPECT_EQ(c.disc_serials, std::vector<std::string> { "SLUS_000.01" });
                EXPECT_TRUE(c.has_disc_crc);
                // Read as hexadecimal like the addresses. 'disc_crc_bad' stumbles over the r of
                // "crc" and not over the c, which is a hexadecimal digit, and so reports trailing
                // characters.
                EXPECT_EQ(c.disc_crc, 0xDEADBEEFu);
                // Turned into small letters but not checked for length: six digits pass, whereas
                // required_disc_sha256 and required_disc_fps demand 64 for each entry.
                EXPECT_EQ(c.disc_sha1, "abcdef");
                // Mixed case goes in and small letters come out, so two spellings of one digest
                // compare equal as strings. A list that is present must hold at least one entry.
                EXPECT_EQ(c.required_disc_sha256,
                    std::vector<std::string> { "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789" });
                EXPECT_TRUE(c.required_disc_fps.empty());
            }),
        ok("empty_discs_beats_disc",
            "[game]\nname = \"T\"\nexe = \"m.exe\"\nload_address = \"0\"\ntext_size = \"1\"\n"
            "discs = []\ndisc = \"one.cue\"\n",
            [](const GameConfig& c) { EXPECT_TRUE(c.discs.empty()); }),
        ok("discs_resolved",
            "[game]\nname = \"T\"\nexe = \"m.exe\"\nload_address = \"0\"\ntext_size = \"1\"\n"
            "discs = [\"a/1.cue\", \"/abs/2.chd\"]\n",
            [](const GameConfig& c) {
                // Each entry is resolved by itself, so a list may mix relative and absolute paths.
                // The order of the file is kept.
                ASSERT_EQ(c.discs.size(), 2u);
                EXPECT_EQ(c.discs[0], c.project_root / "a/1.cue");
                EXPECT_EQ(c.discs[1], "/abs/2.chd");
            }),
        fails("players_beyond_32_bits", "[game]\nname = \"T\"\nexe = \"m.exe\"\nplayers = 4294967296\n",
            "{path}: [game] players does not fit in 32 bits: 4294967296"),
        fails("players_beyond_64_bits", "[game]\nname = \"T\"\nexe = \"m.exe\"\nplayers = 99999999999999999999\n",
            "{path}: [game] players does not fit in 32 bits: 9223372036854775807"),
        fails("hex_no_digits", "[game]\nname = \"T\"\nexe = \"m.exe\"\nload_address = \"zz\"\n",
            "config field 'game.load_address': expected hex string, got 'zz' (stoul: no conversion)"),
        fails("hex_nine_digits", "[game]\nname = \"T\"\nexe = \"m.exe\"\nload_address = \"0x180010000\"\n",
            "config field 'game.load_address': expected hex string, got '0x180010000' (stoul: out of range)"),
        ok("hex_minus_and_blanks",
            "[game]\nname = \"T\"\nexe = \"m.exe\"\nload_address = \" -1 \"\ntext_size = \"1\"\n",
            [](const GameConfig& c) { EXPECT_EQ(c.load_address, 0xFFFFFFFFu); }),
        fails("hex_underscore_typo", "[game]\nname = \"T\"\nexe = \"m.exe\"\nload_address = \"0x8001_0000\"\n",
            "config field 'game.load_address': expected hex string, got '0x8001_0000' (trailing characters after "
            "the digits)"),
        lib_error("hex_wrong_type", "[game]\nname = \"T\"\nexe = \"m.exe\"\nload_address = 0x80010000\n",
            "bad_cast to string"),
        fails("disc_crc_bad",
            "[game]\nname = \"T\"\nexe = \"m.exe\"\nload_address = \"0\"\ntext_size = \"1\"\n"
            "disc_crc = \"crc\"\n",
            "config field 'game.disc_crc': expected hex string, got 'crc' (trailing characters after the digits)"),
        fails("digests_empty",
            "[game]\nname = \"T\"\nexe = \"m.exe\"\nload_address = \"0\"\ntext_size = \"1\"\n"
            "required_disc_sha256 = []\n",
            "game.required_disc_sha256 must not be empty"),
        fails("digest_63_chars",
            "[game]\nname = \"T\"\nexe = \"m.exe\"\nload_address = \"0\"\ntext_size = \"1\"\n"
            "required_disc_fps = [\""
            "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde"
            "\"]\n",
            "game.required_disc_fps requires 64 hexadecimal characters per hash"),
        fails("digest_not_hex",
            "[game]\nname = \"T\"\nexe = \"m.exe\"\nload_address = \"0\"\ntext_size = \"1\"\n"
            "required_disc_fps = [\""
            "g123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
            "\"]\n",
            "game.required_disc_fps requires 64 hexadecimal characters per hash"),

        // [netplay]
        ok("netplay_fields",
            "[netplay]\nrequire_cue = true\nrequired_tracks = 3\nrequired_leadout_lba = 4294967295\n"
            "required_disc_fp = \"ABC\"\nrequired_disc_fps = [\"DEF\"]\ncontent_negotiation = true\n"
            "local_viewport = \"VERTICAL_SPLIT\"\nlocal_viewport_aspect = \"Adaptive\"\n"
            "local_viewport_renderer = \"Projection\"\n"
            "local_viewport_width_sites = [\"0x80012340\", \"0x00012344\"]\n"
            "local_viewport_state_addr = \"0x800F0000\"\nlocal_viewport_state_values = [\"1\", \"2\"]\n",
            [](const GameConfig& c) {
                EXPECT_TRUE(c.netplay_require_cue);
                // Must fit in a signed 32-bit number: 'required_tracks_beyond_32_bits' tries
                // -2147483649, one below the lowest.
                EXPECT_EQ(c.netplay_required_tracks, 3);
                EXPECT_TRUE(c.netplay_has_required_leadout_lba);
                // 4294967295 is the largest unsigned 32-bit number, so a signed 32-bit type could
                // not carry it. The flag in the line above tells a given value from an absent one.
                EXPECT_EQ(c.netplay_required_leadout_lba, 0xFFFFFFFFu);
                // Turned into small letters but not held to 64 digits: three pass here, unlike in
                // game.required_disc_fps.
                EXPECT_EQ(c.netplay_required_disc_fp, "abc");
                EXPECT_EQ(c.netplay_required_disc_fps, std::vector<std::string> { "def" });
                EXPECT_TRUE(c.content_negotiation);
                // The word is lowered before it is compared, which is why the refusal in
                // 'viewport_word' quotes 'horizontal' for a text that says Horizontal. The aspect
                // and the renderer are lowered in the same way, and both are refused without
                // local_viewport.
                EXPECT_EQ(c.local_viewport, "vertical_split");
                EXPECT_EQ(c.local_viewport_aspect, "adaptive");
                EXPECT_EQ(c.local_viewport_renderer, "projection");
                // The addresses keep the segment they were written with, though duplicates are
                // found by physical address: 0x80012340 and 0x00012340 would be one site,
                // 0x00012344 is another. The number of sites is checked first, as 'width_sites_17'
                // lists one unaligned address seventeen times and is told about the limit of 16.
                EXPECT_EQ(c.local_viewport_width_sites, (std::vector<uint32_t> { 0x80012340, 0x00012344 }));
                // Address and values are accepted only as a pair, with at least one value, and
                // only together with local_viewport. The pairing goes by the presence of the keys:
                // 'state_addr_alone' gives the address 0 and is still told that the values are
                // lacking.
                EXPECT_EQ(c.local_viewport_state_addr, 0x800F0000u);
                EXPECT_EQ(c.local_viewport_state_values, (std::vector<uint32_t> { 1, 2 }));
            }),
        fails("viewport_word", "[netplay]\nlocal_viewport = \"Horizontal\"\n",
            "[netplay] local_viewport must be \"vertical_split\", got 'horizontal'"),
        fails("viewport_aspect_word",
            "[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_aspect = \"4:3\"\n",
            "[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", \"fixed\", or \"adaptive\", got '4:3'"),
        fails("viewport_aspect_alone", "[netplay]\nlocal_viewport_aspect = \"21:9\"\n",
            "[netplay] local_viewport_aspect requires local_viewport"),
        fails("viewport_renderer_empty",
            "[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"\"\n",
            "[netplay] local_viewport_renderer must be \"native_wide\" or \"projection\", got ''"),
        fails("viewport_renderer_alone", "[netplay]\nlocal_viewport_renderer = \"native_wide\"\n",
            "[netplay] local_viewport_renderer requires local_viewport"),
        fails("width_sites_need_projection",
            "[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_width_sites = [\"0x80012340\"]\n",
            "[netplay] local_viewport_width_sites requires projection renderer"),
        fails("width_sites_17",
            "[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"projection\"\n"
            "local_viewport_width_sites = [\"1\", \"1\", \"1\", \"1\", \"1\", \"1\", \"1\", \"1\", \"1\", \"1\", "
            "\"1\", \"1\", \"1\", \"1\", \"1\", \"1\", \"1\"]\n",
            "[netplay] local_viewport_width_sites supports at most 16 sites"),
        fails("width_sites_kseg_alias",
            "[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"projection\"\n"
            "local_viewport_width_sites = [\"0x80012340\", \"0x00012340\"]\n",
            "[netplay] duplicate local_viewport_width_sites address"),
        fails("width_sites_beyond_ram",
            "[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"projection\"\n"
            "local_viewport_width_sites = [\"0x80800000\"]\n",
            "[netplay] local_viewport_width_sites requires aligned main RAM addresses"),
        fails("width_sites_unaligned",
            "[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"projection\"\n"
            "local_viewport_width_sites = [\"0x80012342\"]\n",
            "[netplay] local_viewport_width_sites requires aligned main RAM addresses"),
        fails("state_addr_alone", "[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_state_addr = \"0\"\n",
            "[netplay] local_viewport_state_addr and local_viewport_state_values must be set together"),
        fails("state_values_empty",
            "[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_state_addr = \"0\"\n"
            "local_viewport_state_values = []\n",
            "[netplay] local_viewport_state_values must not be empty"),
        fails("state_without_viewport",
            "[netplay]\nlocal_viewport_state_addr = \"0\"\nlocal_viewport_state_values = [\"1\"]\n",
            "[netplay] local_viewport_state_addr requires local_viewport"),
        fails("required_tracks_beyond_32_bits", "[netplay]\nrequired_tracks = -2147483649\n",
            "[netplay] required_tracks does not fit in 32 bits: -2147483649"),

        // [recompiler], patches and hook sites
        fails("no_recompiler",
            "# raw\n[game]\nname = \"T\"\nexe = \"m.exe\"\nload_address = \"0\"\ntext_size = \"1\"\n",
            "{path}: missing [recompiler] block"),
        fails("no_seeds", "[recompiler]\nout_dir = \"gen\"\n", "{path}: [recompiler] missing 'seeds' field"),
        fails("discovery_case", "[recompiler]\nseeds = \"s\"\ndiscovery = \"Reachable\"\n",
            "{path}: [recompiler].discovery must be 'whole-image' or 'reachable'"),
        ok("recompiler_fields",
            "[recompiler]\nseeds = \"/abs/seeds\"\nbios_thunks = \"b/thunks\"\nbios_config = \"b/bios.toml\"\n"
            "out_dir = \"out\"\nstrict = false\ndiscovery = \"reachable\"\nout_stem = \"STEM\"\n"
            "mod_instruction_sites = [\"0x00010000\", \"0x80010004\", \"0xA07FFFFC\"]\n"
            "mod_function_entry_funcs = [\"80020000\", \"80020000\"]\nhot_funcs = [\"1\", \"2\"]\n"
            "load_charge_batch = true\n"
            "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80010000\"\nexpected = \"1\"\nreplacement = \"2\"\n"
            "note = \"first\"\n"
            "[[recompiler.patch]]\nid = \"b\"\naddress = \"0x80010004\"\nexpected = \"3\"\nreplacement = \"4\"\n"
            "[data_shards]\nfuncs = [\"0x80030000\"]\n",
            [](const GameConfig& c) {
                // An absolute path stays as it is; the relative ones below are joined to
                // project_root.
                EXPECT_EQ(c.seeds_path, "/abs/seeds");
                EXPECT_EQ(c.bios_thunks_path, c.project_root / "b/thunks");
                EXPECT_EQ(c.bios_config_path, c.project_root / "b/bios.toml");
                EXPECT_EQ(c.out_dir, c.project_root / "out");
                EXPECT_FALSE(c.strict);
                // The word is compared as written, without lowering it first: 'discovery_case' has
                // Reachable with a capital and is refused.
                EXPECT_EQ(c.discovery, "reachable");
                EXPECT_EQ(c.out_stem, "STEM");
                // Kept as written, in three segments. 0xA07FFFFC is physical 0x007FFFFC, the last
                // aligned word of the 8 MiB window; 0x80800000 is one word beyond and is refused,
                // as are an address in KSEG2 and one in KUSEG above the window.
                EXPECT_EQ(c.mod_instruction_sites, (std::vector<uint32_t> { 0x00010000, 0x80010004, 0xA07FFFFC }));
                // The loader keeps a repeated entry. Leaving repeats out is up to the code that
                // uses the list, as the configuration hash does for this one.
                EXPECT_EQ(c.mod_function_entry_funcs, (std::vector<uint32_t> { 0x80020000, 0x80020000 }));
                // The copy fills in for a missing load_charge_batch_funcs while batching is on;
                // 'explicit_batch_list_stays' gives both lists and keeps { 9 }.
                EXPECT_EQ(c.load_charge_batch_funcs, (std::vector<uint32_t> { 1, 2 })); // copied from hot_funcs
                EXPECT_EQ(c.data_shard_funcs, std::vector<uint32_t> { 0x80030000 });
                ASSERT_EQ(c.patches.size(), 2u);
                // The fields are id, address, expected word, replacement and note. The rows below
                // settle the order of the checks: an empty id is reported before its odd address
                // 0x80010001, and an unaligned address before a repeated id. Two addresses are one
                // site if their physical parts agree, as with 0x80010000 and 0x00010000.
                EXPECT_EQ(c.patches[0], (CorvaneV4::RecompilerPatch { "a", 0x80010000, 1, 2, "first" }));
                // note may be left out and is then empty; a missing replacement ends in an error
                // of the TOML library instead.
                EXPECT_EQ(c.patches[1], (CorvaneV4::RecompilerPatch { "b", 0x80010004, 3, 4, "" }));
            }),
        ok("explicit_batch_list_stays",
            "[recompiler]\nseeds = \"s\"\nhot_funcs = [\"1\"]\nload_charge_batch = true\nload_charge_batch_funcs = "
            "[\"9\"]\n",
            [](const GameConfig& c) { EXPECT_EQ(c.load_charge_batch_funcs, std::vector<uint32_t> { 9 }); }),
        fails("patch_kseg_alias",
            "[recompiler]\nseeds = \"s\"\n"
            "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80010000\"\nexpected = \"0\"\nreplacement = \"0\"\n"
            "[[recompiler.patch]]\nid = \"b\"\naddress = \"0x00010000\"\nexpected = \"0\"\nreplacement = \"0\"\n",
            "{path}: duplicate [[recompiler.patch]] physical address 0x00010000 (KUSEG/KSEG aliases are one site)"),
        fails("patch_unaligned_before_duplicate_id",
            "[recompiler]\nseeds = \"s\"\n"
            "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80010000\"\nexpected = \"0\"\nreplacement = \"0\"\n"
            "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80010002\"\nexpected = \"0\"\nreplacement = \"0\"\n",
            "{path}: recompiler patch 'a' address 0x80010002 is not instruction-aligned"),
        fails("patch_duplicate_id",
            "[recompiler]\nseeds = \"s\"\n"
            "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80010000\"\nexpected = \"0\"\nreplacement = \"0\"\n"
            "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80010004\"\nexpected = \"0\"\nreplacement = \"0\"\n",
            "{path}: duplicate [[recompiler.patch]] id 'a'"),
        fails("patch_empty_id",
            "[recompiler]\nseeds = \"s\"\n"
            "[[recompiler.patch]]\nid = \"\"\naddress = \"0x80010001\"\nexpected = \"0\"\nreplacement = \"0\"\n",
            "recompiler.patch.id must not be empty"),
        lib_error("patch_missing_replacement",
            "[recompiler]\nseeds = \"s\"\n"
            "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80010000\"\nexpected = \"0\"\n",
            "key \"replacement\" not found"),
        fails("patch_bad_word",
            "[recompiler]\nseeds = \"s\"\n"
            "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80010000\"\nexpected = \"0x1G\"\nreplacement = \"0\"\n",
            "config field 'recompiler.patch.expected': expected hex string, got '0x1G' (trailing characters after "
            "the digits)"),
        fails("mod_site_beyond_8mib", "[recompiler]\nseeds = \"s\"\nmod_instruction_sites = [\"0x80800000\"]\n",
            "mod instruction site must be aligned main RAM"),
        fails("mod_site_unaligned", "[recompiler]\nseeds = \"s\"\nmod_instruction_sites = [\"0x80010002\"]\n",
            "mod instruction site must be aligned main RAM"),
        fails("mod_site_kseg2", "[recompiler]\nseeds = \"s\"\nmod_instruction_sites = [\"0xC0010000\"]\n",
            "mod instruction site must be aligned main RAM"),
        fails("mod_site_unmapped_kuseg", "[recompiler]\nseeds = \"s\"\nmod_instruction_sites = [\"0x20010000\"]\n",
            "mod instruction site must be aligned main RAM"),
        fails("hook_list_bad_entry", "[recompiler]\nseeds = \"s\"\nhot_funcs = [\"1\", \"0x\"]\n",
            "config field 'recompiler.hot_funcs': expected hex string, got '0x' (stoul: no conversion)"),
        lib_error("video_not_a_table", "video = 3\n", "bad_cast to table"),
        ok("offer_vulkan_copy", "[video]\noffer_vulkan = true\n",
            [](const GameConfig& c) {
                // One key fills two members, this one and its twin in the runtime block, and both
                // must follow it.
                EXPECT_TRUE(c.offer_vulkan);
                EXPECT_TRUE(c.runtime.offer_vulkan);
            }),

        // [load_accel.vsync_query]
        fails("vsync_query_four_of_five",
            "[load_accel.vsync_query]\nfunc = \"1\"\ncounter_addr = \"2\"\ngpustat_ptr_addr = \"3\"\n"
            "timer1_ptr_addr = \"4\"\n",
            "{path}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, and "
            "timer1_cache_addr must be set together"),
        ok("vsync_query_sites_without_words", "[load_accel.vsync_query]\nevent_horizon_sites = [\"zz\"]\n",
            [](const GameConfig& c) { EXPECT_TRUE(c.vsync_query_event_horizon_sites.empty()); }),
        ok("vsync_query_all",
            "[load_accel.vsync_query]\nfunc = \"1\"\ncounter_addr = \"2\"\ngpustat_ptr_addr = \"3\"\n"
            "timer1_ptr_addr = \"4\"\ntimer1_cache_addr = \"5\"\nevent_horizon_sites = [\"6\", \"6\"]\n"
            "event_horizon_extra_sites = [\"7\"]\nevent_horizon_any = true\n",
            [](const GameConfig& c) {
                // All five addresses are given here. With four the loader refuses the table, and
                // with none it does not look at the site lists: 'vsync_query_sites_without_words'
                // has the entry zz, which is no hexadecimal number, and still loads.
                EXPECT_EQ(c.vsync_query_func, 1u);
                EXPECT_EQ(c.vsync_query_counter_addr, 2u);
                EXPECT_EQ(c.vsync_query_gpustat_ptr_addr, 3u);
                EXPECT_EQ(c.vsync_query_timer1_ptr_addr, 4u);
                EXPECT_EQ(c.vsync_query_timer1_cache_addr, 5u);
                EXPECT_EQ(c.vsync_query_event_horizon_sites, (std::vector<uint32_t> { 6, 6 }));
                EXPECT_EQ(c.vsync_query_event_horizon_extra_sites, std::vector<uint32_t> { 7 });
                EXPECT_TRUE(c.vsync_query_event_horizon_any);
            }),

        // [localization] and [runtime]
        ok("language_precedence", "[localization]\nlanguage = \"fr\"\ndefault = \"de\"\n",
            [](const GameConfig& c) { EXPECT_EQ(c.runtime.language, "de"); }),
        ok("runtime_language_wins",
            "[localization]\nlanguage = \"fr\"\ndefault = \"de\"\n[runtime]\nlanguage = \"ja\"\n",
            [](const GameConfig& c) { EXPECT_EQ(c.runtime.language, "ja"); }),
        ok("languages",
            "[localization]\nlanguages = [{code = \"en\"}, {label = \"Nobody\"}, {code = \"\", label = \"Empty\"}, "
            "{code = \"fr\", label = \"Francais\"}]\n",
            [](const GameConfig& c) {
                // Four entries go in and two come out: an entry without a code, or with an empty
                // one, is dropped without an error. A missing label is replaced by the code, so en
                // is labelled en. The order of the file is kept.
                EXPECT_EQ(c.runtime.languages,
                    (std::vector<RuntimeConfig::LanguageOption> { { "en", "en" }, { "fr", "Francais" } }));
            }),
        ok("runtime_fields",
            "[runtime]\ndebug_port = 65535\nwindow_title = \"W\"\ncontroller = \"DualShock\"\nmemcard_dir = \"cards\"\n"
            "disc_speed = \"2x\"\ninstant_max_per_frame = 4096\nfast_boot = true\nopenbios = false\n"
            "overlay_capture_persist_dir = \"..b/./caps\"\nturbo_loads = false\nidle_skip = true\n"
            "idle_skip_store_counter_sites = [\"0x80010000\", \"0x80010000\"]\noverlay_autocompile_cmd = \"\"\n"
            "overlay_autocompile_cmd_tcc = \"tcc\"\noverlay_region_floor = \"0xA07FFFFF\"\n"
            "overlay_native_block = [\"80020000\"]\n",
            [](const GameConfig& c) {
                const RuntimeConfig& r = c.runtime;
                EXPECT_TRUE(r.has_debug_port);
                EXPECT_EQ(r.debug_port, 65535);
                EXPECT_TRUE(r.has_window_title);
                EXPECT_EQ(r.controller, "dualshock");
                // Resolved against the project root at once, while the capture folder further down
                // stays the text of the file.
                EXPECT_EQ(r.memcard_dir, c.project_root / "cards");
                EXPECT_EQ(r.disc_speed, "2x");
                // Top of the range 1..4096; 0 is refused and does not mean unlimited.
                EXPECT_EQ(r.instant_max_per_frame, 4096);
                EXPECT_TRUE(r.fast_boot);
                EXPECT_FALSE(r.openbios);
                // A component has to be exactly two dots to lead upwards, so ..b is an ordinary
                // name and passes. The text is not tidied either: the single dot stays. The rows
                // below refuse a leading slash or backslash, a drive letter as in C:caps, a NUL
                // byte, and caps\..\..\x, which goes down one level and up two.
                EXPECT_EQ(r.overlay_capture_persist_dir, "..b/./caps");
                // turbo_loads is false in the text and the flag is still set: it records that the
                // key is present, which the value alone cannot tell once it equals the default.
                // offer_turbo_loads does not occur, so its flag stays off.
                EXPECT_TRUE(r.has_turbo_loads);
                EXPECT_FALSE(r.has_offer_turbo_loads);
                EXPECT_TRUE(r.idle_skip);
                EXPECT_EQ(r.idle_skip_store_counter_sites, (std::vector<uint32_t> { 0x80010000, 0x80010000 }));
                // An empty command counts as not given, in contrast to a false boolean, which does
                // set its flag.
                EXPECT_FALSE(r.has_overlay_autocompile_cmd);
                EXPECT_TRUE(r.has_overlay_autocompile_cmd_tcc);
                EXPECT_TRUE(r.has_overlay_region_floor);
                // Stored with its KSEG1 prefix, although the range is checked on the physical
                // address: 0xA07FFFFF is 0x007FFFFF, the last value allowed. The key may also be a
                // TOML integer, as in 'region_floor_integer'. The message quotes a value that is
                // too high in hexadecimal, but a negative one in decimal.
                EXPECT_EQ(r.overlay_region_floor, 0xA07FFFFFu);
                EXPECT_EQ(r.overlay_native_block, std::vector<uint32_t> { 0x80020000 });
            }),
        fails("debug_port_high", "[runtime]\ndebug_port = 65536\n",
            "[runtime] debug_port out of range (0..65535): 65536"),
        fails(
            "debug_port_negative", "[runtime]\ndebug_port = -1\n", "[runtime] debug_port out of range (0..65535): -1"),
        lib_error("debug_port_wrong_type", "[runtime]\ndebug_port = \"4525\"\n", "bad_cast to integer"),
        fails("controller_word", "[runtime]\ncontroller = \"Analog\"\n",
            "[runtime] controller must be 'digital' or 'dualshock', got 'analog'"),
        fails("instant_budget_zero", "[runtime]\ninstant_max_per_frame = 0\n",
            "[runtime] instant_max_per_frame out of range (1..4096): 0"),
        ok("warm_routes",
            "[runtime.warm_cd_route]\narm_lba = 10\nlbas = [20, 21]\n"
            "[[runtime.warm_cd_routes]]\narm_lba = 10\nlbas = [30]\ninstant_max_per_frame = 4096\n"
            "[[runtime.warm_cd_routes]]\narm_lba = 2147483647\nlbas = "
                + int_array(64) + "\n",
            [](const GameConfig& c) {
                const auto& routes = c.runtime.warm_cd_routes;
                // One route from the single table and two from the array. A route is known by its
                // arm and its first LBA together: the first two share arm 10 but start at 20 and
                // 30, so they are no duplicates. 'warm_route_duplicate' has arm 5 with first LBA 6
                // twice and fails, though the second LBAs differ.
                ASSERT_EQ(routes.size(), 3u);
                EXPECT_EQ(routes[0].arm_lba, 10); // the deprecated single route comes first
                EXPECT_EQ(routes[0].lbas, (std::vector<uint32_t> { 20, 21 }));
                // 32 is the budget of a route that names none; a given one must lie in 1..4096,
                // like the budget for the whole runtime.
                EXPECT_EQ(routes[0].instant_max_per_frame, 32);
                EXPECT_EQ(routes[1].instant_max_per_frame, 4096);
                // 64 is the most a route may list, and the arm of this one, 2147483647, is the
                // highest accepted. 'warm_route_65_lbas' and 'warm_route_arm_range' each go one
                // further.
                EXPECT_EQ(routes[2].lbas.size(), 64u);
            }),
        fails("warm_routes_empty", "[runtime]\nwarm_cd_routes = []\n",
            "[[runtime.warm_cd_routes]] must contain 1..16 routes"),
        fails("warm_routes_not_array", "[runtime]\nwarm_cd_routes = 5\n",
            "[[runtime.warm_cd_routes]] must contain 1..16 routes"),
        fails("warm_routes_17",
            "[runtime]\nwarm_cd_routes = [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, "
            "{}, {}, {}]\n",
            "[[runtime.warm_cd_routes]] must contain 1..16 routes"),
        fails("warm_routes_number_entry", "[runtime]\nwarm_cd_routes = [{arm_lba = 1, lbas = [2]}, 3]\n",
            "[[runtime.warm_cd_routes]] entries must be tables"),
        fails("warm_route_duplicate",
            "[[runtime.warm_cd_routes]]\narm_lba = 5\nlbas = [6, 7]\n[[runtime.warm_cd_routes]]\narm_lba = 5\nlbas = "
            "[6, 8]\n",
            "[[runtime.warm_cd_routes]] entry 1 duplicates route arm 5 / first LBA 6"),
        fails("warm_route_duplicates_deprecated",
            "[runtime.warm_cd_route]\narm_lba = 5\nlbas = [6]\n[[runtime.warm_cd_routes]]\narm_lba = 5\nlbas = [6]\n",
            "[[runtime.warm_cd_routes]] entry 0 duplicates route arm 5 / first LBA 6"),
        fails("warm_route_incomplete", "[runtime.warm_cd_route]\narm_lba = 5\n",
            "[runtime.warm_cd_route] arm_lba and lbas are required"),
        fails("warm_route_arm_range", "[[runtime.warm_cd_routes]]\narm_lba = 2147483648\nlbas = [1]\n",
            "[[runtime.warm_cd_routes]] entry 0 arm_lba out of range: 2147483648"),
        fails("warm_route_65_lbas", "[[runtime.warm_cd_routes]]\narm_lba = 0\nlbas = " + int_array(65) + "\n",
            "[[runtime.warm_cd_routes]] entry 0 lbas must contain 1..64 entries"),
        fails("warm_route_lba_range", "[[runtime.warm_cd_routes]]\narm_lba = 0\nlbas = [1, -1]\n",
            "[[runtime.warm_cd_routes]] entry 0 LBA out of range: -1"),
        fails("warm_route_budget", "[[runtime.warm_cd_routes]]\narm_lba = 0\nlbas = [1]\ninstant_max_per_frame = 0\n",
            "[[runtime.warm_cd_routes]] entry 0 instant_max_per_frame out of range (1..4096): 0"),
        fails("capture_dir_slash", "[runtime]\noverlay_capture_persist_dir = \"/tmp/caps\"\n",
            "runtime.overlay_capture_persist_dir must be project-relative"),
        fails("capture_dir_backslash", "[runtime]\noverlay_capture_persist_dir = '\\caps'\n",
            "runtime.overlay_capture_persist_dir must be project-relative"),
        fails("capture_dir_drive", "[runtime]\noverlay_capture_persist_dir = \"C:caps\"\n",
            "runtime.overlay_capture_persist_dir must be project-relative"),
        fails("capture_dir_parent", "[runtime]\noverlay_capture_persist_dir = 'caps\\..\\..\\x'\n",
            "runtime.overlay_capture_persist_dir must stay inside the project"),
        fails("capture_dir_nul", "[runtime]\noverlay_capture_persist_dir = \"caps\\u0000x\"\n",
            "runtime.overlay_capture_persist_dir must not contain a NUL byte"),
        ok("region_floor_integer", "[runtime]\noverlay_region_floor = 0x10000\n",
            [](const GameConfig& c) { EXPECT_EQ(c.runtime.overlay_region_floor, 0x10000u); }),
        ok("region_floor_kseg0_string", "[runtime]\noverlay_region_floor = \"0x80010000\"\n",
            [](const GameConfig& c) { EXPECT_EQ(c.runtime.overlay_region_floor, 0x80010000u); }),
        fails("region_floor_high", "[runtime]\noverlay_region_floor = 0x800000\n",
            "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): "
            "0x00800000"),
        fails("region_floor_negative", "[runtime]\noverlay_region_floor = -5\n",
            "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): -5"),
        fails("counter_site_bad", "[runtime]\nidle_skip_store_counter_sites = [\"0x8001000g\"]\n",
            "config field 'runtime.idle_skip_store_counter_sites': expected hex string, got '0x8001000g' (trailing "
            "characters after the digits)"),

        // [quenby_timing] and [timing]
        ok("quenby", "[quenby_timing]\nmode = \"Stock\"\nextra_early = 60\nextra_late = 0\n",
            [](const GameConfig& c) {
                EXPECT_TRUE(c.runtime.has_quenby_timing);
                EXPECT_EQ(c.runtime.quenby_mode, "stock");
                EXPECT_EQ(c.runtime.quenby_extra_early, 60);
            }),
        fails("quenby_range", "[quenby_timing]\nextra_early = 61\n",
            "[quenby_timing] extra_early out of range (0..60): 61"),
        fails("cycle_scale_zero", "[timing]\nguest_cycle_scale = 0\n", "[timing] guest_cycle_scale must be 1..64"),
        fails("cycle_scale_65", "[timing]\nguest_cycle_scale = 65\n", "[timing] guest_cycle_scale must be 1..64"),
        ok("gate_inline_table",
            "[timing]\nguest_cycle_scale = 64\nguest_cycle_scale_gated = true\n"
            "guest_cycle_scale_gate = {addr = 0x80100000, value = 7}\n",
            [](const GameConfig& c) {
                // The scale runs from 1 to 64. 0 is refused and not taken as a way to switch
                // scaling off.
                EXPECT_EQ(c.runtime.guest_cycle_scale, 64);
                EXPECT_TRUE(c.runtime.guest_cycle_scale_gated);
                // A single inline table is accepted in place of an array and gives one predicate.
                // The text has only addr and value; size defaults to 4 and the mask to all 32
                // bits. The address must be aligned to its size, so 0x10001 fails with size 2, and
                // must lie below physical 0x00800000. At most eight predicates are taken, and they
                // are counted before their keys are read, as nine empty tables show.
                EXPECT_EQ(c.runtime.guest_cycle_scale_gate,
                    (std::vector<RuntimeConfig::GuestCycleScaleGatePred> { { 0x80100000, 4, 0xFFFFFFFF, 7 } }));
            }),
        fails("gate_odd_half", "[timing]\nguest_cycle_scale_gate = [{addr = 0x10001, size = 2, value = 0}]\n",
            "[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4"),
        fails("gate_beyond_ram", "[timing]\nguest_cycle_scale_gate = [{addr = 0x00800000, value = 0}]\n",
            "[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4"),
        fails("gate_nine", "[timing]\nguest_cycle_scale_gate = [{}, {}, {}, {}, {}, {}, {}, {}, {}]\n",
            "[timing] guest_cycle_scale_gate: at most 8 predicates"),
        fails("gate_negative_mask", "[timing]\nguest_cycle_scale_gate = [{addr = 0, mask = -1, value = 0}]\n",
            "[timing] guest_cycle_scale_gate: mask must be 0..0xFFFFFFFF"),
        lib_error("gate_missing_value", "[timing]\nguest_cycle_scale_gate = [{addr = 0}]\n", "key \"value\" not found"),

        // [video]
        ok("video_fields",
            "[video]\nsupersampling = 32\ninternal_resolution = \"1080P\"\ndynamic_resolution_min = 8640\n"
            "antialiasing_mode = \"fxaa_hq\"\nsupersample = 1.25\ntexture_filtering = \"xbr\"\nfmv_filter = "
            "\"bicubic\"\n"
            "renderer = \"vulkan\"\npgxp_tolerance = 1\ntexture_lod = \"mipmap\"\nanisotropic_filtering = 16\n"
            "pgxp_seam = \"wide\"\ncrt_filter = \"trinitron\"\nscanline_strength = 1.7\nfmv_skip_total_table = "
            "2148139008\n"
            "fmv_skip_no_xa_hold = 3600\nframe_generation_method = \"reprojection\"\nvsync = \"adaptive\"\n"
            "frame_interpolation_fps = 90\naspect_ratio = \"32:9\"\n",
            [](const GameConfig& c) {
                const RuntimeConfig& r = c.runtime;
                EXPECT_EQ(r.supersampling, 32);
                // The capital P is allowed and the suffix is dropped. The key also takes an
                // integer, but not 1, so native has to be written as a word, and a boolean is
                // refused with the same message.
                EXPECT_EQ(r.internal_resolution, 1080);
                // Given as an integer, at the upper limit of 8640 lines; 'ir_8641' goes one beyond
                // it for internal_resolution.
                EXPECT_EQ(r.dynamic_resolution_min, 8640);
                EXPECT_EQ(r.antialiasing_mode, 2);
                // Stored in thousandths, so 1.25 becomes 1250. The range is checked on the number
                // as written, before the conversion: 4.0005 is refused, although cutting it to
                // thousandths would give 4000. NaN is refused with the same message.
                EXPECT_EQ(r.supersample_milli, 1250);
                // xbr gets 3 although it is the third word of its message, where counting from 0
                // would give 2. The stored numbers therefore cannot be read off the order of the
                // words.
                EXPECT_EQ(r.texture_filtering, 3);
                EXPECT_EQ(r.fmv_filter, 3);
                EXPECT_EQ(r.renderer, 2);
                EXPECT_TRUE(r.has_pgxp_tolerance);
                // The text gives the integer 1, which is accepted for a floating value. NaN is
                // refused for this key, for pgxp_depth_threshold and for scanline_strength, each
                // with a message of its own.
                EXPECT_EQ(r.pgxp_tolerance, 1.0);
                // A word in the file but a boolean in memory: mipmap is true, and off is the only
                // other word allowed.
                EXPECT_TRUE(r.texture_lod);
                // 16 is the limit. The refusal of 4294967297 shows that the range is checked
                // before the number is cut to 32 bits, where it would turn into 1 and pass.
                EXPECT_EQ(r.anisotropic_filtering, 16);
                EXPECT_EQ(r.pgxp_seam, 2);
                EXPECT_EQ(r.crt_filter, 3);
                // 1.7 is pulled down to 1.0 without a message, where supersample would report a
                // range error. NaN has no nearest end to be pulled to and is refused.
                EXPECT_EQ(r.scanline_strength, 1.0);
                // 2148139008 is 0x800A0000, beyond the largest signed 32-bit number, 2147483647.
                // The cast makes the comparison go by the bits, whatever the sign of the member.
                // 4294967296 needs a 33rd bit and is refused.
                EXPECT_EQ(uint32_t(r.fmv_skip_total_table), 0x800A0000u);
                EXPECT_EQ(r.fmv_skip_no_xa_hold, 3600);
                // true stands for reprojection; redraw is the other word.
                EXPECT_TRUE(r.frame_generation_method);
                EXPECT_EQ(r.vsync, -1);
                // 90 is the lowest rate accepted. By the message 0 is allowed as well and stands
                // for the display, so 60 and -5 fall outside on either side of it.
                EXPECT_EQ(r.frame_interpolation_fps, 90);
                // 32:9 is the widest ratio allowed and 4:3 the narrowest; 33:9 and 3:4 are
                // refused. Numerator and denominator are stored as written.
                EXPECT_EQ(r.aspect_num, 32);
                EXPECT_EQ(r.aspect_den, 9);
            }),
        ok("video_words_second_spelling",
            "[video]\ninternal_resolution = \"4\"\nsupersample = 4\nvsync = \"immediate\"\nscanline_strength = -0.2\n"
            "aspect_ratio = \"21:9\"\n",
            [](const GameConfig& c) {
                // A bare 4 is kept as 4 and is not the same as 4k, which the parser turns into
                // 2160.
                EXPECT_EQ(c.runtime.internal_resolution, 4);
                EXPECT_EQ(c.runtime.supersample_milli, 4000);
                // immediate gives 0. The word vsync gives 1 in the next row, although the refusal
                // message does not list it. The words are compared as written, so VRR fails where
                // the message offers vrr.
                EXPECT_EQ(c.runtime.vsync, 0);
                EXPECT_EQ(c.runtime.scanline_strength, 0.0);
                EXPECT_EQ(c.runtime.aspect_num, 21);
            }),
        ok("vsync_word_vsync", "[video]\nvsync = \"vsync\"\n",
            [](const GameConfig& c) { EXPECT_EQ(c.runtime.vsync, 1); }),
        fails("ir_8641", "[video]\ninternal_resolution = 8641\n",
            "[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number of "
            "lines"),
        fails("ir_integer_one", "[video]\ninternal_resolution = 1\n",
            "[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number of "
            "lines"),
        fails("ir_boolean", "[video]\ninternal_resolution = true\n",
            "[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number of "
            "lines"),
        fails("dynres_min_word", "[video]\ndynamic_resolution_min = \"huge\"\n",
            "[video] dynamic_resolution_min must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number of "
            "lines"),
        fails("supersampling_range", "[video]\nsupersampling = 33\n", "[video] supersampling out of range (1..32): 33"),
        fails("depth24_range", "[video]\ndepth24_trailing_margin = 65\n",
            "[video] depth24_trailing_margin out of range (0..64): 65"),
        fails("reference_lines_range", "[video]\nresolution_reference_lines = 119\n",
            "[video] resolution_reference_lines out of range (120..1024): 119"),
        fails("window_width_range", "[video]\nwindow_width = 639\n",
            "[video] window_width out of range (640..7680): 639"),
        fails("aa_mode_word", "[video]\nantialiasing_mode = \"smaa\"\n",
            "[video] antialiasing_mode must be \"off\", \"fxaa\" or \"fxaa_hq\": smaa"),
        fails(
            "supersample_low", "[video]\nsupersample = 0.999\n", "[video] supersample out of range (1.0..4.0): 0.999"),
        fails("supersample_high", "[video]\nsupersample = 4.0005\n",
            "[video] supersample out of range (1.0..4.0): 4.0005"),
        fails(
            "supersample_integer_high", "[video]\nsupersample = 5\n", "[video] supersample out of range (1.0..4.0): 5"),
        fails("supersample_nan", "[video]\nsupersample = nan\n", "[video] supersample out of range (1.0..4.0): nan"),
        lib_error("supersample_string", "[video]\nsupersample = \"2\"\n", "bad_cast to floating"),
        fails("texture_filter_case", "[video]\ntexture_filtering = \"Nearest\"\n",
            "[video] texture_filtering must be \"nearest\", \"bilinear\" or \"xbr\": Nearest"),
        fails("fmv_filter_word", "[video]\nfmv_filter = \"lanczos\"\n",
            "[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": lanczos"),
        fails("renderer_word", "[video]\nrenderer = \"d3d\"\n",
            "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": d3d"),
        lib_error("renderer_wrong_type", "[video]\nrenderer = 1\n", "bad_cast to string"),
        fails("texture_lod_word", "[video]\ntexture_lod = \"on\"\n",
            "[video] texture_lod must be \"off\" or \"mipmap\": on"),
        fails("aniso_17", "[video]\nanisotropic_filtering = 17\n", "[video] anisotropic_filtering must be 1..16: 17"),
        fails("aniso_beyond_32_bits", "[video]\nanisotropic_filtering = 4294967297\n",
            "[video] anisotropic_filtering must be 1..16: 4294967297"),
        fails("pgxp_seam_word", "[video]\npgxp_seam = \"thin\"\n",
            "[video] pgxp_seam must be \"off\", \"fine\" or \"wide\""),
        fails("crt_filter_word", "[video]\ncrt_filter = \"pvm\"\n",
            "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": pvm"),
        fails("fmv_hold_3", "[video]\nfmv_skip_no_xa_hold = 3\n",
            "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks"),
        fails("fmv_table_beyond_32_bits", "[video]\nfmv_skip_total_table = 4294967296\n",
            "[video] fmv_skip_total_table does not fit in 32 bits: 4294967296"),
        fails("framegen_word", "[video]\nframe_generation_method = \"warp\"\n",
            "[video] frame_generation_method must be \"redraw\"|\"reprojection\": warp"),
        fails("vsync_case", "[video]\nvsync = \"VRR\"\n",
            "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": VRR"),
        fails("interp_fps_60", "[video]\nframe_interpolation_fps = 60\n",
            "[video] frame_interpolation_fps must be 0 (display) or >= 90"),
        fails("interp_fps_negative", "[video]\nframe_interpolation_fps = -5\n",
            "[video] frame_interpolation_fps must be 0 (display) or >= 90"),
        fails("aspect_narrow", "[video]\naspect_ratio = \"3:4\"\n",
            "[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. \"4:3\", "
            "\"16:9\"): 3:4"),
        fails("aspect_wide", "[video]\naspect_ratio = \"33:9\"\n",
            "[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. \"4:3\", "
            "\"16:9\"): 33:9"),
        fails("tolerance_nan", "[video]\npgxp_tolerance = nan\n", "[video] pgxp_tolerance must not be NaN"),
        fails("depth_threshold_nan", "[video]\npgxp_depth_threshold = -nan\n",
            "[video] pgxp_depth_threshold must not be NaN"),
        fails("scanline_nan", "[video]\nscanline_strength = nan\n", "[video] scanline_strength must not be NaN"),

        // [audio] and [controller]
        ok("audio", "[audio]\nbuffer_ms = 500\nspu_hq = true\n",
            [](const GameConfig& c) {
                // The longest buffer allowed; the range starts at 30, so 29 is refused.
                EXPECT_EQ(c.runtime.buffer_ms, 500);
                EXPECT_TRUE(c.runtime.spu_hq);
            }),
        fails("audio_buffer_range", "[audio]\nbuffer_ms = 29\n", "[audio] buffer_ms out of range (30..500): 29"),
        ok("pad_mode_order", "[controller]\np1_analog = false\ndefault_mode = \"digital\"\np1_mode = \"Analog\"\n",
            [](const GameConfig& c) {
                EXPECT_TRUE(c.runtime.has_pad_modes);
                // Three keys bear on port 1: p1_analog = false, default_mode = "digital" and
                // p1_mode = "Analog". The mode named for the port itself wins, so the result is 1.
                // Port 2 is left with default_mode and becomes 2.
                EXPECT_EQ(c.runtime.p1_pad_mode, 1);
                EXPECT_EQ(c.runtime.p2_pad_mode, 2);
            }),
        ok("pad_mode_other_word", "[controller]\ndefault_analog = false\ndefault_mode = \"dualshock\"\n",
            [](const GameConfig& c) {
                // default_mode is present, so default_analog = false has no effect, and an unknown
                // word gives analog instead of an error. "hybrid" is the exception and is refused
                // by the next row.
                EXPECT_EQ(c.runtime.p1_pad_mode, 1);
                EXPECT_EQ(c.runtime.p2_pad_mode, 1);
            }),
        fails("pad_mode_hybrid", "[controller]\ndefault_mode = \"hybrid\"\n",
            "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a game.toml "
            "value. Use \"analog\" or \"digital\" here."),
        ok("controller_fields",
            "[controller]\np1_device = \"\"\np2_device = \"pad0\"\nlock_mode = true\ndeadzone = 32767\nmultitap_port = "
            "2\n"
            "multitap = false\nmultitap_analog = false\nlegacy_pad_config = true\ndirect_shortcut = \"rewind\"\n"
            "direct_shortcut_button = \"back\"\nanti_deadzone = 0\n",
            [](const GameConfig& c) {
                const RuntimeConfig& r = c.runtime;
                // Devices, dead zones, multitap and shortcuts do not count as pad modes, so the
                // flag stays off.
                EXPECT_FALSE(r.has_pad_modes);
                // An empty device name counts as not given, like an empty autocompile command.
                EXPECT_FALSE(r.has_p1_device);
                EXPECT_TRUE(r.has_p2_device);
                EXPECT_EQ(r.p2_device, "pad0");
                EXPECT_TRUE(r.lock_mode);
                EXPECT_TRUE(r.has_deadzone);
                EXPECT_EQ(r.deadzone, 32767);
                EXPECT_EQ(r.multitap_port, 2);
                // Both halves matter: the key is present and its value is false. The value alone
                // would not show that the key was read if the default is false as well.
                EXPECT_TRUE(r.has_multitap && !r.multitap);
                EXPECT_TRUE(r.has_multitap_analog && !r.multitap_analog);
                EXPECT_TRUE(r.legacy_pad_config);
                // Compared as written, unlike the controller word: Rewind with a capital is
                // refused. A shortcut also needs direct_shortcut_button, which is why the text
                // gives both.
                EXPECT_EQ(r.direct_shortcut, "rewind");
                EXPECT_EQ(r.direct_shortcut_button, "back");
                // 0 is a value like any other here, so the flag is set; -1 lies below the range.
                EXPECT_TRUE(r.has_anti_deadzone);
            }),
        fails("shortcut_without_button", "[controller]\ndirect_shortcut = \"rewind\"\n",
            "[controller] direct_shortcut needs direct_shortcut_button"),
        fails("shortcut_case", "[controller]\ndirect_shortcut = \"Rewind\"\ndirect_shortcut_button = \"a\"\n",
            "[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or fast_forward_toggle, got "
            "'Rewind'"),
        fails("deadzone_range", "[controller]\ndeadzone = 32768\n",
            "[controller] deadzone out of range (0..32767): 32768"),
        fails(
            "multitap_port_3", "[controller]\nmultitap_port = 3\n", "[controller] multitap_port must be 1 or 2, got 3"),
        fails("anti_deadzone_range", "[controller]\nanti_deadzone = -1\n",
            "[controller] anti_deadzone out of range (0..32767): -1"),
    };
    // The reference stays valid until the program ends, since the table is static.
    return table;
}

// The two names are the rows whose text is not TOML, which tomllib has to refuse as well. A new
// row with broken syntax belongs in this list; a row such as 'nesting_too_deep' does not, because
// its text is valid TOML that the loader turns down by a limit of its own.
TEST(GameConfigFixtures, EveryRow) { run_rows(rows(), { "invalid_utf8", "syntax_error" }); }

} // namespace
