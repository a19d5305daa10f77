/* What a plugin calls on the running machine, from inside its callbacks: guest memory and
 * code writes, guest calls with every register kept, its own options and resources, bulk
 * uploads into sound RAM and VRAM, and its texture banks. Each returns 1 when done and 0
 * when refused (a refusal changes nothing) unless said otherwise. Guest addresses may use
 * any segment; one above 0xBFFFFFFF is refused wherever a range is tested. Plain C. */
#ifndef CORVANE_PSX_MOD_HOST_H
#define CORVANE_PSX_MOD_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declared by each plugin header (C99 allows a typedef only once). */
#ifndef CORVANE_PSX_CPUSTATE_DECLARED
#define CORVANE_PSX_CPUSTATE_DECLARED
typedef struct CPUState CPUState;
#endif

/* From an entry callback only: the hooked function returns to its caller at once. */
int psx_mod_finish_function(CPUState* cpu);
/* 1 once the game executable's entry has run. */
int psx_mod_game_started(void);

/* Option values and resource paths as text with their NUL: 0 (and "") when the value is
 * empty or does not fit; the current_ forms are the calling plugin's, 0 outside callbacks. */
int psx_mod_option_value(const char* package_id, const char* feature_id, const char* option_id, char* buffer,
                         uint32_t size);
int psx_mod_current_option_value(const char* option_id, char* buffer, uint32_t size);
int psx_mod_current_resource_path(const char* resource_id, char* buffer, uint32_t size);

uint32_t psx_mod_read_byte(uint32_t address);
void psx_mod_write_byte(uint32_t address, uint32_t value);
/* A word of code: stored, and the dispatcher stops trusting translations of it. */
void psx_mod_write_code_word(uint32_t address, uint32_t word);
/* length bytes into RAM (bytes up to a word boundary, words, then bytes). */
int psx_mod_host_write_ram(uint32_t address, const void* bytes, uint32_t length);
/* As CD-ROM DMA places sectors: address and length multiples of 4; tag 0 or more is noted. */
int psx_mod_dma_write_ram(uint32_t address, const void* bytes, uint32_t length, int32_t tag);
uint32_t psx_mod_alloc_guest_memory(uint32_t size, uint32_t alignment);
uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t size, uint32_t alignment);

/* Calls the guest function with a0-a3 and returns v0; every register, hi and lo are put
 * back. The uncharged forms run in guest time that is not charged while it stays within
 * budget cycles (0: no limit): charged says whether it overran, counted what it measured. */
uint32_t psx_mod_call_guest(CPUState* cpu, uint32_t function, uint32_t return_address, uint32_t a0, uint32_t a1,
                            uint32_t a2, uint32_t a3);
uint32_t psx_mod_call_guest_uncharged_counted(CPUState* cpu, uint32_t function, uint32_t return_address,
                                              uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                                              uint64_t budget, int* charged, uint64_t* counted);
uint32_t psx_mod_call_guest_uncharged(CPUState* cpu, uint32_t function, uint32_t return_address, uint32_t a0,
                                      uint32_t a1, uint32_t a2, uint32_t a3, uint64_t budget, int* charged);

/* Guest words fed to sound RAM at spu_address (a multiple of 8) through the SPU's DMA port;
 * restore: the transfer mode is cleared afterwards. */
int psx_mod_spu_upload(uint32_t spu_address, uint32_t guest_address, uint32_t bytes, int restore);
/* A 16-bit image in guest RAM sent to VRAM as the PsyQ LoadImage sends it. */
int psx_mod_psyq_load_image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t guest_address);

/* The calling plugin's resource resource_id as the texture pack, with replacements and
 * dumping switched as given; a line on standard output says so, one on standard error why
 * not. Dumping switched while a pack is open (0 without one); the pack read again. */
int psx_mod_set_hd_texture_pack(const char* resource_id, int replacements, int dumps);
int psx_mod_set_hd_texture_dump(int on);
int psx_mod_reload_hd_texture_pack(void);

/* Widescreen: the side margin and the configured extra columns per side, in guest pixels;
 * primitive tags by packet address (HUD side by the sign of side, an anchored HUD element,
 * full-screen and radial mask quads, a world role); adaptive backdrop preloading. The
 * displayed picture's visible size. */
int32_t psx_mod_widescreen_x_margin(void);
int psx_mod_widescreen_view_x_margin(void);
int psx_mod_tag_hud_primitive(uint32_t packet, int side);
int psx_mod_anchor_hud_primitive(uint32_t packet, int anchor);
int psx_mod_tag_screen_mask_quad(uint32_t packet);
int psx_mod_tag_radial_screen_mask_quad(uint32_t packet, float radius);
int psx_mod_tag_world_primitive(uint32_t packet, int flag);
void psx_mod_set_adaptive_backdrop_preload(int on);
int psx_mod_display_width(void);
int psx_mod_display_height(void);

/* Sound: sample banks 1-31 of the plugin's own ADPCM data (a multiple of 16 bytes, at most
 * 512 KiB, copied; a defined bank takes only the same bytes again) and their generation,
 * which moves when an SPU reset frees them; a bank for a guest voice's next key-on (0: sound
 * RAM); private voices 0-23 beside the guest's, each on a bank with its eight register
 * words and mode 0-3, stopped by mask, their volumes, and the mask of those sounding. */
int psx_mod_spu_sample_bank(uint32_t bank, const void* data, uint32_t length);
uint32_t psx_mod_spu_sample_bank_epoch(void);
int psx_mod_spu_bind_voice_bank(uint32_t voice, uint32_t bank);
int psx_mod_spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t* regs, uint32_t mode);
void psx_mod_spu_private_voice_stop(uint32_t mask);
int psx_mod_spu_private_voice_volume(uint32_t voice, uint16_t left, uint16_t right);
uint32_t psx_mod_spu_private_voice_active(void);

/* Texture banks: define a bank once (1 again for the same size and pixels; the id's low 16
 * bits, 1 to 1024 by 1 to 512 pixels, 256 MiB in all), forget a run of ids, name a resolver
 * that defines empty banks on first use, allow batching, allocate packet memory (at least
 * 40 bytes, 16 ranges a session). */
typedef void (*PsxModTextureBankResolver)(uint32_t id, int* width, int* height);
int psx_mod_define_texture_bank(uint32_t id, uint32_t width, uint32_t height, const uint16_t* pixels);
int psx_mod_forget_texture_bank_range(uint32_t first, uint32_t count);
void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver resolver);
void psx_mod_set_texture_bank_batching(int on);
uint32_t psx_mod_alloc_texture_packet_memory(uint32_t size, uint32_t alignment);

#ifdef __cplusplus
}
#endif

#endif
