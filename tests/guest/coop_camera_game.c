/* A stand-in game for the co-op per-stage camera tests: the game's stage camera objects, shake
 * routines and their callers, view-bounds tests and the instruction sites the fixes hook, at
 * their own addresses (coop_camera_game.ld places them), and a main that runs the test's script:
 * {op, address, a0, a1} quadruples ending with op 0; op 1 calls address with a0 and a1 (a2 = a1)
 * and replaces a1 by the result.
 *
 * The log (8 words a call): id, a0, a1, a2, the seat marker (player record byte +0xE0), the
 * player record's x word, the game camera's integer x | integer y << 16, and its shake flags
 * (+52) | campaign byte << 16.
 *
 * Scripted answers (ANSWER): +0x10..+0x14 the five command bytes a shake writes; +0x18 nonzero:
 * a chaser copy stays active after its call; +0x20 the byte a stair routine leaves in the game
 * camera's +4; +0x24, +0x26 the maximum x halves (+28, +36) a destructible leaves; +0x28 the
 * half +32 and +0x2A the scroll byte +71 a lift leaves; +0x30 nonzero: a spatial actor leaves
 * limit set B = the four halves at +0x34. */
#include "lib/guest.h"

#define LOG ((volatile u32*)0x80180000) /* count, then 8 words a call */
#define SCRIPT ((volatile u32*)0x801C0000)
#define ANSWER 0x80150000u
#define RAM8(a) (*(volatile u8*)(a))
#define RAM16(a) (*(volatile u16*)(a))
#define RAM32(a) (*(volatile u32*)(a))
#define RECORD 0x801418C8u
#define CAMERA 0x801419B0u

__attribute__((noinline)) static void note(u32 id, u32 a0, u32 a1, u32 a2)
{
    volatile u32* e = LOG + 1 + 8 * LOG[0];
    LOG[0] = LOG[0] + 1;
    e[0] = id;
    e[1] = a0;
    e[2] = a1;
    e[3] = a2;
    e[4] = RAM8(RECORD + 0xE0);
    e[5] = RAM32(RECORD + 8);
    e[6] = RAM16(CAMERA + 10) | (u32)RAM16(CAMERA + 14) << 16;
    e[7] = RAM16(CAMERA + 52) | (u32)RAM8(0x80172203) << 16;
}

#define JUMP(addr, name) __asm__(".section .text.at_" #addr ", \"ax\"\n.set noreorder\n j " #name "\n nop\n.set reorder\n.text\n")
#define LOGGED(addr, name, id, result)                                                                                \
    u32 name(u32 a0, u32 a1, u32 a2) { note(id, a0, a1, a2); return result; }                                        \
    JUMP(addr, name)

/* Shakes: the channel's flag and its five command bytes in the game camera. */
static void shake(u32 channel)
{
    static const u32 offsets[5] = {54, 58, 60, 62, 69};
    RAM16(CAMERA + 52) |= channel ? 1 : 16;
    for (u32 i = 0; i < 5; i++)
        RAM8(CAMERA + offsets[i] + channel) = RAM8(ANSWER + 0x10 + i);
}
u32 game_shake_0(u32 a0, u32 a1, u32 a2) { note(0x80028B68, a0, a1, a2); shake(0); return 0x50; }
u32 game_shake_1(u32 a0, u32 a1, u32 a2) { note(0x80028BAC, a0, a1, a2); shake(1); return 0x51; }
JUMP(80028b68, game_shake_0);
JUMP(80028bac, game_shake_1);

/* A shake's caller inside the game's stage code: s0 holds a0 and the call returns to the
 * address the section name plus 24 gives. */
#define SHAKE_CALLER(start)                                                                                            \
    __asm__(".section .text.at_" #start ", \"ax\"\n.set noreorder\n"                                                 \
            " addiu $29, $29, -8\n sw $31, 0($29)\n sw $16, 4($29)\n move $16, $4\n"                                  \
            " jal 0x80028b68\n nop\n"                                                                               \
            " lw $31, 0($29)\n lw $16, 4($29)\n jr $31\n addiu $29, $29, 8\n.set reorder\n.text\n")
SHAKE_CALLER(800bbcf0); /* returns to 0x800BBD08: the intro's view-centre shakes */
SHAKE_CALLER(800be694); /* 0x800BE6AC: an intro actor's shake */
SHAKE_CALLER(800c0738); /* 0x800C0750: an intro actor's tall shake */
SHAKE_CALLER(800a0840); /* 0x800A0858: a volcano actor's shake */
SHAKE_CALLER(800a0ca0); /* 0x800A0CB8: the volcano roller's shake */

typedef u32 (*Fn)(u32, u32, u32);

/* The intro's explosions shake the view centre; the volcano's fireball shakes from itself. */
u32 game_explosions(u32 a0, u32 a1, u32 a2)
{
    note(0x800BBC14, a0, a1, a2);
    ((Fn)0x800BBCF0)(a0, 0, 0);
    return 0xE5;
}
JUMP(800bbc14, game_explosions);
u32 game_fireball(u32 a0, u32 a1, u32 a2)
{
    note(0x800A03B8, a0, a1, a2);
    ((Fn)0x800A0840)(a0, 0, 0);
    return 0xFB;
}
JUMP(800a03b8, game_fireball);

/* The chaser: its copy stays active only when asked; each call moves the camera it runs with. */
u32 game_chaser(u32 a0, u32 a1, u32 a2)
{
    note(0x800B8F5C, a0, a1, a2);
    RAM8(a0) = RAM8(ANSWER + 0x18) ? 1 : 0;
    RAM16(CAMERA + 10) += 10;
    return 0xC5;
}
JUMP(800b8f5c, game_chaser);
LOGGED(8002b108, game_chaser_exit, 0x8002B108, 0);

/* The fortress stairs leave their byte in the camera. */
static u32 stair(u32 id, u32 a0, u32 a1, u32 a2)
{
    note(id, a0, a1, a2);
    RAM8(CAMERA + 4) = RAM8(ANSWER + 0x20);
    return 0;
}
u32 game_stair(u32 a0, u32 a1, u32 a2) { return stair(0x800B7140, a0, a1, a2); }
u32 game_upper_stair(u32 a0, u32 a1, u32 a2) { return stair(0x800BA644, a0, a1, a2); }
JUMP(800b7140, game_stair);
JUMP(800ba644, game_upper_stair);

u32 game_destructible(u32 a0, u32 a1, u32 a2)
{
    note(0x800C0D98, a0, a1, a2);
    RAM16(CAMERA + 28) = RAM16(ANSWER + 0x24);
    RAM16(CAMERA + 36) = RAM16(ANSWER + 0x26);
    return 0xDE;
}
JUMP(800c0d98, game_destructible);
u32 game_lift(u32 a0, u32 a1, u32 a2)
{
    note(0x800C3880, a0, a1, a2);
    RAM16(CAMERA + 32) = RAM16(ANSWER + 0x28);
    RAM8(CAMERA + 71) = RAM8(ANSWER + 0x2A);
    return 0x11;
}
JUMP(800c3880, game_lift);
static void spatial_limits(void)
{
    if (RAM8(ANSWER + 0x30))
        for (u32 i = 0; i < 4; i++)
            RAM16(CAMERA + 36 + 2 * i) = RAM16(ANSWER + 0x34 + 2 * i);
}
u32 game_spatial_area(u32 a0, u32 a1, u32 a2) { note(0x800B56F4, a0, a1, a2); spatial_limits(); return 0x5A; }
u32 game_spatial_line(u32 a0, u32 a1, u32 a2) { note(0x800B6A0C, a0, a1, a2); spatial_limits(); return 0x5B; }
JUMP(800b56f4, game_spatial_area);
JUMP(800b6a0c, game_spatial_line);

/* View-bounds tests against the game camera: in view when the actor's x lies within a1 of the
 * picture's 320 columns; the visibility test also marks byte +3 and answers 0x10000 + camera x. */
static u32 within(u32 actor, u32 margin)
{
    const s32 dx = (short)(RAM16(actor + 10) - RAM16(CAMERA + 10));
    return dx >= -(s32)margin && dx < 320 + (s32)margin;
}
u32 game_in_view(u32 a0, u32 a1, u32 a2) { note(0x8002B1E8, a0, a1, a2); return within(a0, a1); }
u32 game_visible(u32 a0, u32 a1, u32 a2)
{
    note(0x8002B318, a0, a1, a2);
    RAM8(a0 + 3) = within(a0, a1);
    return RAM8(a0 + 3) ? 0x10000 + RAM16(CAMERA + 10) : 0;
}
JUMP(8002b1e8, game_in_view);
JUMP(8002b318, game_visible);
LOGGED(8002b160, game_lifetime, 0x8002B160, 0xBAD0);
LOGGED(8002b288, game_visible_near, 0x8002B288, 0xBAD1);
LOGGED(8002b3c0, game_visible_wide, 0x8002B3C0, 0xBAD2);

LOGGED(800b8af8, game_snow_camera, 0x800B8AF8, 0x2C);
LOGGED(800b9e54, game_ice_range, 0x800B9E54, 0x77);
LOGGED(800257bc, game_armor, 0x800257BC, 0xA7);
LOGGED(800b7078, game_fortress_camera, 0x800B7078, 0x3C);
LOGGED(800ba57c, game_fortress_upper_camera, 0x800BA57C, 0x3D);
LOGGED(800bc748, game_volcano_emitter, 0x800BC748, 0x4C);
LOGGED(80041df0, game_dragon_head, 0x80041DF0, 0x0D);
LOGGED(8004205c, game_dragon_part, 0x8004205C, 0x0E);

/* The instructions the fixes sit on (never run here; the disassembler reads them). */
#define SITE(addr, text) __asm__(".section .text.at_" #addr ", \"ax\"\n.set noreorder\n.set noat\n " text "\n jr $31\n nop\n.set at\n.set reorder\n.text\n")
SITE(80099634, "lw $4, 8($17)\n nop\n nop\n nop\n nop\n nop\n nop\n nop");
SITE(8009d104, "lh $3, 10($17)");
SITE(800a3b08, "lh $3, 10($17)");
SITE(800a3c00, "lh $2, 10($17)");
SITE(800b8d64, "sh $2, 0x19d4($1)");
SITE(80029284, "sb $2, 0($19)");
SITE(8005d7c4, "sh $2, 0x19d6($1)");
SITE(8005d80c, "sh $2, 0x19d6($1)");
SITE(80089204, "sh $2, 0x19d4($1)");

int main(void)
{
    for (volatile u32* op = SCRIPT; op[0]; op += 4)
        if (op[0] == 1)
            op[3] = ((Fn)op[1])(op[2], op[3], op[3]);
    guest_puts("coop camera done\n");
    return 0;
}
