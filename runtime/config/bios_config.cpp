// load_bios_config: reads a BIOS profile in the order of its tables, resolving paths
// against the project root and hexadecimal fields through parse_hex. Nothing calls it at
// start-up; the translator tooling does. Keeps no state.
#include "runtime/config/bios_config.h"

#include "host/host_bios_rom.h"
#include "host/host_paths.h"
#include "runtime/config/config_readers.h"
#include "runtime/config/game_config.h"
#include "runtime/config/config_file_io.h"

#include <fmt/format.h>

#include <system_error>

namespace CorvaneV4 {

namespace {

    // The value must be a quoted string: a missing key or a bare TOML number throws the library's
    // error. The field argument is the full dotted name handed to parse_hex.
    uint32_t hex_of(const toml::value& t, const char* key, const char* field)
    {
        return parse_hex(toml::find<std::string>(t, key), field);
    }

    // The fallback covers only an absent key; a value that is present still has to pass parse_hex.
    uint32_t hex_or(const toml::value& t, const char* key, const char* field, uint32_t fallback)
    {
        return has_key(t, key) ? hex_of(t, key, field) : fallback;
    }

    // Register numbers and counts are written as plain TOML integers, so a quoted value fails here
    // with a type error.
    uint32_t int32_of(const toml::value& t, const char* key) { return uint32_t(toml::find<int64_t>(t, key)); }

    // Both lists are optional and stay empty when absent. Entries are kept in file order, and
    // repeats are not merged.
    void read_vectors(const toml::value& rec, BiosConfig& cfg)
    {
        if (has_key(rec, "bios_vectors"))
            for (const toml::value& e : toml::find(rec, "bios_vectors").as_array()) {
                BiosVectorTable v;
                e.as_table(); // an entry that is not a table fails with the library's type error
                v.ram_addr = hex_of(e, "ram_addr", "bios_vectors.ram_addr");
                v.index_reg = int32_of(e, "index_reg");
                v.table_rom_addr = hex_of(e, "table_rom_addr", "bios_vectors.table_rom_addr");
                v.table_count = int32_of(e, "table_count");
                // 0 doubles as the mark for absent, so a written zero address reads the same as
                // none.
                v.table_ram_addr = hex_or(e, "table_ram_addr", "bios_vectors.table_ram_addr", 0);
                cfg.bios_vectors.push_back(v);
            }
        if (has_key(rec, "bios_aliases"))
            for (const toml::value& e : toml::find(rec, "bios_aliases").as_array()) {
                e.as_table();
                BiosAlias a;
                a.ram_addr = hex_of(e, "ram_addr", "bios_aliases.ram_addr");
                a.target_key = hex_of(e, "target_key", "bios_aliases.target_key");
                cfg.bios_aliases.push_back(a);
            }
    }

    void read_address_model(const toml::value& rec, BiosConfig& cfg, const std::string& path)
    {
        if (!has_key(rec, "address_model"))
            return;
        const toml::value& model = toml::find(rec, "address_model");
        model.as_table();
        // The mask is only checked, never stored: leaving it out is the same as writing the one
        // accepted value.
        if (has_key(model, "normalize_mask")
            && hex_of(model, "normalize_mask", "address_model.normalize_mask") != 0x1FFFFFFFu)
            config_fail(fmt::format("{}: address_model.normalize_mask must be 0x1FFFFFFF", path));
        if (!has_key(model, "copy"))
            return;
        for (const toml::value& e : toml::find(model, "copy").as_array()) {
            e.as_table();
            BiosAddrCopy c;
            // Read before the other fields so that the dispatch_key error can name the entry.
            c.name = toml::find<std::string>(e, "name");
            c.rom_lo = hex_of(e, "rom_lo", "address_model.copy.rom_lo");
            c.rom_hi = hex_of(e, "rom_hi", "address_model.copy.rom_hi");
            c.ram_lo = hex_of(e, "ram_lo", "address_model.copy.ram_lo");
            c.runtime_base = hex_of(e, "runtime_base", "address_model.copy.runtime_base");
            const std::string key = toml::find<std::string>(e, "dispatch_key");
            // Just two exact, lower-case spellings pass. Without this check a typing error such as
            // "Ram" would quietly become ROM dispatch, because the flag below is false for
            // anything but "ram".
            if (key != "ram" && key != "rom")
                config_fail(fmt::format(
                    "{}: address_model.copy '{}': dispatch_key must be \"ram\" or \"rom\", got '{}'", path, c.name, key));
            c.dispatch_ram = key == "ram";
            if (has_key(e, "kernel_bless"))
                c.kernel_bless = toml::find<bool>(e, "kernel_bless");
            cfg.copies.push_back(c);
        }
    }

    void read_install_slots(const toml::value& rec, BiosConfig& cfg, const std::string& path)
    {
        if (!has_key(rec, "install_slots"))
            return;
        for (const toml::value& e : toml::find(rec, "install_slots").as_array()) {
            e.as_table();
            BiosInstallSlot s;
            s.ram_addr = hex_of(e, "ram_addr", "install_slots.ram_addr");
            // The default is 16 bytes in decimal, but a written length is hexadecimal text: "0x20"
            // means 32.
            s.len = hex_or(e, "len", "install_slots.len", 16);
            // An absent resume keeps the struct's default, BIOS_RESUME_JALR; an unknown word is an
            // error, not a fallback.
            if (has_key(e, "resume")) {
                const std::string resume = toml::find<std::string>(e, "resume");
                if (resume == "jalr")
                    s.resume = BIOS_RESUME_JALR;
                else if (resume == "fallthrough")
                    s.resume = BIOS_RESUME_FALLTHROUGH;
                else if (resume == "none")
                    s.resume = BIOS_RESUME_NONE;
                else
                    config_fail(fmt::format(
                        "{}: install_slots 0x{:08X}: resume must be \"jalr\", \"fallthrough\" or \"none\", got '{}'",
                        path, s.ram_addr, resume));
            }
            cfg.install_slots.push_back(s);
        }
    }

} // namespace

// Returns a complete profile or throws; a partly filled one never reaches the caller. Checks run
// in reading order, so with several mistakes only the first is reported.
BiosConfig load_bios_config(const std::filesystem::path& path)
{
    BiosConfig cfg;
    // A relative path is taken from the current directory and made absolute first, so the project
    // root search and the error texts use the full path.
    cfg.config_path = host_path_is_absolute(path) ? path : std::filesystem::absolute(path);
    const std::string p = cfg.config_path.string();
    if (!std::filesystem::exists(cfg.config_path)) // a status error passes through as thrown
        config_fail(fmt::format("config file not found: {}", p));
    cfg.project_root = find_project_root(cfg.config_path);
    const toml::value root = config_load_toml(cfg.config_path, p);

    // Refused before anything else is read, so that runtime options placed here are reported
    // instead of ignored.
    if (has_key(root, "runtime"))
        config_fail(fmt::format("{}: a BIOS profile has no [runtime] block — it describes an image, not a preference. "
                                "Runtime options belong in game.toml / settings.toml. (The BIOS-dependent HLE gating is "
                                "expressed by [recompiler.runtime_exports]: shell_entry_phys enables the boot-skip, "
                                "deliver_event_ret enables the kernel-call HLE tier.)",
            p));
    // [program] wins when both blocks exist, and [game] is then not read at all.
    const char* program_name = has_key(root, "program") ? "program" : has_key(root, "game") ? "game" : nullptr;
    if (!program_name)
        config_fail(fmt::format("{}: missing [program] (or [game]) block", p));
    // A reference into root, as are the other tables below, so root must stay alive until the last
    // field is read.
    const toml::value& program = toml::find(root, program_name);

    cfg.name = toml::find<std::string>(program, "name");
    if (has_key(program, "id"))
        cfg.id = toml::find<std::string>(program, "id");
    // Kept as written in the file because the default output stem is derived from it further down.
    // "rom" takes precedence over "exe".
    std::string rom_text;
    if (has_key(program, "rom"))
        rom_text = toml::find<std::string>(program, "rom");
    else if (has_key(program, "exe"))
        rom_text = toml::find<std::string>(program, "exe");
    else
        config_fail(fmt::format("{}: [program] missing 'rom' or 'exe' field", p));
    cfg.rom_path = resolve_bios_rom(host_resolve(cfg.project_root, rom_text));

    cfg.load_address = hex_of(program, "load_address", "program.load_address");
    // Falls back to the load address, so load_address has to be read first.
    cfg.entry_pc = hex_or(program, "entry_pc", "program.entry_pc", cfg.load_address);
    cfg.text_size = hex_of(program, "text_size", "program.text_size");
    if (has_key(program, "image")) {
        const toml::value& image = toml::find(program, "image");
        // The hash is only recorded; the image is not opened or compared with it here.
        if (has_key(image, "sha256"))
            cfg.sha256 = toml::find<std::string>(image, "sha256");
        if (has_key(image, "redistributable"))
            cfg.redistributable = toml::find<bool>(image, "redistributable");
    }

    if (!has_key(root, "recompiler"))
        config_fail(fmt::format("{}: missing [recompiler] block", p));
    const toml::value& rec = toml::find(root, "recompiler");
    // Seeds are required and have no default, unlike out_dir, which falls back to "generated"
    // under the project root.
    if (!has_key(rec, "seeds"))
        config_fail(fmt::format("{}: [recompiler] missing 'seeds' field", p));
    cfg.seeds_path = host_resolve(cfg.project_root, toml::find<std::string>(rec, "seeds"));
    cfg.out_dir = host_resolve(
        cfg.project_root, has_key(rec, "out_dir") ? toml::find<std::string>(rec, "out_dir") : std::string("generated"));
    // Strict stays true unless the profile turns it off.
    if (has_key(rec, "strict"))
        cfg.strict = toml::find<bool>(rec, "strict");
    // The default stem comes from the file name in rom_text, not from rom_path, so it does not
    // change with the file resolve_bios_rom picks. "roms/test.bin" passes "test.bin" to
    // derive_out_stem. With no separator find_last_of returns npos, and adding 1 wraps to 0, which
    // takes the whole text.
    cfg.out_stem = has_key(rec, "out_stem") ? toml::find<std::string>(rec, "out_stem")
                                            : derive_out_stem(rom_text.substr(rom_text.find_last_of("/\\") + 1));

    read_vectors(rec, cfg);
    read_address_model(rec, cfg, p);
    read_install_slots(rec, cfg, p);
    // Each address is optional on its own, and 0 means not given, whether the block or just the
    // key is absent.
    if (has_key(rec, "runtime_exports")) {
        const toml::value& exports = toml::find(rec, "runtime_exports");
        cfg.shell_entry_phys = hex_or(exports, "shell_entry_phys", "runtime_exports.shell_entry_phys", 0);
        cfg.deliver_event_ret = hex_or(exports, "deliver_event_ret", "runtime_exports.deliver_event_ret", 0);
    }
    return cfg;
}

} // namespace CorvaneV4
