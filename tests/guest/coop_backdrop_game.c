/* A stand-in game for the co-op background and placement tests: the game's background actor
 * routines, its placement reset, scan, extra pass and allocation, and the store marking a
 * placement spawned, at the game's addresses (coop_backdrop_game.ld places them).
 *
 * Every background routine moves the game camera record 0x801419B0 by MOVE: per layer i an s32
 * dx and dy at +8i added to the layer's x and y words, then a count at +24 and that many
 * {offset, value} word pairs from +28 storing byte value at record offset. The train routines
 * first call the foreground routine 0x800D964C with their a0; the jungle routine also adds 1 to
 * its actor's byte +5.
 *
 * The scan walks the stage's placement table (the word at 0x800F43C8 + stage x 8 + section x 4,
 * records of 8 bytes up to kind 255) and spawns every placement strictly inside the game
 * camera's view (x - 32 .. x + 352, y - 32 .. y + 272); the extra pass spawns those strictly
 * inside its a0..a3 (minimum x, maximum x, minimum y, maximum y), then leaves every register it
 * may touch changed and a load pending. A non-zero word at 0x80150F10 leaves both walks out. Spawning calls the allocation with the record in s3
 * (return address 0x8002916C) and, when it answers a slot, stores the record's byte +0 back
 * through the marked store at 0x80029284 with the slot in s1.
 *
 * The log (8 words a call): id, a0, a1, the seat marker (player record byte +0xE0), the game
 * camera's layer-0 integer x, layer-1 x word, the count of calls so far, a3. */
#include "lib/guest.h"

typedef short s16;

#define LOG ((volatile u32*)0x80180000)
#define SCRIPT ((volatile u32*)0x801C0000)
#define MOVE 0x80150000u
#define EXTRA 0x80150F00u /* the extra pass's entry sp and the stack word 16 above it */
#define CAM 0x801419B0u
#define RAM8(a) (*(volatile u8*)(a))
#define RAM16(a) (*(volatile s16*)(a))
#define RAM32(a) (*(volatile u32*)(a))

typedef u32 (*Fn)(u32, u32);

__attribute__((noinline)) static void note(u32 id, u32 a0, u32 a1, u32 a3)
{
    volatile u32* e = LOG + 1 + 8 * LOG[0];
    LOG[0] = LOG[0] + 1;
    e[0] = id;
    e[1] = a0;
    e[2] = a1;
    e[3] = RAM8(0x801418C8u + 0xE0);
    e[4] = (u32)(int)RAM16(CAM + 10);
    e[5] = RAM32(CAM + 84 + 8);
    e[6] = LOG[0];
    e[7] = a3;
}

static void move_camera(void)
{
    for (u32 i = 0; i < 3; i++) {
        RAM32(CAM + 84 * i + 8) += RAM32(MOVE + 8 * i);
        RAM32(CAM + 84 * i + 12) += RAM32(MOVE + 8 * i + 4);
    }
    for (u32 j = 0; j < RAM32(MOVE + 24); j++)
        RAM8(CAM + RAM32(MOVE + 28 + 8 * j)) = (u8)RAM32(MOVE + 32 + 8 * j);
}

u32 game_train_background(u32 a0, u32 a1)
{
    note(0x800D8648, a0, a1, 0);
    ((Fn)0x800D964C)(a0, 0);
    move_camera();
    return 0x7A;
}
u32 game_foreground(u32 a0, u32 a1) { note(0x800D964C, a0, a1, 0); return 0x7F; }
u32 game_background(u32 a0, u32 a1) { note(0x800DA298, a0, a1, 0); move_camera(); return 0x7B; }
u32 game_jungle(u32 a0, u32 a1)
{
    note(0x800D8ED4, a0, a1, 0);
    move_camera();
    RAM8(a0 + 5) = RAM8(a0 + 5) + 1;
    return 0x71 + RAM8(0x801418C8u + 0xE0);
}
u32 game_reset(u32 a0, u32 a1) { note(0x80028DB4, a0, a1, 0); return 0; }

static u32 table(void)
{
    return RAM32(0x800F43C8u + RAM8(0x801721CCu) * 8 + RAM8(0x801721CDu) * 4);
}

static u32 spawn_inside(int left, int right, int top, int bottom)
{
    u32 spawned = 0;
    if (RAM32(EXTRA + 0x10)) /* the walks left out (a benchmark of the hooks alone) */
        return 0;
    for (u32 r = table(); RAM8(r + 3) != 255; r += 8) {
        const int x = RAM16(r + 4), y = RAM16(r + 6);
        if (left < x && x < right && top < y && y < bottom)
            spawned += ((u32(*)(u32))0x80029154)(r) != 0;
    }
    return spawned;
}

u32 game_scan(u32 a0, u32 a1)
{
    const int x = RAM16(CAM + 10), y = RAM16(CAM + 14);
    note(0x80028E24, a0, a1, 0);
    return 0x500 + spawn_inside(x - 32, x + 352, y - 32, y + 272);
}
u32 game_extra_body(u32 a0, u32 a1, u32 a2, u32 a3)
{
    note(0x80028FEC, a0, a1, a3);
    LOG[8 * LOG[0] - 2] = a2; /* in place of the camera's layer-1 word */
    return spawn_inside((int)a0, (int)a1, (int)a2, (int)a3);
}
u32 game_allocate(u32 a0, u32 a1)
{
    note(0x800293E8, a0, a1, 0);
    return 0x80160000u + (a0 & 0xFFFF);
}

#define JUMP(addr, name) __asm__(".section .text.at_" #addr ", \"ax\"\n.set noreorder\n j " #name "\n nop\n.set reorder\n.text\n")
JUMP(800d8648, game_train_background);
JUMP(800d9218, game_train_background);
JUMP(800da298, game_background);
JUMP(800d964c, game_foreground);
JUMP(800d8ed4, game_jungle);
JUMP(800b75c8, game_background);
JUMP(800da7c0, game_background);
JUMP(800da878, game_background);
JUMP(80028db4, game_reset);
JUMP(80028e24, game_scan);
JUMP(800293e8, game_allocate);

/* The spawn of one placement (a0) and the marked store; the extra pass around its body. */
__asm__(".section .text.at_80029154, \"ax\"\n"
        ".set noreorder\n"
        "  addiu $sp, $sp, -16\n"  /* 0x80029154 */
        "  sw $31, 0($sp)\n"
        "  sw $19, 4($sp)\n"
        "  sw $17, 8($sp)\n"
        "  jal 0x800293e8\n"       /* 0x80029164 */
        "  move $19, $4\n"
        "  beqz $2, 1f\n"          /* 0x8002916C */
        "  move $17, $2\n"
        "  jal 0x8002927c\n"
        "  lbu $2, 0($19)\n"
        "1: move $2, $17\n"
        "  lw $31, 0($sp)\n"
        "  lw $19, 4($sp)\n"
        "  lw $17, 8($sp)\n"
        "  jr $31\n"
        "  addiu $sp, $sp, 16\n"
        ".section .text.at_8002927c, \"ax\"\n"
        "  nop\n"
        "  nop\n"
        "  sb $2, 0($19)\n"        /* 0x80029284 */
        "  jr $31\n"
        "  nop\n"
        ".section .text.at_80028fec, \"ax\"\n"
        ".set noat\n"
        "  lui $8, 0x8015\n"       /* 0x80028FEC */
        "  sw $29, 0x0F00($8)\n"
        "  lw $9, 16($29)\n"
        "  nop\n"
        "  sw $9, 0x0F04($8)\n"
        "  addiu $29, $29, -24\n"
        "  sw $31, 16($29)\n"
        "  jal game_extra_body\n"
        "  nop\n"
        "  lw $31, 16($29)\n"
        "  addiu $29, $29, 24\n"
        "  li $1, 0x11\n"
        "  li $3, 0x33\n"
        "  li $4, 0x44\n"
        "  li $5, 0x55\n"
        "  li $6, 0x66\n"
        "  li $7, 0x77\n"
        "  li $16, 0x160\n"
        "  li $17, 0x170\n"
        "  li $18, 0x180\n"
        "  li $19, 0x190\n"
        "  li $20, 0x200\n"
        "  li $21, 0x210\n"
        "  li $22, 0x220\n"
        "  li $23, 0x230\n"
        "  li $24, 0x240\n"
        "  li $25, 0x250\n"
        "  li $28, 0x280\n"
        "  li $30, 0x300\n"
        "  mult $4, $5\n"
        "  mthi $16\n"
        "  mtlo $17\n"
        "  jr $31\n"
        "  lw $10, 0($29)\n"       /* left pending at the return */
        ".set at\n"
        ".set reorder\n"
        ".text\n");

int main(void)
{
    for (volatile u32* op = SCRIPT; op[0]; op += 4)
        if (op[0] == 1)
            op[3] = ((Fn)op[1])(op[2], op[3]);
    guest_puts("coop backdrop done\n");
    return 0;
}
