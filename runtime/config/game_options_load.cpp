// load_game_options: the [[option]] array of game_options.toml into GameOptions. Errors
// throw (TOML errors, parse_hex's text, or the size and range messages); start-up logs
// the text and runs without persistent options.
#include "runtime/config/game_options.h"

#include "runtime/config/config_readers.h"
#include "runtime/config/config_file_io.h"

#include <fmt/format.h>

#include <system_error>

namespace CorvaneV4 {

// Builds the option list in file order, treating an empty path, a missing file or a file without
// [[option]] as no options. Each entry must have name, addr and size; the name is read first so
// that later errors can quote it. One bad entry throws and discards the whole list.
GameOptions load_game_options(const std::filesystem::path& path)
{
    GameOptions result;
    if (path.empty())
        return result;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || ec)
        return result;

    const toml::value root = config_load_toml(path, path.string());

    if (!has_key(root, "option"))
        return result;
    for (const toml::value& entry : toml::find(root, "option").as_array()) {
        GameOption opt;
        opt.name = toml::find<std::string>(entry, "name");
        opt.addr = parse_hex(
            toml::find<std::string>(entry, "addr"), fmt::format("game_options [[option]] '{}' addr", opt.name));
        const int64_t size = toml::find<int64_t>(entry, "size");
        // Checked at 64 bits before narrowing: 4294967297 would become 1 as an int32_t and slip
        // through.
        if (size != 1 && size != 2)
            config_fail(fmt::format("game_options [[option]] '{}' size must be 1 or 2: {}", opt.name, size));
        opt.size = int32_t(size);
        if (has_key(entry, "init_store_pc"))
            opt.init_store_pc = parse_hex(toml::find<std::string>(entry, "init_store_pc"),
                fmt::format("game_options '{}' init_store_pc", opt.name));
        // A range exists only when max is given, and min then defaults to 0: max = 10 alone means
        // 0..10, while max = -1 alone is refused because it lies below 0. Equal bounds are allowed
        // and admit one value.
        if (has_key(entry, "max")) {
            opt.max = toml::find<int64_t>(entry, "max");
            opt.min = has_key(entry, "min") ? toml::find<int64_t>(entry, "min") : 0;
            if (opt.max < opt.min)
                config_fail(fmt::format("game_options '{}' max ({}) < min ({})", opt.name, opt.max, opt.min));
            opt.has_range = true;
        }
        result.options.push_back(std::move(opt));
    }
    return result;
}

} // namespace CorvaneV4
