/* A stand-in game for the co-op plugin's tests: routines at the game's addresses (its
 * linker script coop_game.ld places them) that log each call with what the co-op layer
 * exchanges, and a main that runs a script the test writes into RAM before the run:
 * {op, address, argument} triples, ending with op 0. Ops: 1 call address with a0 = argument;
 * 2 write the code word argument at address and count the vblanks until it changes back;
 * 3 call address with a0 = the record at 0x80150000 and a1 = argument; 4 call address with
 * a0 = the argument's low half and a1 its high half. Each op's argument word is replaced by
 * its result. */
#include "lib/guest.h"

#define LOG ((volatile u32*)0x80180000)     /* count, then 16 words a call */
#define DUMP ((volatile u8*)0x801A0000)     /* the exchanged state seen during the partner's input */
#define SCRIPT ((volatile u32*)0x801C0000)
#define RAM8(a) (*(volatile u8*)(a))
#define RAM16(a) (*(volatile u16*)(a))
#define RAM32(a) (*(volatile u32*)(a))

__attribute__((noinline)) static void note(u32 id, u32 a0, u32 a1)
{
    volatile u32* e = LOG + 1 + 16 * LOG[0];
    LOG[0] = LOG[0] + 1;
    e[0] = id;
    e[1] = a0;
    e[2] = a1;
    e[3] = RAM16(0x80166C08) | ((u32)RAM16(0x80166C0A) << 16);
    e[4] = RAM16(0x80166C0C);
    e[5] = RAM32(0x801418C8);
    e[6] = RAM8(0x801721F7);
    e[7] = RAM32(0x1F800014);
    e[8] = RAM8(a0 + 22);
    e[9] = RAM32(0x801419B8);
    e[10] = RAM32(0x1F800100);
    e[11] = RAM8(0x801419F7);
    e[12] = RAM32(0x801419CC);
    e[13] = RAM8(0x80141A01);
    e[14] = RAM32(0x801418D0);
    /* a0's record as the call sees it: x half (+10), low byte of y (+14), top byte of half +66. */
    e[15] = RAM8(a0 + 10) | (u32)RAM8(a0 + 11) << 8 | (u32)RAM8(a0 + 14) << 16 | (u32)RAM8(a0 + 67) << 24;
}

static void copy(volatile u8* to, u32 from, u32 n)
{
    for (u32 i = 0; i < n; i++)
        to[i] = RAM8(from + i);
}

#define AT(addr) __attribute__((section(".text.at_" #addr), noinline))

/* The pad-read routine: each call is one game frame that folds the call's argument and the
 * halfword at 0x80166C0A into the state the diagnostics sample, then leaves a new halfword at
 * 0x80166C08; its result tells the calls apart. */
AT(80012328) u32 game_pad_read(u32 a0, u32 a1)
{
    const u32 frame = RAM32(0x80141BD8) + 1;
    RAM32(0x80141BD8) = frame;
    RAM8(0x801721C0 + frame % 97) ^= (u8)(frame * 13 + RAM16(0x80166C0A));
    RAM8(0x801418C8 + frame % 228) += (u8)a0;
    RAM16(0x80166C08) = (u16)(frame * 3);
    return frame * 5 + a1;
}
AT(8001ff50) u32 game_fixture(u32 a0, u32 a1) { note(0x8001FF50, a0, a1); return 0; }
AT(80021340) u32 game_player_update(u32 a0, u32 a1) { note(0x80021340, a0, a1); return 0; }
AT(80021c14) u32 game_bounds(u32 a0, u32 a1) { note(0x80021C14, a0, a1); return 0; }
AT(80021cc8) u32 game_last(u32 a0, u32 a1) { note(0x80021CC8, a0, a1); return 0; }
AT(80021d84) u32 game_after(u32 a0, u32 a1) { note(0x80021D84, a0, a1); return 0; }
/* The player drawing: one 16-byte packet per record drawn, so the arena use shows. */
AT(800241e8) u32 game_draw(u32 a0, u32 a1)
{
    note(0x800241E8, a0, a1);
    RAM32(0x1F800100) = RAM32(0x1F800100) + 16;
    return 0x77;
}
/* The actor drawing: the bytes of the template at 0x80150400 (as many as the word at
 * 0x80150300 says) emitted at the packet pointer; and the first hero's armour parts. */
AT(80024334) u32 game_actor_draw(u32 a0, u32 a1)
{
    note(0x80024334, a0, a1);
    u32 n = RAM32(0x80150300);
    u32 to = RAM32(0x1F800100);
    for (u32 i = 0; i < n; i += 4)
        RAM32(to + i) = RAM32(0x80150400 + i);
    RAM32(0x1F800100) = to + n;
    return 0;
}
/* The HUD routines: each call logs and emits the packet group of its slot k (at 0x80152000 +
 * 0x200 k: word 0 the sprite count, word 1 the quad count, the 16-byte sprites from +8, their
 * 8-byte tile records from +0x88, the 24-byte flat quads from +0xC8) through the scratchpad
 * pointers 0x1F800108, 0x1F80010C and 0x1F800110, which move past what it wrote. Slot 4 is
 * the game's own HUD routine, whose result is 0xE70. */
static void hud_emit(u32 k)
{
    const u32 group = 0x80152000 + 0x200 * k;
    const u32 sprites = RAM32(group), quads = RAM32(group + 4);
    for (u32 i = 0; i < 4 * sprites; i++) {
        RAM32(RAM32(0x1F800108) + 4 * i) = RAM32(group + 8 + 4 * i);
        if (i < 2 * sprites)
            RAM32(RAM32(0x1F80010C) + 4 * i) = RAM32(group + 0x88 + 4 * i);
    }
    for (u32 i = 0; i < 6 * quads; i++)
        RAM32(RAM32(0x1F800110) + 4 * i) = RAM32(group + 0xC8 + 4 * i);
    RAM32(0x1F800108) += 16 * sprites;
    RAM32(0x1F80010C) += 8 * sprites;
    RAM32(0x1F800110) += 24 * quads;
}
AT(80024e70) u32 game_hud(u32 a0, u32 a1) { note(0x80024E70, a0, a1); hud_emit(4); return 0xE70; }
AT(80024f5c) u32 game_hud_first_hero(u32 a0, u32 a1) { note(0x80024F5C, a0, a1); hud_emit(3); return 0; }
AT(8002509c) u32 game_hud_second_hero(u32 a0, u32 a1) { note(0x8002509C, a0, a1); hud_emit(2); return 0; }
AT(80025188) u32 game_hud_number(u32 a0, u32 a1) { note(0x80025188, a0, a1); hud_emit(1); return 0; }
AT(800253f0) u32 game_hud_status(u32 a0, u32 a1) { note(0x800253F0, a0, a1); hud_emit(0); return 0; }
AT(800257bc) u32 game_armour_parts(u32 a0, u32 a1) { note(0x800257BC, a0, a1); return 0; }
/* The character selection. */
AT(800297d8) u32 game_select(u32 a0, u32 a1) { note(0x800297D8, a0, a1); return 0x5E1; }
/* The camera limits. */
AT(80027be4) u32 game_camera_limits(u32 a0, u32 a1) { note(0x80027BE4, a0, a1); return 0; }
/* The terrain routine: with the byte at 0x80151000 set, the record's +0x70 becomes the byte of
 * the table at 0x80151040 for its x (8-pixel columns, 64 of them). */
AT(8002c614) u32 game_contacts(u32 a0, u32 a1)
{
    note(0x8002C614, a0, a1);
    if (RAM8(0x80151000))
        RAM8(a0 + 0x70) = RAM8(0x80151040 + ((RAM32(a0 + 8) >> 19) & 63));
    return 0;
}
/* The outgoing and arrival animation steps: the state (+4) and the sub-state (+5) they leave
 * are the bytes at 0x80151001 and 0x80151002 when those are set; the arrival's also moves a
 * camera layer's byte 68, as the game's does. */
AT(80031540) u32 game_outgoing_step(u32 a0, u32 a1)
{
    note(0x80031540, a0, a1);
    if (RAM8(0x80151001))
        RAM8(a0 + 4) = RAM8(0x80151001);
    return 0;
}
AT(80031410) u32 game_arrival_step(u32 a0, u32 a1)
{
    note(0x80031410, a0, a1);
    RAM8(0x80141A48) ^= 0xFF;
    if (RAM8(0x80151002))
        RAM8(a0 + 5) = RAM8(0x80151002);
    return 0;
}
AT(80035048) u32 game_animation(u32 a0, u32 a1) { note(0x80035048, a0, a1); return 0; }
AT(800343a4) u32 game_recover_state(u32 a0, u32 a1) { note(0x800343A4, a0, a1); return 0; }
/* The player's control routine; with the byte at 0x80151004 set it moves the camera's third
 * layer (its byte 68), as a control step may. */
AT(800311ec) u32 game_prepare(u32 a0, u32 a1)
{
    note(0x800311EC, a0, a1);
    if (RAM8(0x80151004))
        RAM8(0x80141A9C) ^= 0xFF;
    return 0;
}
/* The camera update and its two target routines: a target answers the coordinate word it
 * follows (y for 0x80027A5C, x for 0x80027AAC). */
/* With the byte at 0x80151005 set the update moves the camera to the player's x, and the two
 * routines run after it mark the camera's byte 76 and half 66 (split cameras). */
AT(80027850) u32 game_camera_update(u32 a0, u32 a1)
{
    note(0x80027850, a0, a1);
    if (RAM8(0x80151005))
        RAM32(0x801419B8) = RAM32(0x801418D0);
    return 0xCA;
}
AT(80027d40) u32 game_camera_follow_a(u32 a0, u32 a1)
{
    note(0x80027D40, a0, a1);
    if (RAM8(0x80151005))
        RAM8(0x801419B0 + 76) += 1;
    return 0;
}
AT(800281e8) u32 game_camera_follow_b(u32 a0, u32 a1)
{
    note(0x800281E8, a0, a1);
    if (RAM8(0x80151005))
        RAM16(0x801419B0 + 66) += 3;
    return 0;
}
AT(80027a5c) u32 game_camera_target_y(u32 a0, u32 a1) { note(0x80027A5C, a0, a1); return RAM32(0x801418D4); }
AT(80027aac) u32 game_camera_target_x(u32 a0, u32 a1) { note(0x80027AAC, a0, a1); return RAM32(0x801418D0); }
/* The door routines: the door query answers the byte at 0x80151003 (bit 7 added while the
 * player record shows a ride and the answer is not 0), the portal query 1, the walk-through step and a boss entrance
 * their own marks; the door's close, the player's settle, its walk to the door and the script
 * command only log. */
AT(800c1e7c) u32 game_door_query(u32 a0, u32 a1)
{
    note(0x800C1E7C, a0, a1);
    const u32 answer = RAM8(0x80151003);
    return answer && RAM8(0x8014198D) ? answer | 0x80 : answer;
}
AT(800c7970) u32 game_portal_query(u32 a0, u32 a1) { note(0x800C7970, a0, a1); return 1; }
AT(800c1d90) u32 game_door_step(u32 a0, u32 a1) { note(0x800C1D90, a0, a1); return 0x71; }
AT(80052218) u32 game_boss_entrance(u32 a0, u32 a1) { note(0x80052218, a0, a1); return 0x66; }
AT(80015d60) u32 game_door_close(u32 a0, u32 a1) { note(0x80015D60, a0, a1); return 0; }
AT(80015dc8) u32 game_settle(u32 a0, u32 a1) { note(0x80015DC8, a0, a1); return 0; }
AT(800338cc) u32 game_door_walk(u32 a0, u32 a1) { note(0x800338CC, a0, a1); return 0; }
AT(80036ae4) u32 game_script_command(u32 a0, u32 a1) { note(0x80036AE4, a0, a1); return 0; }
/* The two heroes' default ground records (extents +0 signed and +2). */
__attribute__((section(".rodata.at_800f8bc4"), used)) const u8 game_default_grounds[8] = {10, 0, 4, 0, 20, 0, 2, 0};
/* The wait before an image upload. */
AT(800ea20c) u32 game_upload_sync(u32 a0, u32 a1) { note(0x800EA20C, a0, a1); return 0; }
/* The game's image upload (a0 the rectangle, a1 the pixels). */
AT(800ea4d0) u32 game_upload(u32 a0, u32 a1) { note(0x800EA4D0, a0, a1); return 0; }
/* The player set-up routines enrolment runs. The placement changes every register it may
 * (coop_scramble), so a caller that does not put them back shows; the ground snap puts the
 * word at 0x80150200 into the player's ground word. */
u32 coop_scramble(void);
AT(800350a4) u32 game_place(u32 a0, u32 a1)
{
    note(0x800350A4, a0, a1);
    return coop_scramble();
}
AT(80033974) u32 game_ride_attach(u32 a0, u32 a1) { note(0x80033974, a0, a1); return 0; }
AT(80035848) u32 game_arrival_state(u32 a0, u32 a1) { note(0x80035848, a0, a1); return 0; }
AT(800358a4) u32 game_direct_spawn(u32 a0, u32 a1) { note(0x800358A4, a0, a1); return 0; }
AT(80035a24) u32 game_ride_setup(u32 a0, u32 a1) { note(0x80035A24, a0, a1); return 0; }
AT(80035ea4) u32 game_ground_snap(u32 a0, u32 a1)
{
    note(0x80035EA4, a0, a1);
    RAM32(a0 + 0x68) = RAM32(0x80150200);
    return 0;
}
AT(80037104) u32 game_first_hero_a(u32 a0, u32 a1) { note(0x80037104, a0, a1); return 0; }
AT(800371e4) u32 game_first_hero_b(u32 a0, u32 a1) { note(0x800371E4, a0, a1); return 0; }
/* The player reset: the game ends the player's frame with it now and then. */
AT(80035240) u32 game_reset(u32 a0, u32 a1) { note(0x80035240, a0, a1); return 0; }
AT(80035ef0) u32 game_input(u32 a0, u32 a1)
{
    static const u32 ranges[6][2] = {{0x801418C8, 228}, {0x801406F8, 2496}, {0x80141AB0, 288},
                                     {0x8013E470, 160}, {0x80175D58, 228}, {0x80173A30, 176}};
    volatile u8* d = DUMP;
    note(0x80035EF0, a0, a1);
    for (int i = 0; i < 6; i++) {
        copy(d, ranges[i][0], ranges[i][1]);
        d += ranges[i][1];
    }
    for (u32 w = 0x1F800014; w <= 0x1F800048; w += 4)
        copy(d + (w - 0x1F800014), w, 4);
    d += 0x38;
    d[0] = RAM8(0x801721F7);
    d[1] = RAM8(0x80166BB0);
    /* The partner's frame changes byte 5 of every range, so the way back shows. */
    for (int i = 0; i < 6; i++)
        RAM8(ranges[i][0] + 5) ^= 0xFF;
    /* The partner's frame may reset its player (script argument 0x5E7). */
    if (SCRIPT[0x3FF] == 0x5E7)
        game_reset(0x801418C8, 0);
    return 0;
}

/* The damage routine: health byte of the record at a0 less the hit in a1 (the words at
 * 0x8002DEF8 and 0x8002DF00 are the ones the multiplier patches). */
__asm__(".section .text.at_8002def8, \"ax\"\n"
        ".set noreorder\n"
        ".globl game_damage\n"
        "game_damage:\n"
        "  lb $3, 92($4)\n"   /* 0x8002DEF8 */
        "  move $2, $5\n"     /* 0x8002DEFC */
        "  andi $2, $2, 0x3f\n" /* 0x8002DF00 */
        "  subu $3, $3, $2\n" /* 0x8002DF04 */
        "  sb $3, 92($4)\n"
        "  jr $31\n"
        "  andi $2, $3, 0xff\n"
        ".set reorder\n"
        ".text\n");
u32 game_damage(u32 record, u32 hit);

/* Every general register but sp and ra (a function keeps those), hi/lo and the GTE registers changed; returns 0x600D in v0
 * (the caller puts the rest back). */
__asm__(".text\n"
        ".set noreorder\n"
        ".set noat\n"
        ".globl coop_scramble\n"
        "coop_scramble:\n"
        "  li $8, 0x5A5A0000\n"
        "  mthi $8\n"
        "  mtlo $8\n"
        ".irp r,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,16,17,18,19,20,21,22,23,24,25,26,27,30\n"
        "  mtc2 $8, $\\r\n"
        "  addiu $8, $8, 3\n"
        "  nop\n"
        ".endr\n"
        ".irp r,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30\n"
        "  ctc2 $8, $\\r\n"
        "  addiu $8, $8, 5\n"
        "  nop\n"
        ".endr\n"
        ".irp r,1,3,4,5,6,7,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,27,28,30\n"
        "  addiu $\\r, $8, \\r\n"
        ".endr\n"
        "  li $2, 0x600D\n"
        "  li $26, 0x1234\n"
        "  li $8, 0x8888\n"
        "  jr $31\n"
        "  nop\n"
        ".set at\n"
        ".set reorder\n");

/* The sound driver. A request on channel a0 takes sound entry a1 of the channel's table
 * (0x80141F50 + 4 c) and the first free voice of the use table (0x80139234), leaves the
 * entry's pitch (from its second byte) and the sound at 0x80150220, asks the voice status of
 * every voice, and keys the voice on with the bank the entry's low 6 bits name; the key-on
 * writes the voice's register shadow and state. The request's result: the voice, the
 * bank << 8, bit 16 when the channel's header pointer shows the VAB magic, bit 17 when the
 * status answered busy; or the key-on's -1 (which it answers while 0x80150210 is set). */
AT(800dbf34) u32 game_voice_status(u32 a0, u32 a1) { note(0x800DBF34, a0, a1); return 0; }
AT(800dfcfc) u32 game_voice_key_on(u32 a0, u32 a1)
{
    note(0x800DFCFC, a0, a1);
    const u32 shadow = 0x80166D90 + 16 * a0;
    RAM16(shadow + 0) = 0x3FFF;
    RAM16(shadow + 2) = 0x2000;
    RAM16(shadow + 4) = RAM16(0x80150220);
    RAM16(shadow + 6) = 0;
    RAM16(shadow + 8) = 0x000F;
    RAM16(shadow + 10) = 0;
    RAM16(shadow + 12) = 0;
    RAM16(shadow + 14) = 0x7777;
    RAM8(0x8013DCA8 + 52 * a0) = RAM8(0x80150222);
    RAM8(0x8013DCA8 + 52 * a0 + 51) ^= 0x5A;
    RAM8(0x8013E1D0 + a0) = (u8)a1;
    RAM32(0x80175EF0 + 68) += 1;
    RAM32(0x8013BC08 + 8) |= 1u << a0;
    return RAM32(0x80150210) ? 0xFFFFFFFFu : a0;
}
AT(8001540c) u32 game_sound(u32 a0, u32 a1)
{
    const u32 c = a0 & 0x7F;
    note(0x8001540C, a0, a1);
    const u32 entry = RAM32(0x80141F50 + 4 * c) + 4 * a1;
    const u32 bank = RAM8(entry) & 0x3F;
    const u32 magic = RAM32(RAM32(0x80141EE8 + 4 * c)) == 0x56414270u; /* "pBAV" */
    u32 v = 0;
    while (v < 23 && RAM8(0x80139234 + v))
        v++;
    RAM8(0x80139234 + v) = 1;
    RAM16(0x80150220) = 0x0400 + ((u32)RAM8(entry + 1) << 4);
    RAM8(0x80150222) = (u8)a1;
    const u32 busy = game_voice_status(0xFFFFFF, 0) != 0;
    const u32 r = game_voice_key_on(v, bank);
    return r == 0xFFFFFFFFu ? r : v | bank << 8 | magic << 16 | busy << 17;
}
/* A stop on the channel in a0's low byte silences the voice in its next byte. */
AT(800e0090) u32 game_voice_stop(u32 a0, u32 a1) { note(0x800E0090, a0, a1); return 0; }
AT(800e0e7c) u32 game_voice_volume(u32 a0, u32 a1, u32 a2) { note(0x800E0E7C, a0, a1 | a2 << 16); return 0; }
AT(80015930) u32 game_stop(u32 a0, u32 a1)
{
    note(0x80015930, a0, a1);
    const u32 v = a0 >> 8 & 0xFF;
    game_voice_volume(v, 10, 20);
    game_voice_stop(v, 0);
    return 0x570;
}
/* The driver's bank open: the bank number when a0 shows the VAB magic and a2 is 0 (and the
 * word at 0x8015020C is 0), else -1; then the routine run after it. */
AT(800e4398) u32 game_bank_open(u32 a0, u32 a1, u32 a2)
{
    note(0x800E4398, a0, a1 | a2 << 16);
    return RAM32(a0) == 0x56414270u && a2 == 0 && !RAM32(0x8015020C) ? a1 : 0xFFFFFFFFu;
}
AT(800e1a60) u32 game_bank_opened(u32 a0, u32 a1) { note(0x800E1A60, a0, a1); return 0; }

static u32 count_vblanks_until_restored(u32 address, u32 word)
{
    u32 vblanks = 0;
    RAM32(address) = word;
    RAM32(0x1F801070) = ~1u; /* acknowledge a pending vblank */
    for (u32 spin = 0; spin < 4000000 && RAM32(address) == word; spin++) {
        if (RAM32(0x1F801070) & 1) {
            RAM32(0x1F801070) = ~1u;
            vblanks++;
        }
    }
    return RAM32(address) != word ? vblanks : 0xFFFFFFFFu;
}

int main(void)
{
    typedef u32 (*Fn)(u32, u32);
    for (volatile u32* op = SCRIPT; op[0]; op += 3) {
        if (op[0] == 1)
            op[2] = ((Fn)op[1])(op[2], 0);
        else if (op[0] == 2)
            op[2] = count_vblanks_until_restored(op[1], op[2]);
        else if (op[0] == 3)
            op[2] = ((Fn)op[1])(0x80150000, op[2]);
        else if (op[0] == 4)
            op[2] = ((Fn)op[1])(op[2] & 0xFFFF, op[2] >> 16);
    }
    guest_puts("coop done\n");
    return 0;
}
