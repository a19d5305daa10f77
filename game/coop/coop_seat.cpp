// The seat switch and the calls that run guest code for the partner: copies between guest
// memory and host bodies, entering and leaving the partner's seat, guest calls that keep
// every register, each seat's pad input, record operations other modules use, and the
// disabled line with the diagnostic record that make a disabled layer visible.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/coop/coop_cheats.h"
#include "game/coop/coop_combat.h"
#include "game/coop/coop_lifecycle.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_state.h"
#include "game/coop/coop_views.h"
#include "game/features/velk_diagnostics.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/ports/sio_pad.h"

namespace {

// Guest code that knows a single player runs for the partner by swapping records: entering the
// partner's seat saves the live guest records into s.first and writes s.second over them, and
// leaving does the reverse. In between, s.projected is 1, and other code tests it to know whose
// records are live. The remaining functions call guest routines with registers kept, shape pad
// input, clear attacks and publish both players' state to the diagnostic record.
VelkCoopState& s = g_velk_coop;

// One exchanged range: guest address, length, body offset, in capture order.
struct BodyRange {
    uint32_t address, length, offset;
};
// capture_body and project_body both walk this table, so a range added here is saved and restored
// together. The piece tables in coop_snapshot.cpp must cover the same bytes.
constexpr BodyRange k_ranges[6] = {
    {VELK_PLAYER_RECORD, VELK_PLAYER_RECORD_BYTES, VELK_BODY_PLAYER},
    {VELK_SHOT_TABLE, VELK_SHOT_RECORD_BYTES * VELK_SHOT_COUNT, VELK_BODY_SHOTS},
    {VELK_EFFECT_RECORDS, 3 * VELK_EFFECT_RECORD_BYTES, VELK_BODY_EFFECTS},
    {VELK_SPECIAL_RECORD, VELK_PLAYER_RECORD_BYTES, VELK_BODY_SPECIAL},
    {VELK_WEAPON_RECORDS, 2 * VELK_WEAPON_RECORD_BYTES, VELK_BODY_WEAPONS},
    {VELK_VEHICLE_RECORD, VELK_VEHICLE_RECORD_BYTES, VELK_BODY_VEHICLE},
};

void capture_body(VelkCoopBody& body)
{
    for (const BodyRange& r : k_ranges)
        velk_coop_capture(r.address, body.bytes + r.offset, r.length);
}

void project_body(const VelkCoopBody& body)
{
    for (const BodyRange& r : k_ranges)
        velk_coop_project(r.address, body.bytes + r.offset, r.length);
}

const char* failure_text(uint32_t code)
{
    static const char* const k_texts[10] = {"none",
                                            "initialization-or-enrollment",
                                            "reserved",
                                            "reserved",
                                            "actor-packet-bounds",
                                            "actor-packet-format",
                                            "hud-packet-bounds",
                                            "hud-texture-or-arena",
                                            "actor-texture",
                                            "character-upload-bounds"};
    return code < 10 ? k_texts[code] : "unknown";
}

int16_t s16_at(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Guest bytes of [address, address + length) read and compared in place: the range lies in
// RAM or in the allocated part of the mod arena (where the co-op blocks live) and no render
// pass routes stores elsewhere. Null otherwise (the bus API is used).
const uint8_t* ram_span(uint32_t address, uint32_t length)
{
    // Dropping the top three bits gives the physical address: 0x80012340 and 0xA0012340 both
    // become 0x00012340. The limits are tested as length <= size - offset because offset + length
    // could wrap.
    const uint32_t phys = address & 0x1FFFFFFFu;
    if (address > 0xBFFFFFFFu || g_psx_render_pass_active)
        return nullptr;
    if (phys < memory_get_ram_bytes() && length <= memory_get_ram_bytes() - phys)
        return memory_get_ram_ptr() + phys;
    // Wraps to a huge number for a physical address below 0x1F000000, but the mask test then
    // fails. The scratchpad at 0x1F800000 fails it too and goes over the bus.
    const uint32_t off = phys - 0x1F000000u;
    if ((phys & 0xFF800000u) == 0x1F000000u && off <= mod_memory_used && length <= mod_memory_used - off)
        return mod_memory + off;
    return nullptr;
}

} // namespace

// The bus path reads bytes up to a word boundary, then words, then the remaining bytes. From an
// address ending in 2 with length 9, that is bytes 0 and 1, one word at offset 2, then bytes 6 to
// 8.
void velk_coop_capture(uint32_t address, void* host, uint32_t length)
{
    uint8_t* out = static_cast<uint8_t*>(host);
    if (const uint8_t* ram = ram_span(address, length)) {
        std::memcpy(out, ram, length);
        return;
    }
    uint32_t i = 0;
    for (; i < length && ((address + i) & 3); i++)
        out[i] = uint8_t(psx_mod_read_byte(address + i));
    for (; length - i >= 4; i += 4) {
        const uint32_t w = psx_mod_read_word(address + i);
        std::memcpy(out + i, &w, 4);
    }
    for (; i < length; i++)
        out[i] = uint8_t(psx_mod_read_byte(address + i));
}

void velk_coop_project(uint32_t address, const void* host, uint32_t length)
{
    const uint8_t* in = static_cast<const uint8_t*>(host);
    // Words already holding their value are not stored again (the records of the two seats
    // share most of their bytes); every store still goes through the bus.
    const uint8_t* ram = ram_span(address, length);
    uint32_t i = 0;
    for (; i < length && ((address + i) & 3); i++)
        psx_mod_write_byte(address + i, in[i]);
    for (; length - i >= 4; i += 4) {
        if (ram && std::memcmp(ram + i, in + i, 4) == 0)
            continue;
        uint32_t w;
        std::memcpy(&w, in + i, 4);
        psx_mod_write_word(address + i, w);
    }
    for (; i < length; i++)
        psx_mod_write_byte(address + i, in[i]);
}

// The live records must be captured before s.second is written over them. Entering twice without
// leaving would capture the partner's records into s.first and lose the first player's. The
// variant byte and nine resource words are saved as well, then set for the partner's character.
void velk_coop_enter_second(void)
{
    s.projected = 1;
    velk_coop_lifecycle_follow_progress(&s.second, s.counterpart);
    capture_body(s.first);
    project_body(s.second);
    velk_coop_lifecycle_project();
    s.saved_cheat = psx_mod_read_byte(VELK_VARIANT_BYTE);
    psx_mod_write_byte(VELK_VARIANT_BYTE, uint32_t(velk_cheats_character_enabled(s.counterpart)));
    const VelkCoopAssets& hero = s.assets[s.counterpart & 1];
    for (int i = 0; i < 9; i++) {
        s.saved_resources[i] = psx_mod_read_word(k_velk_resource_words[i]);
        psx_mod_write_word(k_velk_resource_words[i], hero.arena[i]);
    }
    // Saved but not changed here: leaving puts it back, so what the partner's code does to this
    // byte does not stay for the first player.
    s.saved_dirty = psx_mod_read_byte(VELK_PALETTE_DIRTY_BYTE);
}

void velk_coop_leave_second(void)
{
    // Taken back before the first player's records overwrite them; otherwise everything the guest
    // code did to the partner's records would be lost.
    capture_body(s.second);
    if (s.diagnostic) {
        velk_coop_project(s.diagnostic + 512, s.second.bytes + VELK_BODY_VEHICLE, VELK_VEHICLE_RECORD_BYTES);
        velk_coop_combat_project_end(s.diagnostic + 512);
    }
    project_body(s.first);
    velk_coop_lifecycle_restore();
    psx_mod_write_byte(VELK_VARIANT_BYTE, s.saved_cheat);
    // velk_coop_snapshot_ready refuses while saved_cheat is nonzero, so a leftover value would
    // block snapshots.
    s.saved_cheat = 0;
    for (int i = 0; i < 9; i++)
        psx_mod_write_word(k_velk_resource_words[i], s.saved_resources[i]);
    psx_mod_write_byte(VELK_PALETTE_DIRTY_BYTE, s.saved_dirty);
    s.projected = 0;
    velk_coop_diagnostics();
}

// Only a0 and a1 are set, so a third argument can be put in gpr[6] beforehand, as mirror_contact
// does. Afterwards the general and GTE registers, pc, hi and lo are put back and v0 comes only as
// the return value; what the routine wrote to guest memory stays.
uint32_t velk_coop_call(CPUState* cpu, uint32_t function, uint32_t a0, uint32_t a1)
{
    u32 gpr[32], gte_data[32], gte_ctrl[32];
    std::memcpy(gpr, cpu->gpr, sizeof gpr);
    std::memcpy(gte_data, cpu->gte_data, sizeof gte_data);
    std::memcpy(gte_ctrl, cpu->gte_ctrl, sizeof gte_ctrl);
    const u32 pc = cpu->pc, hi = cpu->hi, lo = cpu->lo;
    cpu->gpr[4] = a0;
    cpu->gpr[5] = a1;
    cpu->pc = 0;
    psx_dispatch_call(cpu, function, cpu->gpr[31]);
    const uint32_t v0 = cpu->gpr[2];
    std::memcpy(cpu->gpr, gpr, sizeof gpr);
    std::memcpy(cpu->gte_data, gte_data, sizeof gte_data);
    std::memcpy(cpu->gte_ctrl, gte_ctrl, sizeof gte_ctrl);
    cpu->pc = pc;
    cpu->hi = hi;
    cpu->lo = lo;
    return v0;
}

int velk_coop_finish(CPUState* cpu, uint32_t value)
{
    cpu->gpr[2] = value;
    return 1;
}

// Pad words are active low, so 0xFFFF, used for a seat other than 0 or 1, means nothing held. The
// result is inverted and byte-swapped under a fixed upper half: 0xBFFF gives pressed 0x4000, then
// 0xFFFF0040. An injected word replaces w before the inversion, so it must be active low too.
uint32_t velk_coop_input(int seat)
{
    uint16_t w = seat >= 0 && seat <= 1 ? sio_get_pad_buttons_slot(u32(seat)) : 0xFFFF;
    // A tool's write to the diagnostic record reaches this machine only: never in netplay.
    if (seat == 1 && s.diagnostic && psx_switch_on("VELK_COOP_PAD_INJECT") && !psx_mod_netplay_is_active() &&
        psx_mod_read_byte(s.diagnostic + 32))
        w = uint16_t(psx_mod_read_half(s.diagnostic + 36));
    velk_diagnostics_resolve_input(seat, &w);
    const uint16_t pressed = uint16_t(~w);
    return 0xFFFF0000u + uint32_t(uint16_t((pressed >> 8) | (pressed << 8)));
}

// Each word v becomes 0x80000000 - v, so a y of 64 (0x00400000) becomes 32704 (0x7FC00000), and a
// second flip restores it. Skipped while projected, because leaving the seat would then overwrite
// s.second from guest memory.
void velk_coop_flip_second(void)
{
    if (s.projected || psx_mod_local_view_scope())
        return;
    const auto flip = [](uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = 0x8000000u - v;
        std::memcpy(p, &v, 4);
    };
    flip(s.second.bytes + 12);
    flip(s.second.bytes + 28);
    for (uint32_t i = 0; i < VELK_SHOT_COUNT; i++) {
        uint8_t* shot = s.second.bytes + VELK_BODY_SHOTS + i * VELK_SHOT_RECORD_BYTES;
        if (shot[0]) {
            flip(shot + 12);
            flip(shot + 28);
        }
    }
}

// Works on the live guest records, so it clears the attacks of whichever player they belong to at
// that moment. Shots and the special record are zeroed whole; effects and weapons lose only bytes
// 3 and 4, and the player record only the bytes listed, with 154 left alone.
void velk_coop_clear_current_attacks(void)
{
    velk_coop_combat_clear_current_effects();
    for (uint32_t i = 0; i < VELK_SHOT_RECORD_BYTES * VELK_SHOT_COUNT; i += 4)
        psx_mod_write_word(VELK_SHOT_TABLE + i, 0);
    for (uint32_t i = 0; i < 3; i++) {
        psx_mod_write_byte(VELK_EFFECT_RECORDS + i * VELK_EFFECT_RECORD_BYTES + 3, 0);
        psx_mod_write_byte(VELK_EFFECT_RECORDS + i * VELK_EFFECT_RECORD_BYTES + 4, 0);
    }
    for (uint32_t i = 0; i < 2; i++) {
        psx_mod_write_byte(VELK_WEAPON_RECORDS + i * VELK_WEAPON_RECORD_BYTES + 3, 0);
        psx_mod_write_byte(VELK_WEAPON_RECORDS + i * VELK_WEAPON_RECORD_BYTES + 4, 0);
    }
    for (uint32_t i = 0; i < VELK_PLAYER_RECORD_BYTES; i += 4)
        psx_mod_write_word(VELK_SPECIAL_RECORD + i, 0);
    for (uint32_t off = 140; off <= 146; off++)
        psx_mod_write_byte(VELK_PLAYER_RECORD + off, 0);
    for (uint32_t off : {152u, 153u, 155u, 156u, 157u, 158u, 159u})
        psx_mod_write_byte(VELK_PLAYER_RECORD + off, 0);
}

void render_native_rider_component(CPUState* cpu, uint32_t function)
{
    // Makes velk_coop_render_ambrel decline if the guest routine leads back to it, and holds off
    // snapshots while the priority byte is changed.
    s.rendering = 1;
    const uint32_t record = cpu->gpr[4];
    const uint32_t priority = psx_mod_read_byte(record + 22);
    psx_mod_write_byte(record + 22, velk_coop_ride_draw_priority(uint8_t(priority), 1));
    const uint32_t v0 = velk_coop_call(cpu, function, cpu->gpr[4], cpu->gpr[5]);
    psx_mod_write_byte(record + 22, priority);
    s.rendering = 0;
    cpu->gpr[2] = v0;
}

// Takes over only for the first player's own record, with the ride byte at 0xFF and the vehicle
// state at 0; otherwise it returns 0 with registers and memory unchanged.
int velk_coop_render_ambrel(CPUState* cpu, uint32_t function)
{
    if (s.projected || s.rendering || !s.enrolled || s.failed || cpu->gpr[4] != VELK_PLAYER_RECORD ||
        psx_mod_read_byte(VELK_PLAYER_RIDE_BYTE) != 0xFF || psx_mod_read_byte(VELK_VEHICLE_STATE_BYTE) != 0)
        return 0;
    render_native_rider_component(cpu, function);
    return 1;
}

void velk_coop_diagnostics(void)
{
    if (!psx_mod_local_view_scope()) {
        if (!s.failed)
            s.traced_failure = 0;
        // Reports once per change of code: 0 to 7 prints, later calls with 7 stay silent, and 7 to
        // 8 prints again. A return to 0 re-arms the trace, so the next 7 is printed too.
        if (s.failed != s.traced_failure) {
            const uint8_t* p = s.second.bytes;
            std::fprintf(stderr,
                         "velk.coop: disabled code=%u reason=%s frame=%u mode=%u/%u stage=%u section=%u "
                         "checkpoint=%u enrolled=%u banks=%u ui-banks=%u p2=%u/%u/%u hp=%u x=%d y=%d\n",
                         s.failed, failure_text(s.failed), s.frames, psx_mod_read_byte(VELK_MODE_BYTE),
                         psx_mod_read_byte(VELK_SUB_MODE_BYTE), psx_mod_read_byte(VELK_STAGE_BYTE),
                         psx_mod_read_byte(VELK_SECTION_BYTE), psx_mod_read_byte(VELK_CHECKPOINT_BYTE), s.enrolled,
                         s.bank_count, s.ui_bank_count, p[0], p[3], p[4], p[92] & 0x7Fu, int(s16_at(p + 10)),
                         int(s16_at(p + 14)));
            std::fflush(stderr);
            s.traced_failure = s.failed;
        }
    }
    if (!s.diagnostic)
        return;
    const uint32_t d = s.diagnostic;
    psx_mod_write_word(d + 0, VELK_COOP_DIAGNOSTIC_TAG);
    psx_mod_write_word(d + 4, s.frames);
    velk_coop_project(d + 256, s.second.bytes + VELK_BODY_PLAYER, VELK_PLAYER_RECORD_BYTES);
    velk_coop_project(d + 512, s.second.bytes + VELK_BODY_VEHICLE, VELK_VEHICLE_RECORD_BYTES);
    psx_mod_write_word(d + 8, s.enrolled);
    psx_mod_write_word(d + 12, s.failed);
    psx_mod_write_word(d + 16, s.bank_count);
    psx_mod_write_word(d + 28, 1);
    // While the partner is projected the live records are not the first player's, so these two
    // copies keep their earlier contents.
    if (!s.projected) {
        uint8_t live[VELK_PLAYER_RECORD_BYTES];
        velk_coop_capture(VELK_PLAYER_RECORD, live, sizeof live);
        velk_coop_project(d + 768, live, sizeof live);
        uint8_t state[VELK_GAME_STATE_BLOCK_BYTES];
        velk_coop_capture(VELK_GAME_STATE_BLOCK, state, sizeof state);
        velk_coop_project(d + 1024, state, sizeof state);
    }
}
