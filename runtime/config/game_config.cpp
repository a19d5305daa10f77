// load_game_config: finds and parses game.toml, reads its tables in a fixed order and
// returns the whole GameConfig. Also the [game] table and find_project_root. Called
// once by start-up; keeps no state. The record is a local until every table has been
// read, so a failure anywhere leaves the caller nothing half-filled.
#include "runtime/config/config_readers.h"
#include "host/host_paths.h"
#include "runtime/config/config_file_io.h"
#include "runtime/core/bios/psx_exe.h"

#include <fmt/format.h>

#include <optional>
#include <system_error>

namespace CorvaneV4 {

namespace {

    std::filesystem::path absolute_form(const std::filesystem::path& path)
    {
        if (host_path_is_absolute(path))
            return path;
        std::error_code ec;
        std::filesystem::path abs = std::filesystem::absolute(path, ec);
        // If the current folder cannot be determined, the path is used as given instead of failing
        // here.
        return ec ? path : abs;
    }

    bool entry_exists(const std::filesystem::path& p)
    {
        std::error_code ec;
        // symlink_status looks at the link itself, so a dangling link counts as existing. The ec
        // test is needed as well: after another error the type is not not_found either, and the
        // answer must be false.
        return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found && !ec;
    }

    std::optional<uint32_t> optional_hex(const toml::value& table, const char* key, const char* field)
    {
        // nullopt keeps an absent key apart from a written zero, which still overrides the
        // executable's header.
        if (!has_key(table, key))
            return std::nullopt;
        return parse_hex(toml::find<std::string>(table, key), field);
    }

} // namespace

std::filesystem::path find_project_root(const std::filesystem::path& config_path)
{
    // Normalising first removes ".." parts, so each later parent_path() really climbs one folder:
    // "/a/b/../game.toml" starts at "/a". This works on the text alone and does not resolve links.
    const std::filesystem::path start = absolute_form(config_path).lexically_normal().parent_path();
    std::filesystem::path folder = start;
    // Looks at the starting folder and at most seven above it; the nearest one holding any of the
    // markers wins.
    for (int depth = 0; depth < 8; ++depth) {
        for (const char* marker : { ".gitignore", ".git", "CMakeLists.txt" })
            if (entry_exists(folder / marker))
                return folder;
        std::filesystem::path parent = folder.parent_path();
        // The parent of a filesystem root is the root itself, which ends the climb early.
        if (parent == folder)
            break;
        folder = parent;
    }
    // With no marker found the answer is the configuration file's own folder, not the last one
    // looked at.
    return start;
}

std::string read_game_table(const toml::value& root, GameConfig& cfg)
{
    const std::string path = cfg.config_path.string();
    // [program] is read only when there is no [game]; the two are never merged.
    const char* table_name = has_key(root, "game") ? "game" : has_key(root, "program") ? "program" : nullptr;
    if (!table_name)
        config_fail(fmt::format("{}: missing [game] (or [program]) block", path));
    const toml::value& game = toml::find(root, table_name);

    cfg.name = toml::find<std::string>(game, "name");
    if (has_key(game, "id"))
        cfg.id = toml::find<std::string>(game, "id");
    if (has_key(game, "region"))
        cfg.region = toml::find<std::string>(game, "region");
    if (has_key(game, "players"))
        cfg.players = int32_t(read_int32_bits(game, "players", fmt::format("{}: [game] players", path)));

    std::string exe_text;
    if (has_key(game, "exe"))
        exe_text = toml::find<std::string>(game, "exe");
    else if (has_key(game, "rom"))
        exe_text = toml::find<std::string>(game, "rom");
    else
        config_fail(fmt::format("{}: [game] missing 'exe' or 'rom' field", path));
    // Only the resolved path goes into cfg; the text as written is returned at the end for
    // read_recompiler_table.
    cfg.exe_path = host_resolve(cfg.project_root, exe_text);

    const std::optional<uint32_t> load_address = optional_hex(game, "load_address", "game.load_address");
    const std::optional<uint32_t> entry_pc = optional_hex(game, "entry_pc", "game.entry_pc");
    const std::optional<uint32_t> text_size = optional_hex(game, "text_size", "game.text_size");
    const std::optional<uint32_t> stack_base = optional_hex(game, "stack_base", "game.stack_base");

    // The executable is only opened when a header value is needed; its own error text
    // does not matter here, a failure just means there are no header defaults.
    std::optional<Corvane::PS1Executable> exe;
    // One absent key is enough to open the file, but a key that was written still beats the header
    // value below.
    if (!load_address || !entry_pc || !text_size || !stack_base) {
        std::string ignored;
        exe = Corvane::PS1ExeParser::parse_file(cfg.exe_path, ignored);
    }
    if (load_address)
        cfg.load_address = *load_address;
    else if (exe)
        cfg.load_address = exe->header.t_addr();
    else
        config_fail("game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header");
    // Must follow the load address, which is the last resort when neither the key nor a header
    // gives an entry point.
    cfg.entry_pc = entry_pc ? *entry_pc : exe ? exe->header.pc0() : cfg.load_address;
    // A written size is kept exactly; one from the header is rounded up to a multiple of 0x1000,
    // so 0x12345 becomes 0x13000 while 0x13000 stays.
    if (text_size)
        cfg.text_size = *text_size;
    else if (exe)
        cfg.text_size = (exe->header.t_size() + 0xFFFu) & ~0xFFFu;
    else
        config_fail("game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header");
    // A zero stack address in the header counts as not given and yields the fixed default; a zero
    // written in the key is kept.
    if (stack_base)
        cfg.stack_base = *stack_base;
    else
        cfg.stack_base = (exe && exe->header.s_addr() != 0) ? exe->header.s_addr() : 0x801FFFF0u;

    // "discs" hides "disc" even when its array is empty. The order of the array is kept.
    if (has_key(game, "discs")) {
        for (const toml::value& disc : toml::find(game, "discs").as_array())
            cfg.discs.push_back(host_resolve(cfg.project_root, disc.as_string().str));
    } else if (has_key(game, "disc")) {
        cfg.discs.push_back(host_resolve(cfg.project_root, toml::find<std::string>(game, "disc")));
    }
    if (has_key(game, "disc_serials"))
        cfg.disc_serials = toml::find<std::vector<std::string>>(game, "disc_serials");
    if (has_key(game, "disc_crc")) {
        cfg.disc_crc = parse_hex(toml::find<std::string>(game, "disc_crc"), "game.disc_crc");
        // The flag tells a written checksum of 0 from no checksum at all.
        cfg.has_disc_crc = true;
    }
    if (has_key(game, "disc_sha1"))
        cfg.disc_sha1 = ascii_lowered(toml::find<std::string>(game, "disc_sha1"));
    cfg.required_disc_sha256 = read_required_digests(game, "required_disc_sha256");
    cfg.required_disc_fps = read_required_digests(game, "required_disc_fps");
    return exe_text;
}

GameConfig load_game_config(const std::filesystem::path& path)
{
    GameConfig cfg;
    cfg.config_path = absolute_form(path);
    const std::string path_text = cfg.config_path.string();
    if (!entry_exists(cfg.config_path))
        config_fail(fmt::format("game config not found: {}", path_text));
    std::error_code ec;
    // A failed query sets ec, which is ignored, and returns false; loading the file then reports
    // the problem.
    if (std::filesystem::is_directory(cfg.config_path, ec))
        config_fail(fmt::format("{}: is a folder, not a configuration file", path_text));
    // Needed before any table is read, since read_game_table resolves the executable and disc
    // paths against it.
    cfg.project_root = find_project_root(cfg.config_path);

    const toml::value root = config_load_toml(cfg.config_path, path_text);

    // Runs first because the recompiler table needs the executable text it returns.
    const std::string exe_text = read_game_table(root, cfg);
    read_netplay_table(root, cfg);
    read_recompiler_table(root, cfg, exe_text);
    // Only this key of [video] goes straight into cfg here, and an absent table or key keeps the
    // default of GameConfig.
    if (has_key(root, "video")) {
        const toml::value& video = toml::find(root, "video");
        if (has_key(video, "offer_vulkan"))
            cfg.offer_vulkan = toml::find<bool>(video, "offer_vulkan");
    }
    read_hook_site_lists(root, cfg);
    read_vsync_query_table(root, cfg);
    read_widescreen_table(root, cfg);
    // The runtime block's errors come after every widescreen error, the clamps' last.
    cfg.runtime = parse_runtime_block(root, cfg.project_root);
    read_draw_distance_clamps(root, cfg);
    return cfg;
}

} // namespace CorvaneV4
