// Persistent game options: settings of the game that live only in guest RAM, declared in
// game_options.toml and kept between runs in a small values file. Start-up loads the
// declarations, arms the store (which reads the previous run's values) and registers
// game_options_save_now to run at exit; the debug server reads the store's state as JSON.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace CorvaneV4 {

struct GameOption {
    std::string name;
    uint32_t addr = 0;
    int32_t size = 1; // 1 or 2 bytes, little-endian
    uint32_t init_store_pc = 0; // the game's initialising store, 0 when not given
    bool has_range = false;
    int64_t min = 0;
    int64_t max = 0;
};

struct GameOptions {
    std::vector<GameOption> options; // file order
};

// A missing file (or an empty path) gives an empty list; anything wrong in the file throws.
GameOptions load_game_options(const std::filesystem::path& path);

} // namespace CorvaneV4

constexpr int k_game_options_max = 32;

// Arms the store with count options (the first 32) and reads the values file at path.
// mins / maxs may be null (no bound). A null path or count below 1 leaves it unarmed.
void game_options_configure(const char* path, const uint32_t* addrs, const uint8_t* sizes, const char* const* names,
    const int32_t* mins, const int32_t* maxs, int count);

// The stored value to use for the game's initialising store at addr, else value itself.
uint32_t psx_game_option_store(uint32_t addr, uint32_t value);

// Writes the current guest RAM values of the armed options to the values file (atomically).
void game_options_save_now(void);

// The store's state as one JSON object, snprintf-style: the result is the full length.
int game_options_debug_json(char* buf, int size);
