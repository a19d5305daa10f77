/* The demo disc's program: what its files share. It boots from its own disc on the project
 * BIOS, plays an MDEC clip, then runs a vblank-driven loop that draws a GTE-transformed
 * cube through an ordering table with a text and sprite overlay, plays an ADPCM loop and an
 * XA track, reads pad 1 and saves a record to the memory card in slot 1. Guest-only. */
#ifndef DEMO_H
#define DEMO_H

#include "lib/guest.h"

typedef short s16;

#define REG32(a) (*(volatile u32*)(a))
#define REG16(a) (*(volatile u16*)(a))
#define REG8(a) (*(volatile u8*)(a))
#define I_STAT REG32(0x1F801070u)
#define I_MASK REG32(0x1F801074u)
#define DPCR REG32(0x1F8010F0u)
#define MADR(n) REG32(0x1F801080u + 16u * (n))
#define BCR(n) REG32(0x1F801084u + 16u * (n))
#define CHCR(n) REG32(0x1F801088u + 16u * (n))
#define GP0 REG32(0x1F801810u)
#define GP1 REG32(0x1F801814u)
#define SPU16(off) REG16(0x1F801C00u + (off))

enum { DMA_MDEC_IN = 0, DMA_MDEC_OUT = 1, DMA_GPU = 2, DMA_CDROM = 3, DMA_SPU = 4, DMA_OTC = 6 };

static inline u32 addr24(const void* p) { return (u32)(unsigned long)p & 0xFFFFFFu; }

/* Ends the program with status 2 and one line when a wait never ends. */
void demo_fail(const char* what);
void dma_wait(int ch);

/* demo_irq.S: the vblank interrupt handler counts frames. */
extern volatile u32 g_vblanks;
void irq_install(void);

/* demo_cd.c: files of the disc's root folder, read by DMA; the XA track streamed. */
typedef struct {
    u32 lba, size;
} CdFile;
void cd_find(const char* name, CdFile* out);
void cd_read(const CdFile* f, void* dst);
void cd_xa_start(const CdFile* f);
void cd_poll(void);

/* demo_sio.c: pad 1 (buttons pressed as set bits) and 128-byte card frames in slot 1. */
u32 pad_read(void);
int card_read(u32 frame, u8* out);
int card_write(u32 frame, const u8* in);

/* demo_media.c: the MDEC clip into VRAM, and the SPU with its looping voice. */
void mdec_play(const u32* clip, u32 x0, u32 y0);
void spu_start(const u8* adpcm, u32 bytes);
void gpu_upload(const void* data, u32 x, u32 y, u32 w, u32 h);

#endif
