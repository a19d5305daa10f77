/* A stand-in game for the co-op combat tests: the game's hit, contact, pool, allocator,
 * aiming, mech and boss routines at their own addresses (coop_combat_game.ld places them),
 * each logging its call with what the co-op layer exchanges and answering what the test
 * scripted, and a main that runs the test's script: {op, address, a0, a1} quadruples ending
 * with op 0; op 1 calls address with a0 and a1 and replaces a1 by the result.
 *
 * Scripted answers (ANSWER, indexed by the seat marker: the player record's byte +0xE0, which
 * the seat switch carries with each player):
 *   +0 + 4m   result of the touch and attack routines; +8 + m the last-hit byte they leave
 *   +0x10     raw damage the boss hit test deals; +0x14 the table the damage routine is given
 *   +0x20 + 4m the four contact bytes the solid routine leaves (+114, +118, +116, +120)
 *   +0x30 + 4m result of the solid routine
 *   +0x40     the enemy update routine, +0x44 the secondary one; +0x48 nonzero: an enemy update
 *             runs the attack routine on itself
 *   +0x50, +0x54, +0x58 what the actor, effect and particle allocators return
 *   +0x5C     nonzero: the mount routine mounts the player
 *   +0x60     nonzero: the attack routine is the boss hit test's (0 when it refuses with 126)
 *   +0x70, +0x71 the flags (+114) and +118 the snare's side contact leaves on the shot; +0x74,
 *             +0x76 the body x and y (+10, +14) and +0x7C the body bytes +108..+111 it leaves; +0x72, +0x73 the body's +113 and +74 the stand contact
 *             leaves; +0x78 what the opened snare's update returns */
#include "lib/guest.h"

#define LOG ((volatile u32*)0x80180000) /* count, then 8 words a call */
#define SCRIPT ((volatile u32*)0x801C0000)
#define ANSWER 0x80150000u
#define RAM8(a) (*(volatile u8*)(a))
#define RAM16(a) (*(volatile u16*)(a))
#define RAM32(a) (*(volatile u32*)(a))
#define RECORD 0x801418C8u
#define MARKER (RAM8(RECORD + 0xE0) & 1)

__attribute__((noinline)) static void note(u32 id, u32 a0, u32 a1)
{
    volatile u32* e = LOG + 1 + 8 * LOG[0];
    LOG[0] = LOG[0] + 1;
    e[0] = id;
    e[1] = a0;
    e[2] = a1;
    e[3] = RAM8(RECORD + 0xE0) | RAM8(0x80141984) << 8 | RAM8(0x80172203) << 16 | RAM8(RECORD + 0x14) << 24;
    e[4] = RAM32(RECORD + 0x08);
    e[5] = RAM32(RECORD + 0x0C);
    e[6] = a0 >= 0x80010000u && a0 < 0x80200000u ? RAM8(a0 + 101) : 0;
    e[7] = a0 >= 0x80010000u && a0 < 0x80200000u
               ? RAM8(a0 + 114) | RAM8(a0 + 118) << 8 | RAM8(a0 + 116) << 16 | RAM8(a0 + 120) << 24
               : 0;
}

#define AT(addr) __attribute__((section(".text.at_" #addr), noinline))

static u32 judged(u32 id, u32 a0, u32 a1)
{
    const u32 m = MARKER;
    note(id, a0, a1);
    if (RAM8(ANSWER + 8 + m))
        RAM8(a0 + 101) = RAM8(ANSWER + 8 + m);
    return RAM32(ANSWER + 4 * m);
}
u32 game_boss_hit(u32 a0, u32 a1);
AT(8002d9bc) u32 game_touch(u32 a0, u32 a1) { return judged(0x8002D9BC, a0, a1); }
AT(8002dd04) u32 game_attack(u32 a0, u32 a1)
{
    if (RAM32(ANSWER + 0x60)) {
        note(0x8002DD04, a0, a1);
        const u32 r = game_boss_hit(a0, a1);
        return r == 126 ? 0 : r;
    }
    return judged(0x8002DD04, a0, a1);
}

/* The damage routine: raw damage a2 off the health of the boss a0 by shot a1 with table a3;
 * the word at 0x8002DF08 is the load the balance hook sits on. */
__asm__(".section .text.at_8002def8, \"ax\"\n"
        ".set noreorder\n"
        ".globl game_damage\n"
        "game_damage:\n"
        "  move $2, $6\n"       /* 0x8002DEF8 */
        "  lbu $3, 92($4)\n"    /* 0x8002DEFC */
        "  nop\n"               /* 0x8002DF00 */
        "  subu $3, $3, $2\n"   /* 0x8002DF04 */
        "  lhu $2, 0x42($4)\n"  /* 0x8002DF08 */
        "  sb $3, 92($4)\n"
        "  jr $31\n"
        "  move $2, $3\n"
        ".set reorder\n"
        ".text\n");
u32 game_damage(u32 boss, u32 shot, u32 raw, u32 table);

/* The boss hit test: a boss showing a table other than the invulnerable one takes the
 * scripted damage. */
AT(8002de30) u32 game_boss_hit(u32 a0, u32 a1)
{
    note(0x8002DE30, a0, a1);
    if (RAM32(a0 + 88) == 0x801060F0u)
        return 0;
    game_damage(a0, a1, RAM32(ANSWER + 0x10), RAM32(ANSWER + 0x14));
    return 1;
}

AT(8002e184) u32 game_solid(u32 a0, u32 a1)
{
    const u32 m = MARKER;
    note(0x8002E184, a0, a1);
    RAM8(a0 + 114) = RAM8(ANSWER + 0x20 + 4 * m);
    RAM8(a0 + 118) = RAM8(ANSWER + 0x21 + 4 * m);
    RAM8(a0 + 116) = RAM8(ANSWER + 0x22 + 4 * m);
    RAM8(a0 + 120) = RAM8(ANSWER + 0x23 + 4 * m);
    return RAM32(ANSWER + 0x30 + 4 * m);
}

/* The snare's contact routines against the body a1 (the co-op layer's mirror): side, hang
 * (logged with its a2 in place of a1) and stand (likewise); and the opened snare's update. */
AT(8002e294) u32 game_snare_side(u32 a0, u32 a1)
{
    note(0x8002E294, a0, a1);
    RAM8(a0 + 114) = RAM8(ANSWER + 0x70);
    RAM8(a0 + 118) = RAM8(ANSWER + 0x71);
    RAM16(a1 + 10) = RAM16(ANSWER + 0x74);
    RAM16(a1 + 14) = RAM16(ANSWER + 0x76);
    for (u32 i = 0; i < 4; i++)
        RAM8(a1 + 108 + i) = RAM8(ANSWER + 0x7C + i);
    return 0;
}
AT(8002e380) u32 game_snare_hang(u32 a0, u32 a1, u32 a2)
{
    note(0x8002E380, a0, a2);
    return a1;
}
AT(8002c36c) u32 game_snare_stand(u32 a0, u32 a1, u32 a2)
{
    note(0x8002C36C, a0, a2);
    RAM8(a1 + 113) = RAM8(ANSWER + 0x72);
    RAM8(a1 + 74) = RAM8(ANSWER + 0x73);
    return 0;
}
AT(800931a8) u32 game_snare_update(u32 a0, u32 a1)
{
    note(0x800931A8, a0, a1);
    return RAM32(ANSWER + 0x78);
}

/* The two pool routines: every active slot's update called through v0 from the word at
 * 0x80021300 (enemies) or 0x80021518 (secondary actors), 0xCC bytes into each. */
#define POOL(addr, base, end, routine)                                                         \
    __asm__(".section .text.at_" #addr ", \"ax\"\n"                                             \
            ".set noreorder\n"                                                                  \
            "  addiu $29, $29, -24\n"                                                           \
            "  sw $31, 16($29)\n"                                                               \
            "  sw $16, 12($29)\n"                                                               \
            "  sw $17, 8($29)\n"                                                                \
            "  li $16, " #base "\n"                                                             \
            "  li $17, " #end "\n"                                                              \
            "1:\n"                                                                              \
            "  lbu $8, 0($16)\n"                                                                \
            "  nop\n" /* the load's delay slot */                                              \
            "  beqz $8, 2f\n"                                                                   \
            "  nop\n"                                                                           \
            "  li $9, " #routine "\n"                                                           \
            "  lw $2, 0($9)\n"                                                                  \
            "  b 3f\n"                                                                          \
            "  move $4, $16\n"                                                                  \
            "  .org 0xCC\n"                                                                     \
            "3:\n"                                                                              \
            "  jalr $2\n"                                                                       \
            "  nop\n"                                                                           \
            "2:\n"                                                                              \
            "  addiu $16, $16, 156\n"                                                           \
            "  bne $16, $17, 1b\n"                                                              \
            "  nop\n"                                                                           \
            "  lw $31, 16($29)\n"                                                               \
            "  lw $16, 12($29)\n"                                                               \
            "  lw $17, 8($29)\n"                                                                \
            "  jr $31\n"                                                                        \
            "  addiu $29, $29, 24\n"                                                            \
            ".set reorder\n"                                                                    \
            ".text\n")
POOL(80021234, 0x8013BED0, 0x8013DC10, 0x80150040);
POOL(8002144c, 0x8013F328, 0x801406A8, 0x80150044);

/* The actors' own updates: logged; an enemy may run the attack routine on itself. */
u32 game_enemy_update(u32 a0, u32 a1)
{
    note(0x1001, a0, a1);
    if (RAM32(ANSWER + 0x48))
        return game_attack(a0, 0);
    return 0x5A;
}
u32 game_secondary_update(u32 a0, u32 a1)
{
    note(0x1002, a0, a1);
    return 0x5B;
}

AT(8002b3c0) u32 game_draw_actor(u32 a0, u32 a1) { note(0x8002B3C0, a0, a1); return 0; }
AT(8002ab74) u32 game_allocate_actor(u32 a0, u32 a1) { note(0x8002AB74, a0, a1); return RAM32(ANSWER + 0x50); }
AT(8002ad3c) u32 game_allocate_effect(u32 a0, u32 a1) { note(0x8002AD3C, a0, a1); return RAM32(ANSWER + 0x54); }
AT(8002ae50) u32 game_allocate_particle(u32 a0, u32 a1) { note(0x8002AE50, a0, a1); return RAM32(ANSWER + 0x58); }
AT(800cae38) u32 game_particle_init(u32 a0, u32 a1) { note(0x800CAE38, a0, a1); return 0; }
AT(80040ccc) u32 game_aim(u32 a0, u32 a1) { note(0x80040CCC, a0, a1); return 0; }
AT(8003d3f8) u32 game_mech_update(u32 a0, u32 a1) { note(0x8003D3F8, a0, a1); return 0; }
AT(8003e0d0) u32 game_mount(u32 a0, u32 a1)
{
    note(0x8003E0D0, a0, a1);
    if (RAM8(ANSWER + 0x5C)) {
        RAM8(0x8014198D) = 1;
        RAM8(a0 + 5) = 10;
        RAM8(a0 + 151) |= 0x40;
    }
    return 0;
}
/* The two steps of a forced dismount: the second leaves the player on foot. */
AT(8003dc44) u32 game_dismount_start(u32 a0, u32 a1) { note(0x8003DC44, a0, a1); return 0; }
AT(8003eef8) u32 game_dismount_end(u32 a0, u32 a1)
{
    note(0x8003EEF8, a0, a1);
    RAM8(0x8014198D) = 0;
    return 0;
}
AT(80097eec) u32 game_melee(u32 a0, u32 a1) { note(0x80097EEC, a0, a1); return 0; }

/* A boss's stores of its cooldown (v0 = a1 into the boss a0 through s0 or s1) and the write
 * of its health back; the store sits six words in, at the hooked address. */
#define STORE(addr, insn)                                                                       \
    __asm__(".section .text.at_" #addr ", \"ax\"\n"                                             \
            ".set noreorder\n"                                                                  \
            "  addiu $29, $29, -8\n"                                                            \
            "  sw $16, 0($29)\n"                                                                \
            "  sw $17, 4($29)\n"                                                                \
            "  move $16, $4\n"                                                                  \
            "  move $17, $4\n"                                                                  \
            "  move $2, $5\n"                                                                   \
            "  " insn "\n"                                                                      \
            "  move $3, $2\n"                                                                   \
            "  lw $16, 0($29)\n"                                                                \
            "  lw $17, 4($29)\n"                                                                \
            "  jr $31\n"                                                                        \
            "  addiu $29, $29, 8\n"                                                             \
            ".set reorder\n"                                                                    \
            ".text\n")
STORE(80047f74, "sb $2, 0x61($16)");  /* 0x80047F8C */
STORE(80063a9c, "sh $2, 0x8A($16)");  /* 0x80063AB4 */
STORE(80080c80, "sb $2, 0x88($17)");  /* 0x80080C98 */
STORE(8007d8b4, "sb $3, 0x5C($16)");  /* 0x8007D8CC */
STORE(80064cbc, "sb $2, 0x5C($16)");  /* 0x80064CD4: the snare cut's health */

/* A boss's reaction test (a0 the boss in s1, a1 the damage in s0): v0 = s0 < 4, the compare
 * at 0x80088EF8. */
__asm__(".section .text.at_80088ee4, \"ax\"\n"
        ".set noreorder\n"
        "  addiu $29, $29, -8\n"
        "  sw $16, 0($29)\n"
        "  sw $17, 4($29)\n"
        "  move $17, $4\n"
        "  move $16, $5\n"
        "  slti $16, $16, 4\n" /* 0x80088EF8 */
        "  move $2, $16\n"
        "  lw $16, 0($29)\n"
        "  lw $17, 4($29)\n"
        "  jr $31\n"
        "  addiu $29, $29, 8\n"
        ".set reorder\n"
        ".text\n");

/* A boss update that lets go of the held player: it clears the record's held byte (+0xBA) at
 * 0x80075694 with the boss in s0. */
__asm__(".section .text.at_80075684, \"ax\"\n"
        ".set noreorder\n"
        ".set noat\n"
        ".globl game_release_update\n"
        "game_release_update:\n"
        "  addiu $29, $29, -8\n"
        "  sw $16, 0($29)\n"
        "  move $16, $4\n"
        "  lui $1, 0x8014\n"
        "  sb $0, 0x1982($1)\n" /* 0x80075694 */
        "  lw $16, 0($29)\n"
        "  jr $31\n"
        "  addiu $29, $29, 8\n"
        ".set at\n"
        ".set reorder\n"
        ".text\n");

/* A boss update that runs the attack routine on itself and then asks which character hit it
 * (v0 before the word at 0x80050998, left at ANSWER + 0x70). */
__asm__(".section .text.at_8005097c, \"ax\"\n"
        ".set noreorder\n"
        ".globl game_reacting_update\n"
        "game_reacting_update:\n"
        "  addiu $29, $29, -16\n"
        "  sw $31, 8($29)\n"
        "  sw $16, 4($29)\n"
        "  move $16, $4\n"
        "  jal game_attack\n"
        "  move $5, $0\n"
        "  li $2, 0x77\n"
        "  nop\n" /* 0x80050998 */
        "  lui $8, 0x8015\n"
        "  sw $2, 0x70($8)\n"
        "  lw $31, 8($29)\n"
        "  lw $16, 4($29)\n"
        "  jr $31\n"
        "  addiu $29, $29, 16\n"
        ".set reorder\n"
        ".text\n");

int main(void)
{
    typedef u32 (*Fn)(u32, u32);
    for (volatile u32* op = SCRIPT; op[0]; op += 4)
        if (op[0] == 1)
            op[3] = ((Fn)op[1])(op[2], op[3]);
    guest_puts("coop combat done\n");
    return 0;
}
