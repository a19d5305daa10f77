// The damage multiplier plugin "velk.damage-multiplier": the game's subtraction of a hit from
// the target's health takes multiplier x damage (at most 127). Two code words before it are
// kept patched (the health byte read unsigned, the old clamp made a no-op) at activation and
// every vblank, so a reloaded executable is patched again within a frame.
#include "game/coop/coop_cheats.h"
#include "game/coop/coop_quirks.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "runtime/core/cpu/cpu_state.h"

namespace {

uint32_t s_damage_multiplier = 1;

void velk_damage_multiplier_enforce(void)
{
    if (!psx_mod_game_started())
        return;
    if (psx_mod_read_word(VELK_DAMAGE_HEALTH_READ) != VELK_DAMAGE_HEALTH_READ_WORD)
        psx_mod_write_code_word(VELK_DAMAGE_HEALTH_READ, VELK_DAMAGE_HEALTH_READ_WORD);
    if (psx_mod_read_word(VELK_DAMAGE_CLAMP) != 0)
        psx_mod_write_code_word(VELK_DAMAGE_CLAMP, 0);
}

void velk_damage_multiplier_activate(void)
{
    char value[8];
    psx_mod_option_value("velk.cheat.damage-multiplier", "damage-multiplier", "multiplier", value, sizeof value);
    s_damage_multiplier = velk_damage_multiplier_parse(value);
    velk_damage_multiplier_enforce();
}

void velk_damage_multiplier_on_hit(CPUState* cpu, uint32_t)
{
    const uint64_t damage = uint64_t(s_damage_multiplier) * cpu->gpr[2];
    cpu->gpr[2] = uint32_t(damage < 127 ? damage : 127);
}

} // namespace

uint32_t velk_damage_multiplier_parse(const char* text)
{
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    if (*p == '+')
        p++;
    uint32_t value = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && value <= 255)
        value = value * 10 + uint32_t(*p++ - '0');
    if (p == digits || *p != 0 || value < 1 || value > 255)
        return 1;
    return value;
}

uint32_t velk_damage_multiplier(void) { return s_damage_multiplier; }

extern "C" int velk_register_damage_multiplier_plugin(void)
{
    const char* id = "velk.damage-multiplier";
    return psx_mod_register_activation_plugin(id, velk_damage_multiplier_activate) &
           psx_mod_register_vblank_plugin(id, velk_damage_multiplier_enforce) &
           psx_mod_register_instruction_plugin(id, VELK_DAMAGE_SUBTRACT, VELK_DAMAGE_SUBTRACT_WORD,
                                               velk_damage_multiplier_on_hit);
}
