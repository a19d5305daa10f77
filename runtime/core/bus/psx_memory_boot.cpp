// Boot-time set-up of guest memory (RAM size request, clearing, the BIOS image load and
// checksum), the storage accessors, and the side-effect-free tool reads with the guest
// text output capture. memory_init is called once per boot by start-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/irq/psx_irq.h"
#include "platform/plat_zero.h"

// Guest storage is put into its start state in one pass: the requested RAM size becomes the live
// size and mask, RAM, scratchpad and the control and interrupt registers are zeroed, and the BIOS
// image is read and summed. The size request is only a latch, and it takes effect when
// psx_ram_apply_size_request runs. Guest text goes to a ring indexed by a running total and,
// separately, to a line buffer that is printed to stderr.
static int s_ram_8mb_requested;
static u32 s_bios_checksum;

int psx_mod_set_main_ram_8mb(int enable)
{
    s_ram_8mb_requested = enable != 0;
    return 1;
}

void psx_ram_reset_size_request(void) { s_ram_8mb_requested = 0; }

// Both sizes are powers of two, so size minus one serves as the offset mask: with 2 MiB it is
// 0x1FFFFF, and offset 0x200010 lands on 0x10.
void psx_ram_apply_size_request(void)
{
    g_psx_ram_size = s_ram_8mb_requested ? 0x800000u : 0x200000u;
    g_psx_ram_mask = g_psx_ram_size - 1;
}

int psx_ram_8mb_active(void) { return g_psx_ram_size > 0x200000u; }

void memory_init(const char* bios_path)
{
    psx_ram_apply_size_request();
    plat_zero_block(g_psx_ram, PSX_RAM_MAX + PSX_STORAGE_TAIL); // most of the 8 MiB is never touched
    std::memset(g_psx_scratchpad, 0, PSX_SCRATCHPAD_SIZE + PSX_STORAGE_TAIL);
    std::memset(mem_ctrl, 0, sizeof mem_ctrl);
    ram_size_reg = 0;
    i_stat = 0;
    i_mask = 0;
    dirty_ram_reset_for_boot();
    psx_kernel_bless_reset_for_boot();

    std::FILE* f = bios_path ? std::fopen(bios_path, "rb") : nullptr;
    if (!f) {
        std::fprintf(stderr, "FATAL: cannot open BIOS file: %s\n", bios_path ? bios_path : "(null)");
        std::exit(1);
    }
    size_t got = std::fread(g_psx_bios_rom, 1, PSX_BIOS_SIZE, f);
    std::fclose(f);
    // Only what the file did not fill is cleared (the whole image was written twice before).
    std::memset(g_psx_bios_rom + got, 0, PSX_BIOS_SIZE + PSX_STORAGE_TAIL - got);
    if (got < PSX_BIOS_SIZE) {
        std::fprintf(stderr, "FATAL: BIOS file %s is %zu bytes (expected %d)\n", bios_path, got, (int)PSX_BIOS_SIZE);
        std::exit(1);
    }
    u32 sum = 0;
    for (u32 i = 0; i < PSX_BIOS_SIZE; i += 4) {
        u32 w;
        std::memcpy(&w, g_psx_bios_rom + i, 4);
        sum += w;
    }
    s_bios_checksum = sum;
}

u8* memory_get_ram_ptr(void) { return g_psx_ram; }
u8* memory_get_scratchpad_ptr(void) { return g_psx_scratchpad; }
u32 memory_get_ram_bytes(void) { return g_psx_ram_size; }
u32 memory_get_bios_checksum(void) { return s_bios_checksum; }
void memory_clear_low_boot_scratch(void) { std::memset(g_psx_ram, 0, 16); }

int psx_peek_word(u32 addr, u32* out)
{
    // Refuses unaligned addresses and those from 0xC0000000 up, then drops the segment bits, so
    // 0x80010000 and 0xA0010000 both give RAM offset 0x10000.
    if (addr >= 0xC0000000u || (addr & 3))
        return 0;
    u32 p = addr & 0x1FFFFFFFu;
    const u8* src = nullptr;
    if (p < PSX_RAM_MAX) {
        u32 off = p & g_psx_ram_mask;
        if (off + 4 <= g_psx_ram_size)
            src = g_psx_ram + off;
    } else if ((p & 0xFFFFFC00u) == 0x1F800000u) {
        src = g_psx_scratchpad + (p & 0x3FFu);
    } else if ((p & 0xFFF80000u) == 0x1FC00000u) {
        src = g_psx_bios_rom + (p & 0x7FFFFu);
    }
    if (!src)
        return 0;
    if (out)
        std::memcpy(out, src, 4);
    return 1;
}

u32 psx_guest_read_word(u32 addr) { return psx_read_word(addr); }
u32 psx_guest_read_half(u32 addr) { return psx_read_half(addr); }
u32 psx_guest_read_byte(u32 addr) { return psx_read_byte(addr); }

static char s_tty_ring[65536];
static u64 s_tty_total;
static char s_tty_line[257];
static u32 s_tty_line_len;

static void tty_flush_line(void)
{
    s_tty_line[s_tty_line_len] = 0;
    std::fprintf(stderr, "tty: %s\n", s_tty_line);
    s_tty_line_len = 0;
}

void psx_guest_tty_note(int c)
{
    // The low 16 bits of the running total pick the slot, so byte 65536 overwrites slot 0.
    s_tty_ring[s_tty_total & 0xFFFF] = (char)c;
    s_tty_total++;
}

void psx_guest_tty_putchar(int c)
{
    const char ch = (char)c;
    psx_guest_tty_note(c);
    if (ch == '\n') {
        tty_flush_line();
        return;
    }
    if (ch == '\r')
        return;
    // The buffer holds 256 characters plus the terminator that tty_flush_line writes, so a full
    // line must go out before the next character is stored.
    if (s_tty_line_len == 256)
        tty_flush_line();
    s_tty_line[s_tty_line_len++] = ch;
}

size_t psx_guest_tty_snapshot(char* buf, size_t len, u64* out_total)
{
    if (out_total)
        *out_total = s_tty_total;
    u64 n = len;
    if (n > s_tty_total)
        n = s_tty_total;
    if (n > sizeof s_tty_ring)
        n = sizeof s_tty_ring;
    // The newest n bytes are copied oldest first, with no terminator added. With a total of 70000
    // and a len of 100, start is 69900, which is slot 4364.
    u64 start = s_tty_total - n;
    for (u64 i = 0; i < n; i++)
        buf[i] = s_tty_ring[(start + i) & 0xFFFF];
    return (size_t)n;
}

void psx_guest_tty_reset(void)
{
    s_tty_total = 0;
    s_tty_line_len = 0;
}
