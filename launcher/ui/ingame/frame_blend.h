/* A post-process a host can run on each finished 32-bit frame before presenting it: the
 * blend with the previous frame, which softens the flicker of games that alternate pictures.
 * Exported for hosts; no caller in this program. Plain C; the record is the host's, used from
 * one thread. Frames are rows of 32-bit pixels `stride` bytes apart, in any channel order.
 * Missing pixels, sizes that are not positive, a stride below 4 x width and sizes whose pixel
 * count does not fit 32 bits are refused. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SkiffFrameBlend {
    uint32_t* history; /* the previous frame, rows packed */
    size_t capacity;   /* pixels the history holds */
    uint32_t width, height;
    int has_history; /* the history holds a frame of this size */
} SkiffFrameBlend;

SkiffFrameBlend* skiff_frame_blend_create(void);
void skiff_frame_blend_destroy(SkiffFrameBlend* blend);
/* The next frame is stored, not blended. */
void skiff_frame_blend_reset(SkiffFrameBlend* blend);
/* Each pixel becomes the per-byte floor average with the previous frame, which this frame
 * then replaces; 1 when blended, 0 for the first frame of a size (stored unchanged) or a
 * refusal. */
int skiff_frame_blend_apply(SkiffFrameBlend* blend, uint32_t* pixels, int width, int height, int stride);
/* The same average against the stored frame, which stays (for a frame shown again); 1 when
 * blended. */
int skiff_frame_blend_apply_holding(SkiffFrameBlend* blend, uint32_t* pixels, int width, int height, int stride);

#ifdef __cplusplus
}
#endif
