/* A photosensitivity limiter a host can run on each finished 32-bit frame: when the mean
 * colour jumps by more than the limit, the frame is blended toward the previous output so the
 * mean moves by about the limit. A sustained change passes after two limited frames unless
 * the picture has recently reversed its brightness direction (flashing), which holds the
 * limiting for 45 frames. Exported for hosts; no caller in this program. Plain C; the record
 * is the host's, used from one thread. Byte 3 (alpha) is never changed; frames are refused as
 * by the frame blend. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SKIFF_FLASH_GUARD_HOLD_FRAMES 45
#define SKIFF_FLASH_GUARD_DEFAULT_LIMIT 12

typedef struct SkiffFlashGuard {
    uint32_t* history; /* the previous output frame, rows packed */
    size_t capacity;
    uint32_t width, height;
    int has_history;
    int limit; /* largest allowed change of a channel mean per frame; 0 disables */
    int history_means[3];
    int last_means[3]; /* of the last input frame */
    int consecutive;   /* frames limited in a row */
    int last_direction;
    int hold; /* frames left in the flicker hold */
    uint64_t frames, limited, flicker_events;
    int largest_change;
} SkiffFlashGuard;

typedef struct SkiffFlashGuardStats {
    uint64_t frames;
    uint64_t limited;
    uint64_t flicker_events;
    int32_t largest_change;
    int32_t holding; /* 1 while the flicker hold runs */
} SkiffFlashGuardStats;

SkiffFlashGuard* skiff_flash_guard_create(void);
void skiff_flash_guard_destroy(SkiffFlashGuard* guard);
/* Below 1 disables (0), above 255 becomes 255. */
void skiff_flash_guard_set_limit(SkiffFlashGuard* guard, int limit);
int skiff_flash_guard_get_limit(const SkiffFlashGuard* guard);
/* Forgets the frame and the hold; the statistics stay. */
void skiff_flash_guard_reset(SkiffFlashGuard* guard);
/* 1 when the frame was blended toward the previous output. */
int skiff_flash_guard_apply(SkiffFlashGuard* guard, uint32_t* pixels, int width, int height, int stride);
void skiff_flash_guard_get_stats(const SkiffFlashGuard* guard, SkiffFlashGuardStats* out);

#ifdef __cplusplus
}
#endif
