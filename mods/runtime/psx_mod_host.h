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
