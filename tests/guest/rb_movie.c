/* A movie as a game plays one, for the rollback movie test: RB_IDLE rounds of play, then
 * RB_MOVIE rounds of the movie (the XA disc's audio file streaming on channel 0, the display
 * in 24-bit and one colour macroblock decoded by the MDEC each round), then the drive paused,
 * the display back to 15-bit and rounds of play to RB_ROUNDS. Each round ends at a checkpoint,
 * BIOS call A(40h) with the round number, where the test ends a tick; the movie's rounds and
 * RB_TAIL after it each wait a vblank first, so that the stream plays and the MDEC's decodes
 * age out of its recent frames; the rounds before and after only check in.
 * Exits 2 when the MDEC output never becomes readable, 3 without the audio file. Guest-only
 * (device registers); the host build only exits. */
#ifdef GUEST_TARGET
#include "cd_guest.h"
#include "mdec_guest.h"

#define RB_IDLE 40u
#define RB_MOVIE 120u
#define RB_ROUNDS 1260u
#define RB_TAIL 16u

void checkpoint(u32 round);
__asm__(".set push\n.set noreorder\n.globl checkpoint\ncheckpoint:\n"
        "  li $t2, 0xA0\n  jr $t2\n  li $t1, 0x40\n.set pop\n");

/* Answers the drive left (the stream's data sectors) taken without waiting. */
static void cd_drain(void)
{
    while (cd_flag())
        cd_take_answer();
}

int main(void)
{
    cd_audio_to_spu();
    const u32 music = cd_find_root("MUSIC.XA", 8);
    if (!music)
        guest_exit(3);
    GP1 = 0x08000001u; /* 320 wide, 15-bit */
    GP1 = 0x03000000u; /* display on */
    for (u32 round = 0; round < RB_ROUNDS; round++) {
        if (round == RB_IDLE) {
            cd_xa_play(music, 0);
            GP1 = 0x08000011u; /* 24-bit */
        }
        if (round >= RB_IDLE && round < RB_IDLE + RB_MOVIE && mdec_decode_flat_macroblock())
            guest_exit(2);
        if (round == RB_IDLE + RB_MOVIE) {
            cd_pause();
            GP1 = 0x08000001u;
        }
        cd_drain();
        if (round >= RB_IDLE && round < RB_IDLE + RB_MOVIE + RB_TAIL)
            cd_wait_vblanks(1);
        checkpoint(round);
    }
    return 0;
}
#else
int main(void) { return 0; }
#endif
