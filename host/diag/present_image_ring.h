// The present image ring: RGB565 thumbnails (120 rows, at most 720 pixels wide) of the last
// 600 presented frames with their guest frame and present sequence numbers, so the frames
// around a glitch can be fetched back as RGB images. One block of storage, allocated at the
// first accepted push and kept for the run; PSX_PRESENT_IMAGE_RING=0 switches it off. Pushes
// come from the presentation path, fetches from the debug server, without a lock.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

constexpr int k_present_image_ring_slots = 600;
constexpr int k_present_image_ring_rows = 120;
constexpr int k_present_image_ring_max_width = 720;

// Thumbnail width for a width x height source: (width * 120 + height / 2) / height, within
// 1..720; 0 when either size is below 1.
int present_image_ring_thumb_w(int width, int height);
// 1 when pushes are taken now (not frozen, enabled, storage allocated, allocating it if
// needed).
int present_image_ring_accepting(void);
// An image already scaled to width x 120, 4 bytes a pixel (red, green, blue, unused);
// bottom_up reads row 119 first.
void present_image_ring_push(s32 frame, const u8* pixels, int width, int stride_bytes, int bottom_up);
// A full-size 0xAARRGGBB image, box-filtered down to a thumbnail.
void present_image_ring_push_argb(s32 frame, const u32* pixels, int width, int height, int stride_pixels);
void present_image_ring_set_frozen(int frozen);
int present_image_ring_frozen(void);
// Smallest and largest frame numbers held and their count (returned); 0s when empty.
int present_image_ring_span(s32* oldest_frame, s32* newest_frame, int* count);
// Smallest and largest sequence numbers held; returns the newest (0 when empty).
s32 present_image_ring_sequence_span(s32* oldest, s32* newest);
// The image of a frame (or of a sequence number) as 8-bit RGB in a new buffer the caller
// frees with free(); height is always 120. 1 on success.
int present_image_ring_get_rgb(s32 frame, u8** out_pixels, int* out_width, int* out_height);
int present_image_ring_get_sequence_rgb(s32 sequence, u8** out_pixels, int* out_width, int* out_height, s32* out_frame);
// Empties the ring, frees its storage and reads the switch again at the next use (tests).
void present_image_ring_reset_for_tests(void);
