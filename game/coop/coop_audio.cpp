// Private partner audio. The game's sound driver knows one hero's banks and allocates voices
// for one player, so while the partner is projected its sound requests run against private
// copies of the other hero's bank headers (every sound entry renamed to a private bank) and
// a private copy of the voice-use table; a key-on on a private bank starts a host private
// voice from the registers the driver computed, and the guest's voice state is put back
// byte for byte. Stops during a partner stop reach the private voices only.
#include "game/coop/coop_audio.h"

#include <cstdio>
#include <cstring>

#include "game/coop/coop_core.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_sprites.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/cpu/cpu_state.h"

namespace {

// The game's sound driver: hooked routines, routines called, and its tables.
constexpr uint32_t k_character_sound = 0x8001540Cu;
constexpr uint32_t k_voice_key_on = 0x800DFCFCu;
constexpr uint32_t k_character_stop = 0x80015930u;
constexpr uint32_t k_voice_status = 0x800DBF34u;
constexpr uint32_t k_voice_stop = 0x800E0090u;
constexpr uint32_t k_voice_volume = 0x800E0E7Cu;
constexpr uint32_t k_bank_open = 0x800E4398u;
constexpr uint32_t k_bank_opened = 0x800E1A60u;
constexpr uint32_t k_header_pointers = 0x80141EE8u;
constexpr uint32_t k_table_pointers = 0x80141F50u;
constexpr uint32_t k_voice_use = 0x80139234u;
constexpr uint32_t k_open_flags = 0x80166D58u;
constexpr uint32_t k_voice_shadow = 0x80166D90u; // 16 bytes a voice
constexpr uint32_t k_voice_state = 0x8013DCA8u;  // 52 bytes a voice
constexpr uint32_t k_voice_byte = 0x8013E1D0u;
constexpr uint32_t k_driver_block_a = 0x80175EF0u, k_driver_block_a_bytes = 72;
constexpr uint32_t k_driver_block_b = 0x8013BC08u, k_driver_block_b_bytes = 12;
constexpr uint32_t k_reverb_byte = 0x80166BFCu;
constexpr uint32_t k_noise_half = 0x80166C00u;
constexpr uint32_t k_character_byte = VELK_PLAYER_RECORD + 2; // 0x801418CA
constexpr uint32_t k_voices = 24, k_voice_use_bytes = 24;
constexpr uint32_t k_header_bytes = 8192;
constexpr uint32_t k_all_voices = 0xFFFFFF;

// guest_header and bank_number are set at activation, the other fields from the hero's archive.
// header and samples hold pointers and lengths rather than copies, so the bytes they point at have
// to stay in place while prepared is set.
struct VelkAudioBank {
    VelkArchiveEntry header, samples;
    uint32_t guest_header, table_size, bank_number, prepared, header_copied;
};

// Header entry and sample entry (index, kind) of bank A and bank B.
constexpr uint32_t k_entries[2][4] = {{10, 6, 11, 0x20101}, {12, 6, 13, 0x20301}};

// A bank sits at index 2 * hero + which and carries the number 12 + index, so hero 1's bank B is
// index 3 and number 15.
VelkAudioBank banks[4]; // hero 0 A, B, hero 1 A, B
// audio_state is the guest address of the partner's voice-use table; bound_epoch is the
// sample-bank epoch for which all four banks were last bound, 0 when there is none.
uint32_t audio_state, bound_epoch;
// Three filters call the very routine they hook, and these flags make the nested call fall through
// to the game's code. They also steer other filters: sound_call switches voice_status on, and
// stop_call is 1 for a partner stop but 2 for a stop of all channels.
uint8_t sound_call, voice_call, stop_call;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool locate(const uint8_t* archive, uint32_t size, uint32_t index, uint32_t kind, VelkArchiveEntry* out)
{
    VelkArcEntry e{};
    if (!archive || !velk_coop_arc_asset(archive, size, index, &e) || e.kind != kind)
        return false;
    *out = {e.data, e.length, e.kind};
    return true;
}

// Every check comes before the first write to b, so a refused archive leaves the bank as it was.
bool prepare_bank(VelkAudioBank& b, uint32_t expected_number, uint32_t which, const uint8_t* archive, uint32_t size)
{
    VelkArchiveEntry header{}, samples{};
    if (!locate(archive, size, k_entries[which][0], k_entries[which][1], &header) ||
        !locate(archive, size, k_entries[which][2], k_entries[which][3], &samples))
        return false;
    // The lower limit of 40 keeps header.length - 32 below from wrapping, and the upper one is the
    // size of the guest area the header is copied into. Sample data comes in 16-byte ADPCM blocks,
    // so any other length is refused.
    if (header.length < 40 || header.length > k_header_bytes || samples.length == 0 || samples.length % 16)
        return false;
    const uint32_t t = le32(header.data) & 0xFFFFFF;
    // The low 24 bits of the first word give the offset of the "pBAV" block, and the second word
    // must equal the sample length. The offset has to leave 8 bytes before the entry table and 32
    // after it: with a 40-byte header only t = 8 passes.
    if (t % 4 || t < 8 || t > header.length - 32 || le32(header.data + 4) != samples.length ||
        std::memcmp(header.data + t, "pBAV", 4) != 0 || !b.guest_header || b.bank_number != expected_number)
        return false;
    b.header = header;
    b.samples = samples;
    b.table_size = t;
    b.prepared = 1;
    return true;
}

bool bind_sample_banks()
{
    const uint32_t epoch = psx_mod_spu_sample_bank_epoch();
    if (epoch == 0)
        return false;
    if (epoch == bound_epoch)
        return true;
    // Binding is all or nothing across both heroes, so loading one hero fails until the other
    // hero's banks are prepared too.
    for (const VelkAudioBank& b : banks)
        if (!b.prepared)
            return false;
    for (const VelkAudioBank& b : banks)
        if (!psx_mod_spu_sample_bank(b.bank_number, b.samples.data, b.samples.length))
            return false;
    // Recorded only after all four banks are bound, so a failure part way makes the next call bind
    // the whole set again.
    bound_epoch = epoch;
    return true;
}

// The header entry into the bank's guest area, each sound entry naming the private bank.
void copy_header(const VelkAudioBank& b)
{
    velk_coop_project(b.guest_header, b.header.data, b.header.length);
    // Entries are 4 bytes each and start after the 8 leading bytes. The top two bits of an entry's
    // first byte are kept and the low six become the bank number: 0xC3 in bank 13 becomes 0xCD.
    for (uint32_t j = 8; j < b.table_size; j += 4)
        psx_mod_write_byte(b.guest_header + j, (b.header.data[j] & 0xC0) | b.bank_number);
}

bool open_bank(CPUState* cpu, const VelkAudioBank& b)
{
    const uint32_t flag = k_open_flags + b.bank_number;
    if (psx_mod_read_byte(flag) == 1)
        return true;
    copy_header(b);
    // The open routine gets a zero in a2, which is set directly in the register, and the caller's
    // value is put back straight after the call.
    const uint32_t a2 = cpu->gpr[6];
    cpu->gpr[6] = 0;
    // The driver is given the address of the "pBAV" block, not the start of the header entry.
    // Success is the requested bank number coming back; on anything else the open flag stays unset
    // and the next sound tries again.
    const uint32_t result = velk_coop_call(cpu, k_bank_open, b.guest_header + b.table_size, b.bank_number);
    cpu->gpr[6] = a2;
    if (result != b.bank_number)
        return false;
    psx_mod_write_byte(flag, 1);
    velk_coop_call(cpu, k_bank_opened, cpu->gpr[4], cpu->gpr[5]);
    std::fprintf(stderr, "velk.coop: private-audio bank=%u header=%08X ready=1\n", b.bank_number, b.guest_header);
    return true;
}

bool in_local_view() { return psx_mod_local_view_scope() != 0; }

// The prepared bank a partner channel (1: bank A, 3: bank B) uses, or null.
VelkAudioBank* channel_bank(uint32_t channel)
{
    // While the partner is projected this byte names the partner's hero. The range check guards
    // the index into banks.
    const uint32_t hero = psx_mod_read_byte(k_character_byte);
    if (hero > 1 || (channel != 1 && channel != 3))
        return nullptr;
    VelkAudioBank& b = banks[2 * hero + (channel == 3 ? 1 : 0)];
    return b.prepared ? &b : nullptr;
}

void save(uint32_t address, uint8_t* host, uint32_t n) { velk_coop_capture(address, host, n); }
void put_back(uint32_t address, const uint8_t* host, uint32_t n) { velk_coop_project(address, host, n); }

int character_sound(CPUState* cpu, uint32_t)
{
    const uint32_t a0 = cpu->gpr[4];
    // The mask lets a0 be 1, 3, 0x81 or 0x83; dropping bit 7 then gives channel 1 or 3. Returning
    // 0 leaves the sound to the game's own routine.
    if (sound_call || !velk_coop_ready() || !velk_coop_projected() || in_local_view() ||
        psx_mod_read_byte(VELK_MODE_BYTE) != 6 || (a0 & ~0x82u) != 1)
        return 0;
    const uint32_t c = a0 & 0x7F;
    VelkAudioBank* b = channel_bank(c);
    if (!b)
        return 0;
    sound_call = 1;
    if (!open_bank(cpu, *b)) {
        sound_call = 0;
        psx_mod_counter_add("velk.coop.audio-bank-open-failed", 1);
        return velk_coop_finish(cpu, 0xFFFFFFFFu);
    }
    const uint32_t header_pointer = psx_mod_read_word(k_header_pointers + 4 * c);
    const uint32_t table_pointer = psx_mod_read_word(k_table_pointers + 4 * c);
    // Both driver pointers of this channel are redirected for the length of the call: one to the
    // "pBAV" block, the other to the entry table just past the 8 leading bytes.
    psx_mod_write_word(k_header_pointers + 4 * c, b->guest_header + b->table_size);
    psx_mod_write_word(k_table_pointers + 4 * c, b->guest_header + 8);
    uint8_t game_use[k_voice_use_bytes], private_use[k_voice_use_bytes];
    // The guest table is set aside before the private one replaces it, so the driver picks voices
    // from the partner's own record of use and the first player's record survives.
    save(k_voice_use, game_use, k_voice_use_bytes);
    save(audio_state, private_use, k_voice_use_bytes);
    put_back(k_voice_use, private_use, k_voice_use_bytes);
    const uint32_t result = velk_coop_call(cpu, k_character_sound, a0, cpu->gpr[5]);
    // What the driver wrote has to be read back into audio_state before the game's table is
    // restored over it, or the partner's voice use would be lost after each sound.
    save(k_voice_use, private_use, k_voice_use_bytes);
    put_back(audio_state, private_use, k_voice_use_bytes);
    put_back(k_voice_use, game_use, k_voice_use_bytes);
    psx_mod_write_word(k_header_pointers + 4 * c, header_pointer);
    psx_mod_write_word(k_table_pointers + 4 * c, table_pointer);
    sound_call = 0;
    return velk_coop_finish(cpu, result);
}

int voice_key_on(CPUState* cpu, uint32_t)
{
    if (voice_call || !velk_coop_ready() || in_local_view())
        return 0;
    const uint32_t v = cpu->gpr[4], a1 = cpu->gpr[5];
    // b is the private bank number, or 0 for the game's own banks. The range test comes first
    // because it guards the index into banks.
    const uint32_t b = a1 >= 12 && a1 <= 15 && banks[a1 - 12].prepared ? a1 : 0;
    if (b && v < k_voices) {
        uint8_t shadow[16], state[52], byte, block_a[k_driver_block_a_bytes], block_b[k_driver_block_b_bytes];
        // The driver's routine is run for real to get its register values, so everything it may
        // change for this voice is saved first.
        save(k_voice_shadow + 16 * v, shadow, 16);
        save(k_voice_state + 52 * v, state, 52);
        byte = uint8_t(psx_mod_read_byte(k_voice_byte + v));
        save(k_driver_block_a, block_a, k_driver_block_a_bytes);
        save(k_driver_block_b, block_b, k_driver_block_b_bytes);
        voice_call = 1;
        int charged = 0;
        uint32_t result = psx_mod_call_guest_uncharged(cpu, k_voice_key_on, cpu->gpr[31], v, a1, cpu->gpr[6],
                                                       cpu->gpr[7], 0, &charged);
        if (result != 0xFFFFFFFFu) {
            uint16_t regs[8];
            constexpr uint32_t offsets[8] = {0, 2, 4, 6, 8, 10, 12, 6};
            // The shadow must be read before put_back below restores it. The last of the eight
            // values repeats the half at offset 6, so the half at offset 14 is never passed on.
            for (uint32_t k = 0; k < 8; k++)
                regs[k] = uint16_t(psx_mod_read_half(k_voice_shadow + 16 * v + offsets[k]));
            // mode runs from 0 to 3: bit 2 of the first byte counts 2, and a half equal to 255
            // counts 1. A byte of 4 with a half of 255 gives 3.
            const uint32_t mode =
                (psx_mod_read_byte(k_reverb_byte) >> 2 & 1) * 2 + (psx_mod_read_half(k_noise_half) == 255 ? 1 : 0);
            if (!psx_mod_spu_private_voice_play(v, b, regs, mode)) {
                psx_mod_counter_add("velk.coop.private-voice-failed", 1);
                // A private voice that cannot start is reported like a key-on the driver refused.
                // The saved state below is restored in either case.
                result = 0xFFFFFFFFu;
            }
        }
        put_back(k_voice_shadow + 16 * v, shadow, 16);
        put_back(k_voice_state + 52 * v, state, 52);
        psx_mod_write_byte(k_voice_byte + v, byte);
        put_back(k_driver_block_a, block_a, k_driver_block_a_bytes);
        put_back(k_driver_block_b, block_b, k_driver_block_b_bytes);
        voice_call = 0;
        return velk_coop_finish(cpu, result);
    }
    // For the game's own banks b is 0, which releases the voice from any private bank before the
    // game's key-on uses it.
    psx_mod_spu_bind_voice_bank(v, b);
    voice_call = 1;
    const uint32_t result = velk_coop_call(cpu, k_voice_key_on, v, a1);
    if (result == 0xFFFFFFFFu)
        psx_mod_spu_bind_voice_bank(v, 0);
    voice_call = 0;
    return velk_coop_finish(cpu, result);
}

int character_stop(CPUState* cpu, uint32_t)
{
    if (stop_call || !velk_coop_ready() || in_local_view())
        return 0;
    const uint32_t channel = cpu->gpr[4] & 0xFF;
    if (channel == 0xFF) {
        // With the value 2 private_stop declines, so the driver's stops reach the guest's voices
        // as usual; the private voices are then silenced separately below.
        stop_call = 2;
        const uint32_t result = velk_coop_call(cpu, k_character_stop, cpu->gpr[4], cpu->gpr[5]);
        for (uint32_t v = 0; v < k_voices; v++)
            psx_mod_spu_private_voice_volume(v, 0, 0);
        psx_mod_spu_private_voice_stop(k_all_voices);
        stop_call = 0;
        return velk_coop_finish(cpu, result);
    }
    VelkAudioBank* b = velk_coop_projected() ? channel_bank(channel) : nullptr;
    if (!b)
        return 0;
    const uint32_t table_pointer = psx_mod_read_word(k_table_pointers + 4 * channel);
    // The stop routine must see the partner's entry table to find which sounds belong to this
    // channel.
    psx_mod_write_word(k_table_pointers + 4 * channel, b->guest_header + 8);
    // With the value 1 private_stop takes over the driver's voice stop and volume calls until this
    // call returns.
    stop_call = 1;
    const uint32_t result = velk_coop_call(cpu, k_character_stop, cpu->gpr[4], cpu->gpr[5]);
    stop_call = 0;
    psx_mod_write_word(k_table_pointers + 4 * channel, table_pointer);
    return velk_coop_finish(cpu, result);
}

int private_stop(CPUState* cpu, uint32_t address)
{
    const uint32_t v = cpu->gpr[4];
    if (stop_call != 1 || v >= k_voices)
        return 0;
    if (address == k_voice_stop)
        psx_mod_spu_private_voice_stop(1u << v);
    else
        psx_mod_spu_private_voice_volume(v, uint16_t(cpu->gpr[5] * 129), uint16_t(cpu->gpr[6] * 129));
    return velk_coop_finish(cpu, 0);
}

int voice_status(CPUState* cpu, uint32_t)
{
    if (sound_call != 1 || !velk_coop_projected())
        return 0;
    // a0 is a mask of voices, and the answer is 1 when any of them is playing privately: a0 = 5
    // with voice 2 active gives 1. The driver thus judges voices by the partner's, not the
    // guest's, during a partner sound.
    return velk_coop_finish(cpu, (cpu->gpr[4] & psx_mod_spu_private_voice_active()) ? 1 : 0);
}

} // namespace

void velk_coop_audio_reset(void)
{
    // This clears the guest areas and bank numbers too, so prepare_bank refuses every archive
    // until activation has run again.
    std::memset(banks, 0, sizeof banks);
    audio_state = bound_epoch = 0;
    sound_call = voice_call = stop_call = 0;
}

int velk_coop_audio_activate(void)
{
    velk_coop_audio_reset();
    for (uint32_t i = 0; i < 4; i++)
        banks[i].bank_number = 12 + i;
    // The snapshot compares these guest addresses, so a change in the order or size of the
    // allocations makes older snapshots fail to match.
    for (VelkAudioBank& b : banks) {
        b.guest_header = psx_mod_alloc_guest_memory(k_header_bytes, 16);
        if (!b.guest_header)
            return 0;
    }
    audio_state = psx_mod_alloc_guest_memory(32, 16);
    if (!audio_state)
        return 0;
    const uint8_t zero[32] = {};
    velk_coop_project(audio_state, zero, sizeof zero);
    return 1;
}

int velk_coop_audio_prepare(uint32_t hero, const uint8_t* archive, uint32_t size, int load)
{
    if (hero > 1)
        return 0;
    for (uint32_t which = 0; which < 2; which++) {
        VelkAudioBank& b = banks[2 * hero + which];
        // A bank that is already prepared is skipped, so a repeated call is cheap and keeps the
        // entries found first.
        if (!b.prepared && !prepare_bank(b, 12 + 2 * hero + which, which, archive, size))
            return 0;
    }
    if (load) {
        if (!bind_sample_banks())
            return 0;
        for (uint32_t which = 0; which < 2; which++) {
            VelkAudioBank& b = banks[2 * hero + which];
            if (!b.header_copied) {
                copy_header(b);
                b.header_copied = 1;
            }
        }
    }
    // Catches an activation that got its four header areas but failed on the voice-use table.
    return audio_state != 0;
}

int velk_coop_audio_load(uint32_t hero, const uint8_t* archive, uint32_t size)
{
    return velk_coop_audio_prepare(hero, archive, size, 1);
}

int velk_coop_audio_snapshot(VelkSnapshotWalk* walk)
{
    velk_walk_expect(walk, audio_state);
    for (VelkAudioBank& b : banks) {
        // A snapshot needs both heroes' banks prepared beforehand. Addresses, numbers and table
        // sizes are compared, and header_copied is the one field here that is carried as state.
        velk_walk_require(walk, b.prepared && b.guest_header);
        velk_walk_expect(walk, b.guest_header);
        velk_walk_expect(walk, b.bank_number);
        velk_walk_expect(walk, b.table_size);
        velk_walk_state(walk, &b.header_copied, 1, 1);
    }
    return int(walk->ok);
}

int velk_coop_audio_snapshot_ready(void)
{
    // Inside a filter the driver's pointers and tables are temporarily swapped, so a snapshot
    // taken then would hold the partner's values as the game's.
    if (sound_call || voice_call || stop_call)
        return 0;
    return bind_sample_banks() ? 1 : 0;
}

extern "C" int velk_register_coop_audio(void)
{
    const char* id = "velk.coop";
    // The results are joined with &=, so a failed registration does not keep the later ones from
    // being tried.
    int ok = psx_mod_register_function_filter_plugin(id, k_character_sound, character_sound);
    ok &= psx_mod_register_function_filter_plugin(id, k_voice_key_on, voice_key_on);
    ok &= psx_mod_register_function_filter_plugin(id, k_character_stop, character_stop);
    ok &= psx_mod_register_function_filter_plugin(id, k_voice_status, voice_status);
    ok &= psx_mod_register_function_filter_plugin(id, k_voice_stop, private_stop);
    ok &= psx_mod_register_function_filter_plugin(id, k_voice_volume, private_stop);
    return ok;
}
