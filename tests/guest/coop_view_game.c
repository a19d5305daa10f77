/* A stand-in game for the co-op local views: the frame routines at the game's addresses (its
 * linker script coop_view_game.ld places them). Each frame the main loop submits the frame
 * record the word at 0x80142F80 points to (R): through the routine at 0x80012070, whose call
 * returns to 0x80012080, or (mode word 1) straight from main. The game's own frame clears
 * the drawing area and fills a blue 16 x 16 block placed by the game camera; the world
 * routine puts a green block placed the same way into the 12-entry display list at R + 112,
 * which the submit routine sends when called with R + 156 after the list was reset.
 * Parameters at 0x801C0000: frames, mode, a0 offset from R + 156, vblank waits per frame.
 * Without frames, view_reference (patched into the executable by a test) gives a camera: the
 * program shows the world from it on a 320 x 240 display the way a local view draws it, and
 * stops. A plain boot (no frames, no reference: a disc booted by the runtime) plays a match:
 * the first player stands on stage 0 and every frame runs the player update (where the co-op
 * layer's partner tick enrols the partner through the player routines below), the camera
 * update (the game camera follows the player in the record) and the frame submit, then says
 * "coop_view_game done" and plays 60 frames more so that its peer ends too; the game
 * executable's VRAM layout table sits at 0x800F1614 as the co-op layer reads it from the
 * disc. */
#include "lib/guest.h"

typedef short s16;

#define LOG ((volatile u32*)0x80180000)    /* count, then 4 words a call */
#define PARAM ((volatile u32*)0x801C0000)
#define RAM8(a) (*(volatile u8*)(a))
#define RAM16(a) (*(volatile s16*)(a))
#define RAM32(a) (*(volatile u32*)(a))
#define GP0 RAM32(0x1F801810)
#define RECORD RAM32(0x80142F80)
#define LIST_RESET 0x80150700 /* a0 and a1 of the last list reset */

#define AT(addr) __attribute__((section(".text.at_" #addr), noinline))

static void note(u32 id, u32 a0, u32 a1)
{
    volatile u32* e = LOG + 1 + 4 * LOG[0];
    LOG[0] = LOG[0] + 1;
    e[0] = id;
    e[1] = a0;
    e[2] = a1;
    e[3] = RAM32(0x801419B8);
}

/* The fill of a 16 x 16 block at the drawing area's centre less the game camera's position. */
static void block_words(u32 r, u32 colour, u32* out)
{
    const s32 x = RAM16(r + 20) + 144 - RAM16(0x801419BA);
    const s32 y = RAM16(r + 22) + 112 - RAM16(0x801419BE);
    out[0] = 0x02000000 | colour;
    out[1] = (u32)(x & 0xFFFF) | (u32)y << 16;
    out[2] = 16 | 16 << 16;
}

AT(800ea80c) u32 game_present(u32 a0, u32 a1)
{
    const u32 r = RECORD;
    note(0x800EA80C, a0, a1);
    GP0 = 0x02000000 | RAM8(r + 47) << 16 | RAM8(r + 46) << 8 | RAM8(r + 45);
    GP0 = (u16)RAM16(r + 20) | (u32)(u16)RAM16(r + 22) << 16;
    GP0 = (u16)RAM16(r + 24) | (u32)(u16)RAM16(r + 26) << 16;
    u32 w[3];
    block_words(r, 0xFF0000, w);
    GP0 = w[0];
    GP0 = w[1];
    GP0 = w[2];
    return 0x600D0000 | (a0 & 0xFFFF);
}
AT(800ea20c) u32 game_after_present(u32 a0, u32 a1) { note(0x800EA20C, a0, a1); return 0; }
AT(800ea714) u32 game_list_reset(u32 a0, u32 a1)
{
    RAM32(LIST_RESET) = a0;
    RAM32(LIST_RESET + 4) = a1;
    RAM32(RECORD + 156) = 0;
    return 0;
}
AT(80023d68) u32 game_world(u32 a0, u32 a1)
{
    const u32 r = RECORD;
    RAM32(0x80150710) += 1; /* guest work the view must not keep */
    if (RAM32(LIST_RESET) != r + 112 || RAM32(LIST_RESET + 4) != 12 || a0 || a1)
        return 0;
    block_words(r, 0x00FF00, (u32*)(r + 112));
    RAM32(r + 156) = 3;
    return 0;
}
AT(800ec228) u32 game_submit(u32 a0, u32 a1)
{
    const u32 r = RECORD;
    if (a0 != r + 156 || a1)
        return 0;
    for (u32 i = 0; i < RAM32(a0) && i < 12; i++)
        GP0 = RAM32(r + 112 + 4 * i);
    return 0;
}
/* The palette refreshes after a flash change. */
AT(8002a484) u32 game_flash_a(u32 a0, u32 a1) { RAM32(0x80150720) += 1; return a0 + a1; }
AT(80016004) u32 game_flash_b(u32 a0, u32 a1) { RAM32(0x80150724) += 1; return a0 + a1; }

/* A routine of the game that leaves the machine as it is (the asm keeps the compiler from
 * dropping calls whose result goes unused). */
#define STUB(addr, name)                                                                   \
    AT(addr) u32 name(u32 a0, u32 a1)                                                      \
    {                                                                                      \
        __asm__ volatile("");                                                              \
        return a0 + a1;                                                                    \
    }

/* The player routines the partner's tick and enrolment run. The reset gives the record a fresh
 * living player of the campaign's hero (the co-op layer writes the campaign byte first) and
 * counts its calls at JOINED; the rest leave the record as it is. */
#define PLAYER 0x801418C8
#define JOINED 0x80150730
AT(80035240) u32 game_player_reset(u32 a0, u32 a1)
{
    RAM8(PLAYER + 0) = 1;
    RAM8(PLAYER + 2) = RAM8(0x80172203);
    RAM8(PLAYER + 4) = 1;
    RAM8(PLAYER + 0x5C) = 20;
    RAM32(JOINED) += 1;
    return a0 + a1;
}
STUB(80021340, game_player_update)
STUB(80021c14, game_player_bounds)
STUB(80021cc8, game_player_last)
STUB(80021d84, game_player_after)
STUB(8002c614, game_player_contacts)
STUB(800311ec, game_player_prepare)
STUB(80031410, game_player_arrival_step)
STUB(800350a4, game_player_place)
STUB(80035848, game_player_arrival_state)
STUB(80035ea4, game_player_ground_snap)
STUB(80035ef0, game_player_input)
/* The camera update: the game camera's x and y (16.16) become the player's. */
AT(80027850) u32 game_camera_update(u32 a0, u32 a1)
{
    RAM32(0x801419B8) = RAM32(PLAYER + 8);
    RAM32(0x801419BC) = RAM32(PLAYER + 12);
    return a0 + a1;
}
STUB(80027d40, game_camera_follow_a)
STUB(800281e8, game_camera_follow_b)
STUB(80027be4, game_camera_limits)
/* The eleven VRAM places of the game executable's layout table (x, y). */
__attribute__((section(".rodata.at_800f1614"), used)) const u16 game_vram_layout[22] = {
    0, 0, 64, 0, 128, 0, 128, 128, 256, 0, 512, 384, 640, 0, 768, 224, 832, 0, 896, 256, 960, 496};

__asm__(".section .text.at_80012070, \"ax\"\n"
        ".set noreorder\n"
        ".globl game_frame\n"
        "game_frame:\n"
        "  addiu $29, $29, -24\n" /* 0x80012070 */
        "  sw $31, 16($29)\n"
        "  jal game_present\n"    /* 0x80012078 */
        "  nop\n"
        "  lw $31, 16($29)\n"     /* 0x80012080 */
        "  addiu $29, $29, 24\n"
        "  jr $31\n"
        "  nop\n"
        ".set reorder\n"
        ".text\n");
u32 game_frame(u32 a0);

static void wait_vblanks(u32 n)
{
    RAM32(0x1F801070) = ~1u;
    for (u32 spin = 0; n && spin < 4000000; spin++)
        if (RAM32(0x1F801070) & 1) {
            RAM32(0x1F801070) = ~1u;
            n--;
        }
}

/* Magic "VIEW", the camera's integer x and y. */
volatile u32 view_reference[3] = {1, 0, 0};

/* A 320 x 240 display of VRAM's corner and the frame record R drawing there with the clear colour
 * 0x10, 0x20, 0x30; returns R. */
static u32 display_frame(void)
{
    volatile u32* GP1 = (volatile u32*)0x1F801814;
    *GP1 = 0x03000000u;
    *GP1 = 0x05000000u;
    *GP1 = 0x06000000u | 0x260u | (0x260u + 320u * 8u) << 12;
    *GP1 = 0x07000000u | 16u | (16u + 240u) << 10;
    *GP1 = 0x08000001u;
    const u32 r = 0x80150800;
    for (u32 i = 0; i < 160; i += 4)
        RAM32(r + i) = 0;
    RAM16(r + 24) = 320;
    RAM16(r + 26) = 240;
    RAM8(r + 45) = 0x10;
    RAM8(r + 46) = 0x20;
    RAM8(r + 47) = 0x30;
    RECORD = r;
    return r;
}

static void reference_view(void)
{
    const u32 r = display_frame();
    RAM16(0x801419BA) = (s16)view_reference[1];
    RAM16(0x801419BE) = (s16)view_reference[2];
    GP0 = 0x02302010;
    GP0 = 0;
    GP0 = 320 | 240 << 16;
    game_list_reset(r + 112, 12);
    game_world(0, 0);
    game_submit(r + 156, 0);
}

#define MATCH_FRAMES 1500

/* The match of a plain boot (see the top). */
static void match(void)
{
    const u32 r = display_frame();
    for (u32 i = 0; i < 228; i++)
        RAM8(PLAYER + i) = 0;
    for (u32 i = 0; i < 100; i++)
        RAM8(0x801721C0 + i) = 0;
    for (u32 i = 0; i < 252; i++)
        RAM8(0x801419B0 + i) = 0;
    RAM8(0x801721C0) = 6; /* stage play on stage 0, section 0 */
    RAM8(PLAYER + 0) = 1;
    RAM8(PLAYER + 3) = 1;
    RAM8(PLAYER + 4) = 1;
    RAM8(PLAYER + 0x5C) = 20;
    RAM32(PLAYER + 8) = 80 << 16;
    RAM32(PLAYER + 12) = 32 << 16;
    RAM32(JOINED) = 0;
    LOG[0] = 0;
    u32 told = 0;
    for (u32 f = 0; f < MATCH_FRAMES; f++) {
        wait_vblanks(1);
        game_player_update(PLAYER, 0);
        game_camera_update(0, 0);
        game_frame(r + 156);
        if (RAM32(JOINED) && !told) {
            told = 1;
            guest_puts("coop_view_game joined ");
            guest_put_dec((s32)f);
            guest_putc('\n');
        }
    }
}

int main(void)
{
    if (!PARAM[0] && view_reference[0] == 0x57454956u) {
        reference_view();
        guest_puts("views done\n");
        return 0;
    }
    if (!PARAM[0]) {
        match();
        /* 60 frames more: a peer that ends first lets the other one finish too. */
        guest_puts("coop_view_game done\n");
        wait_vblanks(60);
        return 0;
    }
    for (u32 f = 0; f < PARAM[0]; f++) {
        const u32 a0 = RECORD + 156 + PARAM[2];
        const u32 v0 = PARAM[1] ? game_present(a0, 0) : game_frame(a0);
        note(0xF0, v0, f);
        wait_vblanks(PARAM[3]);
    }
    guest_puts("views done\n");
    return 0;
}
