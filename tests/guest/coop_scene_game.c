/* A stand-in game for the co-op scene tests: the game's script runner, script commands,
 * dialogue, victory pose and paired-door camera branches at their own addresses
 * (coop_scene_game.ld places them), each logging its call with what the co-op layer exchanges,
 * and a main that runs the test's script: {op, address, a0, a1} quadruples ending with op 0;
 * op 1 calls address with a0 and a1 and replaces a1 by the result.
 *
 * The log (8 words a call): id, a0, a1, the seat marker (player record byte +0xE0) | campaign
 * byte << 8 | sub-mode byte << 16 | record health << 24, held | previous << 16 pad words,
 * newly pressed word, the byte 0x801721DC, the script state the runner saw (below).
 *
 * Scripted answers (ANSWER): +0 nonzero: the script runner issues a command begin with a0 = +4
 * and a1 = +8 through the scene caller at 0x80050000, then an end when +0x0C is set. */
#include "lib/guest.h"

#define LOG ((volatile u32*)0x80180000)
#define SCRIPT ((volatile u32*)0x801C0000)
#define ANSWER 0x80150000u
#define RAM8(a) (*(volatile u8*)(a))
#define RAM16(a) (*(volatile u16*)(a))
#define RAM32(a) (*(volatile u32*)(a))
#define RECORD 0x801418C8u

__attribute__((noinline)) static void note(u32 id, u32 a0, u32 a1)
{
    volatile u32* e = LOG + 1 + 8 * LOG[0];
    LOG[0] = LOG[0] + 1;
    e[0] = id;
    e[1] = a0;
    e[2] = a1;
    e[3] = RAM8(RECORD + 0xE0) | RAM8(0x80172203) << 8 | RAM8(0x801721C1) << 16 | (u32)RAM8(RECORD + 0x5C) << 24;
    e[4] = RAM16(0x80166C08) | (u32)RAM16(0x80166C0A) << 16;
    e[5] = RAM16(0x80166C0C);
    e[6] = RAM8(0x801721DC);
    e[7] = RAM32(0x1F800028);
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
