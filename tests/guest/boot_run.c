/* The program the start-up tests boot from a disc: voice 0 plays a looping square wave
 * (two ADPCM blocks of +7 and -7 nibbles, 56 samples a period: 787.5 Hz at pitch 0x1000)
 * after printing the video standard the GPU powered on in, then counts vblanks until the
 * frame count a test patched into g_boot_run (forever when 0). Guest-only (device
 * registers); the host build only prints. */
#include "gpu_gp0.h"
#include "spu_guest.h"

/* The frames to run before the program ends (0: forever), found by a test by its magic. */
struct BootRun {
    u32 magic; /* "BOOT" */
    u32 frames;
};
volatile struct BootRun g_boot_run = {0x544F4F42u, 0};
#ifdef GUEST_TARGET
/* Two 16-byte blocks, little-endian words: shift/filter 0 with loop start, then loop end and
 * repeat; +7 nibbles, then -7. */
static u32 s_wave[8] = {0x77770400u, 0x77777777u, 0x77777777u, 0x77777777u,
                        0x99990300u, 0x99999999u, 0x99999999u, 0x99999999u};
#endif

int main(void)
{
#ifdef GUEST_TARGET
    guest_puts(GPUSTAT & 0x00100000u ? "video PAL\n" : "video NTSC\n");
    spu_dma_upload(s_wave, sizeof s_wave);
    spu_voice0_play(0x1000);
    for (u32 frames = 0; !g_boot_run.frames || frames < g_boot_run.frames; frames++)
        gpu_wait_vblank();
#endif
    guest_puts("boot_run done\n");
    return 0;
}
