/* A stand-in game for the co-op scene tests: the game's script runner, script commands,
 * dialogue, victory pose and paired-door camera branches at their own addresses
 * (coop_scene_game.ld places them), each logging its call with what the co-op layer exchanges,
 * and a main that runs the test's script: {op, address, a0, a1} quadruples ending with op 0;
 * op 1 calls address with a0 and a1 and replaces a1 by the result.
 *
 * The log (12 words a call): id, a0, a1, the seat marker (player record byte +0xE0) | campaign
 * byte << 8 | sub-mode byte << 16 | record health << 24, held | previous << 16 pad words,
 * newly pressed word, the byte 0x801721DC, the scratchpad palette word, the pause menu record's
 * page | step << 8 | selection << 16 | the byte 0x8013B818 << 24, and the record's state byte.
 *
 * Scripted answers (ANSWER): +0 nonzero: the script runner issues a command begin with a0 = +4
 * and a1 = +8 through the scene caller at 0x80050000, then an end when +0x0C is set; by seat
 * marker m: +0x10 + m the door query's answer, +0x14 + m the portal query's, +0x18 + m nonzero:
 * the pickup collection takes the pickup (state 2) and moves the progress bytes; +0x1C the state
 * a pickup update leaves (0: unchanged); +0x20 nonzero: the pause menu commits, sounds, runs the
 * world and draws. */
#include "lib/guest.h"

#define LOG ((volatile u32*)0x80180000) /* count, then 12 words a call */
#define SCRIPT ((volatile u32*)0x801C0000)
#define ANSWER 0x80150000u
#define RAM8(a) (*(volatile u8*)(a))
#define RAM16(a) (*(volatile u16*)(a))
#define RAM32(a) (*(volatile u32*)(a))
#define RECORD 0x801418C8u
#define MENU 0x801754A0u
#define MARKER (RAM8(RECORD + 0xE0) & 1)

__attribute__((noinline)) static void note(u32 id, u32 a0, u32 a1)
{
    volatile u32* e = LOG + 1 + 12 * LOG[0];
    LOG[0] = LOG[0] + 1;
    e[0] = id;
    e[1] = a0;
    e[2] = a1;
    e[3] = RAM8(RECORD + 0xE0) | RAM8(0x80172203) << 8 | RAM8(0x801721C1) << 16 | (u32)RAM8(RECORD + 0x5C) << 24;
    e[4] = RAM16(0x80166C08) | (u32)RAM16(0x80166C0A) << 16;
    e[5] = RAM16(0x80166C0C);
    e[6] = RAM8(0x801721DC);
    e[7] = RAM32(0x1F800028);
    e[8] = RAM8(MENU + 4) | RAM8(MENU + 5) << 8 | RAM8(MENU + 20) << 16 | (u32)RAM8(0x8013B818) << 24;
    e[9] = RAM8(RECORD + 4);
}

#define AT(addr) __attribute__((section(".text.at_" #addr), noinline))

AT(80036ae4) u32 game_command_begin(u32 a0, u32 a1) { note(0x80036AE4, a0, a1); return 0xB1; }
AT(80036b18) u32 game_command_end(u32 a0, u32 a1) { note(0x80036B18, a0, a1); return 0xE1; }
/* A scene's caller inside the game's scene code (its return address lies there). */
AT(80050000) u32 game_scene_caller(u32 a0, u32 a1)
{
    const u32 r = game_command_begin(a0, a1);
    if (RAM32(ANSWER + 0x0C))
        game_command_end(0, 0);
    return r;
}
AT(8002166c) u32 game_script_runner(u32 a0, u32 a1)
{
    note(0x8002166C, a0, a1);
    RAM8(0x80166BB0) |= 4;
    if (RAM32(ANSWER))
        game_scene_caller(RAM32(ANSWER + 4), RAM32(ANSWER + 8));
    return 0x5C;
}
AT(80021d20) u32 game_text_step(u32 a0, u32 a1) { note(0x80021D20, a0, a1); return 0x7E; }
AT(8002217c) u32 game_text_init(u32 a0, u32 a1) { note(0x8002217C, a0, a1); return 0x71; }
AT(80034f7c) u32 game_victory_pose(u32 a0, u32 a1) { note(0x80034F7C, a0, a1); return 0x70; }
AT(80036088) u32 game_pose_a(u32 a0, u32 a1) { note(0x80036088, a0, a1); return 0; }
AT(80038490) u32 game_pose_b(u32 a0, u32 a1) { note(0x80038490, a0, a1); return 0; }
AT(80036534) u32 game_pose_c(u32 a0, u32 a1) { note(0x80036534, a0, a1); return 0; }
AT(80036e98) u32 game_pose_d(u32 a0, u32 a1) { note(0x80036E98, a0, a1); return 0; }

/* Routines that only log, some reached through a jump where the game's routines lie close. */
#define LOGGED(name, id) u32 name(u32 a0, u32 a1) { note(id, a0, a1); return 0; }
#define JUMP(addr, name) __asm__(".section .text.at_" #addr ", \"ax\"\n.set noreorder\n j " #name "\n nop\n.set reorder\n.text\n")
LOGGED(game_world_draw, 0x80023D68)
LOGGED(game_menu_draw, 0x80023D90)
LOGGED(game_sound_a, 0x800129A4)
LOGGED(game_sound_b, 0x800129F0)
JUMP(80023d68, game_world_draw);
JUMP(80023d90, game_menu_draw);
JUMP(800129a4, game_sound_a);
JUMP(800129f0, game_sound_b);
AT(80021158) u32 game_world_update(u32 a0, u32 a1) { note(0x80021158, a0, a1); return 0; }
AT(8002b73c) u32 game_world_step(u32 a0, u32 a1) { note(0x8002B73C, a0, a1); return 0; }
AT(80031064) u32 game_menu_commit(u32 a0, u32 a1) { note(0x80031064, a0, a1); return 0xC0; }
AT(8001c07c) u32 game_save_a(u32 a0, u32 a1) { note(0x8001C07C, a0, a1); return 0x5A; }
AT(8001c3e8) u32 game_save_b(u32 a0, u32 a1) { note(0x8001C3E8, a0, a1); return 0x5B; }
AT(8001fbe0) u32 game_full_stage(u32 a0, u32 a1) { note(0x8001FBE0, a0, a1); return 0; }
AT(8002e420) u32 game_stage_selection(u32 a0, u32 a1) { note(0x8002E420, a0, a1); return 0; }
AT(8001fc20) u32 game_stage_initialization(u32 a0, u32 a1) { note(0x8001FC20, a0, a1); return 0; }
AT(800358a4) u32 game_direct_spawn(u32 a0, u32 a1) { note(0x800358A4, a0, a1); return 0; }
/* The stage's frame: a newly pressed START pauses (sub-mode 2). */
AT(8001ff8c) u32 game_stage_normal(u32 a0, u32 a1)
{
    note(0x8001FF8C, a0, a1);
    if (RAM16(0x80166C0C) & 0x800)
        RAM8(0x801721C1) = 2;
    return 0x4E;
}
/* The pause menu: a closed record (page 0, step 0) opens (step 2); each newly pressed word is
 * gathered into the record's half-word +40; the result names the seat that ran it. */
u32 game_pause_menu(u32 a0, u32 a1)
{
    note(0x8002FCAC, a0, a1);
    if (RAM8(MENU + 4) == 0 && RAM8(MENU + 5) == 0)
        RAM8(MENU + 5) = 2;
    RAM16(MENU + 40) |= RAM16(0x80166C0C);
    if (RAM8(ANSWER + 0x20)) {
        typedef u32 (*Fn)(u32, u32);
        ((Fn)0x80031064)(0, 0);
        ((Fn)0x800129A4)(8, 0);
        ((Fn)0x80021158)(0, 0);
        ((Fn)0x80023D90)(0, 0);
    }
    return 0x90 + RAM8(RECORD + 0xE0);
}
JUMP(8002fcac, game_pause_menu);
/* The menu's set-up: the main page. */
AT(8002fd70) u32 game_menu_setup(u32 a0, u32 a1)
{
    note(0x8002FD70, a0, a1);
    RAM8(MENU + 4) = 1;
    RAM8(MENU + 5) = 1;
    return 0;
}
/* The death sequence moves the stage's bytes and starts the sub-state; the detection marks the
 * player down (state 2); both clear the ride byte 0x801721DC. */
AT(80035a6c) u32 game_death(u32 a0, u32 a1)
{
    note(0x80035A6C, a0, a1);
    for (u32 i = 0x801721D2; i <= 0x801721DA; i++)
        RAM8(i) = 0xEE;
    RAM8(0x801721DC) = 0;
    RAM8(RECORD + 5) = 1;
    return 0xDE;
}
AT(80033bc8) u32 game_death_check(u32 a0, u32 a1)
{
    note(0x80033BC8, a0, a1);
    RAM8(RECORD + 4) = 2;
    RAM8(0x801721DC) = 0;
    return 0xDC;
}

/* Scene actors: the door routine takes the player in the record (+0xC4) when its door query
 * answers; the queries answer what the test scripted for the seat in the record. */
AT(800c1e7c) u32 game_door_query(u32 a0, u32 a1) { note(0x800C1E7C, a0, a1); return RAM8(ANSWER + 0x10 + MARKER); }
AT(800c7970) u32 game_portal_query(u32 a0, u32 a1) { note(0x800C7970, a0, a1); return RAM8(ANSWER + 0x14 + MARKER); }
AT(800c1994) u32 game_door(u32 a0, u32 a1)
{
    note(0x800C1994, a0, a1);
    if (game_door_query(a0, 0))
        RAM8(RECORD + 0xC4) = 1;
    return 0xD0;
}
AT(800d0374) u32 game_scene_script(u32 a0, u32 a1) { note(0x800D0374, a0, a1); return 0xD3; }
AT(800bd654) u32 game_scene_order(u32 a0, u32 a1) { note(0x800BD654, a0, a1); return 0xD6; }
AT(800d2a38) u32 game_scene_threshold(u32 a0, u32 a1) { note(0x800D2A38, a0, a1); return 0xD2; }
AT(8002e184) u32 game_solid(u32 a0, u32 a1) { note(0x8002E184, a0, a1); return 0; }
/* Pickups: the collection and update as scripted, the release; the floor objects' routine
 * advances the record's state (+4) and marks it with the seat in the record (+8). */
u32 game_pickup_update(u32 a0, u32 a1)
{
    note(0x800BF730, a0, a1);
    if (RAM8(ANSWER + 0x1C))
        RAM8(a0 + 4) = RAM8(ANSWER + 0x1C);
    return 0xC2;
}
LOGGED(game_pickup_init, 0x800BF76C)
JUMP(800bf730, game_pickup_update);
JUMP(800bf76c, game_pickup_init);
AT(800c00bc) u32 game_pickup_collect(u32 a0, u32 a1)
{
    note(0x800C00BC, a0, a1);
    if (RAM8(ANSWER + 0x18 + MARKER)) {
        RAM8(a0 + 4) = 2;
        for (u32 i = 0x801721D0; i <= 0x801721D7; i++)
            RAM8(i) = 0xAA;
    }
    return 0xC1;
}
AT(800c03bc) u32 game_pickup_release(u32 a0, u32 a1) { note(0x800C03BC, a0, a1); return 0; }
AT(8001fa24) u32 game_reward(u32 a0, u32 a1)
{
    note(0x8001FA24, a0, a1);
    RAM8(0x80172219) |= 0x10;
    return 0xAE;
}
AT(800c62dc) u32 game_capsule_start(u32 a0, u32 a1) { note(0x800C62DC, a0, a1); return 0xCA; }
AT(800c6b84) u32 game_capsule_step(u32 a0, u32 a1) { note(0x800C6B84, a0, a1); return 0xCB; }
AT(800b60bc) u32 game_floor(u32 a0, u32 a1)
{
    note(0x800B60BC, a0, a1);
    RAM8(a0 + 4) += 1;
    RAM8(a0 + 8) = MARKER;
    return 0;
}
/* Where the test runs the partner's frame (a plugin of its own hooks it). */
AT(80060000) u32 game_partner_frame(u32 a0, u32 a1) { note(0x80060000, a0, a1); return 0; }

/* Stage gimmicks: the fan latch, the world flip's query and flip, the assessment. */
AT(800c36e8) u32 game_fan_latch(u32 a0, u32 a1) { note(0x800C36E8, a0, a1); return 0x1A; }
AT(800c4ec8) u32 game_flip_query(u32 a0, u32 a1) { note(0x800C4EC8, a0, a1); return 0x40 + MARKER; }
AT(800c4f40) u32 game_flip_world(u32 a0, u32 a1) { note(0x800C4F40, a0, a1); return 0; }

/* The game's rectangle of the menu's palette strip, and the image upload the menu graphics use
 * (not logged). */
__attribute__((section(".rodata.at_800f1ad0"), used)) const u16 game_menu_strip[4] = {0, 484, 256, 2};
AT(800ea4d0) u32 game_upload(u32 a0, u32 a1) { return a0 + a1; }
AT(800ea20c) u32 game_upload_sync(u32 a0, u32 a1) { return 0; }

/* The player set-up's call of the direct spawn for the player record (its return address is
 * 0x80035834). */
__asm__(".section .text.at_8003581c, \"ax\"\n"
        ".set noreorder\n"
        ".globl game_spawn_site\n"
        "game_spawn_site:\n"
        "  addiu $sp, $sp, -8\n"
        "  sw $31, 0($sp)\n"
        "  lui $4, 0x8014\n"
        "  ori $4, $4, 0x18c8\n"
        "  jal 0x800358a4\n" /* 0x8003582C */
        "  nop\n"
        "  lw $31, 0($sp)\n"
        "  addiu $sp, $sp, 8\n"
        "  jr $31\n"
        "  nop\n"
        ".set reorder\n"
        ".text\n");

/* The instructions the stage fixes sit on, each in a routine that shows the register the fix
 * may change: (x) -> x - 673; (x) -> x < 3168; (x) -> x < 6352; (v1, v0) -> 1 when the branch is
 * taken; (s0, v1) -> v1 (twice); (a0, v1) -> v1 after the store into a0 + 14. */
__asm__(".set noreorder\n"
        ".section .text.at_800b9f6c, \"ax\"\n"
        "  move $2, $4\n"
        "  nop\n"
        "  addiu $2, $2, -673\n" /* 0x800B9F74 */
        "  jr $31\n"
        "  nop\n"
        ".section .text.at_800ba394, \"ax\"\n"
        "  move $2, $4\n"
        "  nop\n"
        "  slti $2, $2, 3168\n" /* 0x800BA39C */
        "  jr $31\n"
        "  nop\n"
        ".section .text.at_800da444, \"ax\"\n"
        "  move $2, $4\n"
        "  nop\n"
        "  slti $2, $2, 6352\n" /* 0x800DA44C */
        "  jr $31\n"
        "  nop\n"
        ".section .text.at_80020010, \"ax\"\n"
        "  move $3, $4\n"
        "  move $2, $5\n"
        "  bne $3, $2, 3f\n" /* 0x80020018 */
        "  nop\n"
        "  jr $31\n"
        "  li $2, 0\n"
        "  nop\n"
        "  nop\n"
        "  nop\n"
        "  nop\n"
        "3: jr $31\n" /* 0x80020038 */
        "  li $2, 1\n"
        ".section .text.at_800beee4, \"ax\"\n"
        "  addiu $sp, $sp, -8\n"
        "  sw $16, 0($sp)\n"
        "  move $16, $4\n"
        "  move $3, $5\n"
        "  sll $2, $4, 4\n" /* 0x800BEEF4 */
        "  move $2, $3\n"
        "  lw $16, 0($sp)\n"
        "  jr $31\n"
        "  addiu $sp, $sp, 8\n"
        ".section .text.at_800c0564, \"ax\"\n"
        "  addiu $sp, $sp, -8\n"
        "  sw $16, 0($sp)\n"
        "  move $16, $4\n"
        "  move $3, $5\n"
        "  sll $2, $4, 4\n" /* 0x800C0574 */
        "  move $2, $3\n"
        "  lw $16, 0($sp)\n"
        "  jr $31\n"
        "  addiu $sp, $sp, 8\n"
        ".section .text.at_80027cd8, \"ax\"\n"
        "  move $3, $5\n"
        "  nop\n"
        "  sh $3, 14($4)\n" /* 0x80027CE0 */
        "  jr $31\n"
        "  move $2, $3\n"
        ".set reorder\n"
        ".text\n");

/* A scene's call of the command begin whose return address is 0x80075104. */
__asm__(".section .text.at_800750f4, \"ax\"\n"
        ".set noreorder\n"
        "  addiu $sp, $sp, -8\n"
        "  sw $31, 0($sp)\n"
        "  jal 0x80036ae4\n" /* 0x800750FC */
        "  nop\n"
        "  lw $31, 0($sp)\n"
        "  addiu $sp, $sp, 8\n"
        "  jr $31\n"
        "  nop\n"
        ".set reorder\n"
        ".text\n");

/* The two paired-door camera branches: called with (v1, v0), 1 when the branch is taken. */
__asm__(".section .text.at_800d0578, \"ax\"\n"
        ".set noreorder\n"
        ".globl game_intro_camera\n"
        "game_intro_camera:\n"
        "  move $3, $4\n"       /* 0x800D0578 */
        "  move $2, $5\n"       /* 0x800D057C */
        "  bne $3, $2, 1f\n"    /* 0x800D0580 */
        "  nop\n"
        "  jr $31\n"
        "  li $2, 0\n"
        "  nop\n"
        "  nop\n"
        "  nop\n"
        "1: jr $31\n"           /* 0x800D059C */
        "  li $2, 1\n"
        ".set reorder\n"
        ".section .text.at_80081248, \"ax\"\n"
        ".set noreorder\n"
        ".globl game_marren_camera\n"
        "game_marren_camera:\n"
        "  move $3, $4\n"       /* 0x80081248 */
        "  move $2, $5\n"       /* 0x8008124C */
        "  bne $3, $2, 2f\n"    /* 0x80081250 */
        "  nop\n"
        "  jr $31\n"
        "  li $2, 0\n"
        "  nop\n"
        "  nop\n"
        "2: jr $31\n"           /* 0x80081268 */
        "  li $2, 1\n"
        ".set reorder\n"
        ".text\n");

int main(void)
{
    typedef u32 (*Fn)(u32, u32);
    for (volatile u32* op = SCRIPT; op[0]; op += 4)
        if (op[0] == 1)
            op[3] = ((Fn)op[1])(op[2], op[3]);
    guest_puts("coop scene done\n");
    return 0;
}
