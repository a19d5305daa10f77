/* The demo's start and frame loop. It reads its assets and the clip from the disc, plays
 * the clip, starts the sound and the XA track and shows the record saved on the card (also
 * on the BIOS character output). Then, once per vblank interrupt: pad 1 moves the cube
 * (d-pad), Cross saves the record, Select ends the run after naming the frame on show; the
 * cube is transformed by the GTE (RTPT, NCLIP, AVSZ3) into textured Gouraud triangles
 * sorted through an ordering table (cleared by DMA channel 6) and drawn by linked-list DMA,
 * under an overlay of sprites and text. Double buffered at VRAM rows 0 and 240. */
#include "demo.h"

/* ASSETS.BIN, as make_demo_disc.py writes it: a header of word offsets, then the data. */
enum { A_MAGIC, A_TEXTURE, A_FONT, A_CLUT, A_SINE, A_ADPCM, A_ADPCM_BYTES, A_WORDS };
#define ASSETS_MAGIC 0x4F4D4544u /* "DEMO" */
#define TEX_X 640
#define FONT_X 704
#define CLUT_X 640
#define CLUT_Y 256
#define TPAGE_TEX (10u | 2u << 7) /* x 640, 15-bit */
#define TPAGE_FONT 11u            /* x 704, 4-bit */
#define CLUT_FONT ((CLUT_Y << 6) | (CLUT_X / 16))

#define OT_LEN 256
#define CUBE_HALF 64
#define CUBE_Z 480
#define MOVE_STEP 4
#define MOVE_LIMIT 96
#define CLIP_X 112
#define CLIP_Y 72

#define PAD_SELECT 0x0001u
#define PAD_UP 0x0010u
#define PAD_RIGHT 0x0020u
#define PAD_DOWN 0x0040u
#define PAD_LEFT 0x0080u
#define PAD_CROSS 0x4000u

#define CARD_DIR_FRAME 1
#define CARD_DATA_FRAME 64 /* block 1 */
static const char k_save_name[] = "BASCUS-99999CVDEMO";

static u32 s_assets[24 * 1024 / 4 + 512];
static u32 s_clip[96 * 1024 / 4];
static u32 s_ot[2][OT_LEN];
static u32 s_prims[2][1024];
static const s16* s_sine;

typedef struct {
    u32 magic; /* "CVRC" */
    u32 saves;
    s32 x, y;
    u32 frame;
} Record;
#define RECORD_MAGIC 0x43525643u

/* ---- the GTE ---- */
#define CTC2(v, r) __asm__ volatile("ctc2 %0, $" #r : : "r"(v))
#define MTC2(v, r) __asm__ volatile("mtc2 %0, $" #r : : "r"(v))
#define MFC2(r)                                                       \
    ({                                                                \
        u32 v_;                                                       \
        __asm__ volatile("mfc2 %0, $" #r "\n\tnop" : "=r"(v_));      \
        v_;                                                           \
    })
#define STR_(x) #x
#define COP2(word) __asm__ volatile("nop\n\tnop\n\t.word " STR_(word))
#define GTE_RTPT 0x4A280030
#define GTE_NCLIP 0x4B400006
#define GTE_AVSZ3 0x4B58002D

static s32 sine(u32 a) { return s_sine[a & 255]; }
static s32 cosine(u32 a) { return s_sine[(a + 64) & 255]; }

/* The rotation Ry(ay) Rx(ax) in 4.12, as the check's Python model computes it. */
static void rotation(u32 ay, u32 ax, s32 m[9])
{
    const s32 sy = sine(ay), cy = cosine(ay), sx = sine(ax), cx = cosine(ax);
    m[0] = cy;
    m[1] = (sy * sx) >> 12;
    m[2] = (sy * cx) >> 12;
    m[3] = 0;
    m[4] = cx;
    m[5] = -sx;
    m[6] = -sy;
    m[7] = (cy * sx) >> 12;
    m[8] = (cy * cx) >> 12;
}

static u32 pair(s32 lo, s32 hi) { return (u32)(lo & 0xFFFF) | (u32)hi << 16; }

static void gte_setup(const s32 m[9], s32 tx, s32 ty)
{
    CTC2(pair(m[0], m[1]), 0);
    CTC2(pair(m[2], m[3]), 1);
    CTC2(pair(m[4], m[5]), 2);
    CTC2(pair(m[6], m[7]), 3);
    CTC2((u32)m[8], 4);
    CTC2((u32)tx, 5);
    CTC2((u32)ty, 6);
    CTC2((u32)CUBE_Z, 7);
    CTC2(160u << 16, 24); /* OFX, OFY */
    CTC2(120u << 16, 25);
    CTC2(320u, 26);          /* H */
    CTC2(0x1000u / 12, 29); /* ZSF3: a quarter of the mean depth */
}

/* ---- the cube ---- */
static const s16 k_verts[8][3] = {
    {-CUBE_HALF, -CUBE_HALF, -CUBE_HALF}, {CUBE_HALF, -CUBE_HALF, -CUBE_HALF},
    {-CUBE_HALF, CUBE_HALF, -CUBE_HALF},  {CUBE_HALF, CUBE_HALF, -CUBE_HALF},
    {-CUBE_HALF, -CUBE_HALF, CUBE_HALF},  {CUBE_HALF, -CUBE_HALF, CUBE_HALF},
    {-CUBE_HALF, CUBE_HALF, CUBE_HALF},   {CUBE_HALF, CUBE_HALF, CUBE_HALF},
};
static const u32 k_colours[8] = {0xC08080, 0x80C080, 0x8080C0, 0xC0C080,
                                 0xC080C0, 0x80C0C0, 0x909090, 0x6080C0};
/* Faces as a b c d with a-b-c and b-d-c the triangles, in one winding seen from outside. */
static const u8 k_faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 6, 2},
                                 {1, 5, 3, 7}, {4, 5, 0, 1}, {2, 3, 6, 7}};
static const u8 k_uv[4][2] = {{0, 0}, {63, 0}, {0, 63}, {63, 63}};

static u32* s_next; /* the next free primitive word */

static void link(u32* ot, u32 z, u32* prim, u32 words)
{
    prim[0] = words << 24 | (ot[z] & 0xFFFFFFu);
    ot[z] = addr24(prim);
}

static void triangle(u32* ot, const u8 idx[3], const u8* uv[3])
{
    for (int k = 0; k < 3; k++) {
        const s16* v = k_verts[idx[k]];
        const u32 xy = pair(v[0], v[1]), z = (u32)(s32)v[2];
        if (k == 0) {
            MTC2(xy, 0);
            MTC2(z, 1);
        } else if (k == 1) {
            MTC2(xy, 2);
            MTC2(z, 3);
        } else {
            MTC2(xy, 4);
            MTC2(z, 5);
        }
    }
    COP2(GTE_RTPT);
    COP2(GTE_NCLIP);
    if ((s32)MFC2(24) <= 0)
        return;
    COP2(GTE_AVSZ3);
    u32 z = MFC2(7);
    if (z >= OT_LEN)
        z = OT_LEN - 1;
    u32* p = s_next;
    s_next += 10;
    const u32 sxy[3] = {MFC2(12), MFC2(13), MFC2(14)};
    for (int k = 0; k < 3; k++) {
        p[1 + 3 * k] = k_colours[idx[k]] | (k == 0 ? 0x34000000u : 0);
        p[2 + 3 * k] = sxy[k];
        p[3 + 3 * k] = (u32)uv[k][1] << 8 | uv[k][0];
    }
    p[6] |= TPAGE_TEX << 16;
    link(ot, z, p, 9);
}

static void draw_cube(u32* ot)
{
    for (int f = 0; f < 6; f++) {
        const u8* q = k_faces[f];
        const u8 t1[3] = {q[0], q[1], q[2]}, t2[3] = {q[1], q[3], q[2]};
        const u8* uv1[3] = {k_uv[0], k_uv[1], k_uv[2]};
        const u8* uv2[3] = {k_uv[1], k_uv[3], k_uv[2]};
        triangle(ot, t1, uv1);
        triangle(ot, t2, uv2);
    }
}

/* ---- the overlay ---- */
static void draw_mode(u32* ot, u32 z, u32 tpage)
{
    u32* p = s_next;
    s_next += 2;
    p[1] = 0xE1000000u | tpage;
    link(ot, z, p, 1);
}

/* Text in 8x8 glyphs of the font page (characters 32 to 95), drawn at OT slot 0, last. */
static void text(u32* ot, u32 x, u32 y, const char* s)
{
    for (; *s; s++, x += 8) {
        const u32 c = (u32)(u8)*s - 32;
        if (c == 0 || c >= 64)
            continue;
        u32* p = s_next;
        s_next += 4;
        p[1] = 0x74808080u;
        p[2] = y << 16 | x;
        p[3] = CLUT_FONT << 16 | (c / 16 * 8) << 8 | (c % 16 * 8);
        link(ot, 0, p, 3);
    }
}

static char* put_dec(char* at, u32 v)
{
    char buf[10];
    int n = 0;
    do {
        buf[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        *at++ = buf[--n];
    *at = 0;
    return at;
}

static char* put_str(char* at, const char* s)
{
    while (*s)
        *at++ = *s++;
    *at = 0;
    return at;
}

/* Sprites of the cube's texture along the bottom, then text at the top; each group after
 * its own draw mode (slots 1 and 0 come last in the ordering table, 0 the very last). */
static void draw_overlay(u32* ot, u32 frame, const char* status)
{
    for (u32 k = 0; k < 4; k++) {
        u32* p = s_next;
        s_next += 4;
        p[1] = 0x7C808080u;
        p[2] = (u32)212 << 16 | (24 + 80 * k + (frame + 20 * k) % 32);
        p[3] = (16 * (k & 1)) << 8 | (16 * (k >> 1));
        link(ot, 1, p, 3);
    }
    draw_mode(ot, 1, TPAGE_TEX);
    char line[32];
    put_dec(put_str(line, "FRAME "), frame);
    text(ot, 8, 8, "CORVANE DEMO");
    text(ot, 216, 8, line);
    text(ot, 8, 24, status);
    draw_mode(ot, 0, TPAGE_FONT);
}

static void gpu_start(void)
{
    GP1 = 0x00000000u; /* reset */
    GP1 = 0x06000000u | 0x260u | (0x260u + 320u * 8u) << 12;
    GP1 = 0x07000000u | 16u | (16u + 240u) << 10;
    GP1 = 0x08000001u; /* 320x240, NTSC, 15-bit */
    GP1 = 0x05000000u;
    GP0 = 0x02000000u; /* both buffers black */
    GP0 = 0;
    GP0 = 480u << 16 | 320u;
    GP1 = 0x03000000u; /* display on */
    DPCR |= 0x08000800u; /* channels 2 and 6 */
}

static void draw_frame(int buf, u32 frame, u32 ay, u32 ax, s32 tx, s32 ty, const char* status)
{
    const u32 y0 = 240u * (u32)buf;
    u32* ot = s_ot[buf];
    MADR(DMA_OTC) = (u32)(unsigned long)&ot[OT_LEN - 1];
    BCR(DMA_OTC) = OT_LEN;
    CHCR(DMA_OTC) = 0x11000002u;
    dma_wait(DMA_OTC);
    s_next = s_prims[buf];
    s32 m[9];
    rotation(ay, ax, m);
    gte_setup(m, tx, ty);
    draw_cube(ot);
    draw_overlay(ot, frame, status);

    GP0 = 0xE3000000u | y0 << 10;                 /* drawing area */
    GP0 = 0xE4000000u | (y0 + 239u) << 10 | 319u;
    GP0 = 0xE5000000u | y0 << 11;                 /* drawing offset */
    GP0 = 0x02201008u;                            /* background */
    GP0 = y0 << 16;
    GP0 = 240u << 16 | 320u;
    GP1 = 0x04000002u; /* DMA to GP0 */
    MADR(DMA_GPU) = (u32)(unsigned long)&ot[OT_LEN - 1];
    BCR(DMA_GPU) = 0;
    CHCR(DMA_GPU) = 0x01000401u;
    dma_wait(DMA_GPU);
    GP1 = 0x05000000u | y0 << 10; /* show it */
}

static void print_record(const char* what, const Record* r)
{
    guest_puts(what);
    guest_puts(" record: saves ");
    guest_put_dec((s32)r->saves);
    guest_puts(" x ");
    guest_put_dec(r->x);
    guest_puts(" y ");
    guest_put_dec(r->y);
    guest_puts(" frame ");
    guest_put_dec((s32)r->frame);
    guest_putc('\n');
}

static int name_is(const u8* at, const char* name)
{
    for (int i = 0; name[i]; i++)
        if (at[i] != (u8)name[i])
            return 0;
    return 1;
}

static int load_record(Record* r)
{
    u8 dir[128], data[128];
    if (!card_read(CARD_DIR_FRAME, dir) || dir[0] != 0x51 || !name_is(dir + 10, k_save_name))
        return 0;
    if (!card_read(CARD_DATA_FRAME, data))
        return 0;
    const u8* src = data;
    u8* dst = (u8*)r;
    for (u32 i = 0; i < sizeof *r; i++)
        dst[i] = src[i];
    return r->magic == RECORD_MAGIC;
}

/* The directory frame of a one-block file, then the record in the block's first frame. */
static int save_record(const Record* r)
{
    u8 dir[128], data[128];
    for (u32 i = 0; i < 128; i++)
        dir[i] = data[i] = 0;
    dir[0] = 0x51;
    dir[5] = 0x20; /* 8,192 bytes */
    dir[8] = dir[9] = 0xFF;
    for (int i = 0; k_save_name[i]; i++)
        dir[10 + i] = (u8)k_save_name[i];
    u8 sum = 0;
    for (u32 i = 0; i < 127; i++)
        sum ^= dir[i];
    dir[127] = sum;
    const u8* src = (const u8*)r;
    for (u32 i = 0; i < sizeof *r; i++)
        data[i] = src[i];
    return card_write(CARD_DIR_FRAME, dir) && card_write(CARD_DATA_FRAME, data);
}

int main(void)
{
    irq_install();
    gpu_start();
    CdFile assets, clip, music;
    cd_find("ASSETS.BIN", &assets);
    cd_find("CLIP.MDC", &clip);
    cd_find("MUSIC.XA", &music);
    if (assets.size + 2047 > sizeof s_assets || clip.size + 2047 > sizeof s_clip)
        demo_fail("asset file too large");
    cd_read(&assets, s_assets);
    cd_read(&clip, s_clip);
    const u32* a = s_assets;
    if (a[A_MAGIC] != ASSETS_MAGIC)
        demo_fail("bad ASSETS.BIN");
    s_sine = (const s16*)(a + a[A_SINE]);
    gpu_upload(a + a[A_TEXTURE], TEX_X, 0, 64, 64);
    gpu_upload(a + a[A_FONT], FONT_X, 0, 32, 32);
    gpu_upload(a + a[A_CLUT], CLUT_X, CLUT_Y, 16, 1);
    guest_puts("clip\n");
    mdec_play(s_clip, CLIP_X, CLIP_Y);

    Record rec = {RECORD_MAGIC, 0, 0, 0, 0};
    char status[32];
    if (load_record(&rec)) {
        print_record("loaded", &rec);
        put_dec(put_str(status, "LOADED SAVES "), rec.saves);
    } else {
        guest_puts("no saved record\n");
        put_str(status, "NO SAVED RECORD");
        rec.saves = 0;
    }
    spu_start((const u8*)(a + a[A_ADPCM]), a[A_ADPCM_BYTES]);
    cd_xa_start(&music);

    s32 x = 0, y = 0;
    u32 frame = 0, held = 0, shown_ay = 0, shown_ax = 0;
    s32 shown_x = 0, shown_y = 0;
    for (;;) {
        const u32 seen = g_vblanks;
        while (g_vblanks == seen)
            ;
        cd_poll();
        const u32 pad = pad_read(), pressed = pad & ~held;
        held = pad;
        if (pressed & PAD_SELECT) {
            guest_puts("shown frame ");
            guest_put_dec((s32)frame);
            guest_puts(" angles ");
            guest_put_dec((s32)shown_ay);
            guest_putc(' ');
            guest_put_dec((s32)shown_ax);
            guest_puts(" at ");
            guest_put_dec(shown_x);
            guest_putc(' ');
            guest_put_dec(shown_y);
            guest_putc('\n');
            return 0;
        }
        if (pad & PAD_LEFT && x > -MOVE_LIMIT)
            x -= MOVE_STEP;
        if (pad & PAD_RIGHT && x < MOVE_LIMIT)
            x += MOVE_STEP;
        if (pad & PAD_UP && y > -MOVE_LIMIT)
            y -= MOVE_STEP;
        if (pad & PAD_DOWN && y < MOVE_LIMIT)
            y += MOVE_STEP;
        frame++;
        if (pressed & PAD_CROSS) {
            rec.saves++;
            rec.x = x;
            rec.y = y;
            rec.frame = frame;
            if (save_record(&rec)) {
                print_record("saved", &rec);
                put_dec(put_str(status, "SAVED "), rec.saves);
            } else {
                guest_puts("save failed\n");
                put_str(status, "SAVE FAILED");
            }
        }
        shown_ay = frame * 3 & 255;
        shown_ax = (frame + 32) & 255;
        shown_x = x;
        shown_y = y;
        draw_frame((int)(frame & 1), frame, shown_ay, shown_ax, x, y, status);
    }
}
