// overlay_codegen_config_hash: one 32-bit identity of every game.toml setting that shapes
// generated code (hook sites, patched words, widescreen cull sites, ...). Start-up computes
// it once after loading game.toml and hands it to the overlay loader, which names its cache
// folders by it, so a module compiled under other settings is never loaded. Equal settings
// give an equal value whatever order the file lists them in; it is not an authenticity check.
#pragma once

#include "runtime/config/game_config.h"

#include <cstdint>

namespace CorvaneV4 {

uint32_t overlay_codegen_config_hash(const GameConfig& cfg);

} // namespace CorvaneV4
