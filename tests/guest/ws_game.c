/* A stand-in game for the widescreen plugin's hook tests: the game functions the plugin hooks,
 * at the game's own addresses (ws_game.ld places them), which the tests call from the host,
 * translated and interpreted. Each answers a value of its own, so a test sees whether the
 * game's function ran or a hook answered for it:
 * - the background layer start answers 0x77; the layer end, the object draw and end functions,
 *   the placement reset and scan do nothing;
 * - the on-screen tests answer (a1 << 16) + a2 (0x8002B318) and one more (0x8002B1E8); the
 *   fixed-size tests answer 0x77, and their callers below (via_*) add 0x100 to what comes back;
 * - the game's strip scan (0x80028FEC) and inner searchlight scan (0x800B6EB4) log each call
 *   from LOG + 16, 32 bytes a call (count at LOG): a0-a3, the fifth argument, the entry sp, the
 *   spawn decision the strip scan asked for (0 when none), a product of a0 and a1 (the scan
 *   leaves the multiplier busy); the inner scan answers 0x1234, the outer one 0x77;
 * - the strip scan asks for the spawn decision of the placement whose kind byte address is the
 *   word at SCAN_KIND (when not 0) through the game's call of it at 0x8002916C, which finds the
 *   placement in s2 (set by the shim spawn_check_for, with v0 0x5A before the call);
 * - the spawn decision answers 0x66; the beam test 0x55; the store at 0x80029284 writes v0 to
 *   the byte at s3, as the game marks a placement spawned. */
#include "lib/guest.h"

#define LOG ((volatile u32*)0x80110000)
#define SCAN_KIND (*(volatile u32*)0x80110FF0)

/* noipa: the tests read each function's own code at its address, so no function may be merged
 * with a like one or have its answer folded into a caller. */
#define AT(addr) __attribute__((section(".text.at_" #addr), noipa))

u32 spawn_check_for(u32 kind_address);

static volatile u32* log_scan(s32 left, s32 right, s32 top, s32 bottom, const u32* fifth)
{
    volatile u32* e = LOG + 4 + 8 * LOG[0];
    LOG[0] = LOG[0] + 1;
    e[0] = (u32)left;
    e[1] = (u32)right;
    e[2] = (u32)top;
    e[3] = (u32)bottom;
    e[4] = *fifth;
    e[5] = (u32)fifth - 16; /* the fifth argument sits 16 bytes above the callee's sp */
    e[6] = 0;
    e[7] = (u32)left * (u32)right;
    return e + 6;
}

AT(80024260) void game_object_end(void) {}
AT(80024334) void game_draw_sprite(u32 object) {}
AT(80024920) void game_draw_sprite_scaled(u32 object) {}
AT(80024b9c) void game_draw_sprite_rotated(u32 object) {}

AT(80026894) void game_bg_end(u32 layer) {}
AT(80026aa0) u32 game_bg_begin(u32 layer) { return 0x77; }

AT(80028db4) void game_placement_reset(void) {}
AT(80028e24) void game_placement_scan(void) {}
AT(80028fec) u32 game_scan_strip(s32 left, s32 right, s32 top, s32 bottom, u32 fifth)
{
    volatile u32* decision = log_scan(left, right, top, bottom, &fifth);
    if (SCAN_KIND)
        *decision = spawn_check_for(SCAN_KIND);
    return 0;
}
AT(800293e8) u32 game_spawn_decision(void) { return 0x66; }

AT(8002b160) u32 game_lifetime(u32 object, u32 width, u32 height) { return 0x77; }
AT(8002b1e8) u32 game_in_view(u32 object, u32 width, u32 height) { return (width << 16) + height + 1; }
AT(8002b288) u32 game_visible_near(u32 object, u32 width, u32 height) { return 0x77; }
AT(8002b318) u32 game_visible(u32 object, u32 width, u32 height) { return (width << 16) + height; }
AT(8002b3c0) u32 game_visible_wide(u32 object, u32 width, u32 height) { return 0x77; }

__attribute__((noipa)) u32 via_lifetime(u32 o, u32 w, u32 h) { return game_lifetime(o, w, h) + 0x100; }
__attribute__((noipa)) u32 via_visible_near(u32 o, u32 w, u32 h) { return game_visible_near(o, w, h) + 0x100; }
__attribute__((noipa)) u32 via_visible_wide(u32 o, u32 w, u32 h) { return game_visible_wide(o, w, h) + 0x100; }

AT(800b6c9c) u32 game_searchlight_scan(u32 a0) { return 0x77; }
AT(800b6eb4) u32 game_searchlight_inner(s32 left, s32 right, s32 top, s32 bottom, u32 fifth)
{
    log_scan(left, right, top, bottom, &fifth);
    return 0x1234;
}
AT(800d4024) u32 game_beam_visible(u32 object) { return 0x55; }

/* What C cannot write: the game's call of the spawn decision at 0x8002916C with the placement in
 * s2, the store through s3 the plugin's instruction hook watches, and a call of the first with
 * s2 set (the game's scan keeps the placement there). */
__asm__(".section .text.at_80029160, \"ax\"\n"
        ".set noreorder\n"
        ".globl game_spawn_check\n"
        ".type game_spawn_check, @function\n"
        "game_spawn_check:\n"
        "  addiu $sp, $sp, -8\n"
        "  sw $31, 0($sp)\n"
        "  nop\n"
        "  jal game_spawn_decision\n" /* 0x8002916C */
        "  nop\n"
        "  lw $31, 0($sp)\n"
        "  nop\n"
        "  jr $31\n"
        "  addiu $sp, $sp, 8\n"
        ".size game_spawn_check, . - game_spawn_check\n"
        ".section .text.at_80029284, \"ax\"\n"
        ".globl game_spawn_store\n"
        ".type game_spawn_store, @function\n"
        "game_spawn_store:\n"
        "  sb $2, 0($19)\n" /* 0x80029284: 0xA2620000 */
        "  jr $31\n"
        "  nop\n"
        ".size game_spawn_store, . - game_spawn_store\n"
        ".text\n"
        ".globl spawn_check_for\n"
        ".type spawn_check_for, @function\n"
        "spawn_check_for:\n"
        "  addiu $sp, $sp, -8\n"
        "  sw $31, 0($sp)\n"
        "  sw $18, 4($sp)\n"
        "  move $18, $4\n"
        "  jal game_spawn_check\n"
        "  li $2, 0x5A\n"
        "  lw $31, 0($sp)\n"
        "  lw $18, 4($sp)\n"
        "  jr $31\n"
        "  addiu $sp, $sp, 8\n"
        ".size spawn_check_for, . - spawn_check_for\n"
        ".set reorder\n");

int main(void) { return 0; }
