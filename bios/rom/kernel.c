/* The project BIOS, C side: kernel set-up at boot, the served A/B calls, the end of a
 * program that takes an exception the BIOS does not serve, and the start of the program
 * the host placed in RAM, else of the disc in the drive (cdboot.c). A small stand-in:
 * character output, puts, exit, memcpy/memset/strlen and FlushCache; every other call
 * returns 0. */
typedef unsigned int u32;
typedef int s32;
typedef unsigned char u8;

void bios_host_putc(int c);
void bios_host_exit(int code);
void bios_set_sr(u32 sr);
void bios_exec(u32 pc, u32 gp, u32 sp);
void bios_exception(void);
void bios_a_call(void);
void bios_b_call(void);
void bios_c_call(void);
void bios_boot_disc(void);

/* Boot record the host leaves in kernel RAM: magic, then the program's header fields. */
#define BOOT_RECORD ((volatile u32*)0x8000FF00u)
#define BOOT_MAGIC 0x43455845u /* "EXEC" */
enum { R_MAGIC, R_PC0, R_GP0, R_T_ADDR, R_T_SIZE, R_D_ADDR, R_D_SIZE, R_B_ADDR, R_B_SIZE, R_S_ADDR, R_S_SIZE };
#define DEFAULT_STACK 0x801FFF00u

static int bios_putchar(int c)
{
    bios_host_putc(c & 0xFF);
    return c & 0xFF;
}

void bios_puts_text(const char* s)
{
    while (*s)
        bios_putchar(*s++);
}

static int bios_puts(const char* s)
{
    bios_puts_text(s ? s : "<NULL>");
    bios_putchar('\n');
    return 1;
}

void bios_exit(int code)
{
    bios_host_exit(code);
    for (;;)
        ;
}

/* The status a program ends with when it takes an exception the BIOS does not serve. */
#define FAULT_STATUS 125

static const char* const k_cause_names[13] = {
    "interrupt", "TLB modification", "TLB load miss", "TLB store miss", "address error on load",
    "address error on store", "bus error on fetch", "bus error on data", "system call", "breakpoint",
    "reserved instruction", "coprocessor unusable", "arithmetic overflow",
};

static void put_text(const char* s)
{
    while (*s)
        bios_putchar(*s++);
}

static void put_hex(u32 v, int digits)
{
    while (digits--)
        bios_putchar("0123456789abcdef"[(v >> (4 * digits)) & 15]);
}

/* The exception handler's end for an exception that is neither an interrupt nor a system
 * call (on the kernel stack): carrying on would run the program with wrong results, so one
 * line names it and the program ends. */
void bios_unhandled_exception(u32 cause, u32 epc, u32 badvaddr)
{
    const u32 code = (cause >> 2) & 31;
    put_text("bios: unhandled exception: ");
    put_text(code < 13 ? k_cause_names[code] : "unknown cause");
    put_text(" (code ");
    put_hex(code, 2);
    put_text(") at EPC ");
    put_hex(epc, 8);
    put_text(", BadVaddr ");
    put_hex(badvaddr, 8);
    bios_putchar('\n');
    bios_exit(FAULT_STATUS);
}

static void* bios_memcpy(void* dst, const void* src, s32 n)
{
    if (!dst || n <= 0)
        return 0;
    u8* d = dst;
    const u8* s = src;
    while (n--)
        *d++ = *s++;
    return dst;
}

static void* bios_memset(void* dst, int c, s32 n)
{
    if (!dst || n <= 0)
        return 0;
    u8* d = dst;
    while (n--)
        *d++ = (u8)c;
    return dst;
}

static s32 bios_strlen(const char* s)
{
    s32 n = 0;
    if (!s)
        return 0;
    while (s[n])
        n++;
    return n;
}

/* Nothing to do: the runtime notices changed code by itself. */
static void bios_flush_cache(void) {}

const void* const bios_a_table[0xC0] = {
    [0x06] = bios_exit,    [0x1B] = bios_strlen,  [0x2A] = bios_memcpy, [0x2B] = bios_memset,
    [0x3C] = bios_putchar, [0x3E] = bios_puts,    [0x44] = bios_flush_cache,
};
const void* const bios_b_table[0x60] = {
    [0x3D] = bios_putchar,
    [0x3F] = bios_puts,
};
const void* const bios_c_table[0x20] = {0};

/* lui r, hi; addiu r, r, lo; jr r; nop: the form the runtime decodes without running. */
static void write_jump(u32 at, u32 reg, u32 target)
{
    volatile u32* w = (volatile u32*)(0x80000000u | at);
    w[0] = 0x3C000000u | (reg << 16) | ((target + 0x8000u) >> 16);
    w[1] = 0x24000000u | (reg << 21) | (reg << 16) | (target & 0xFFFFu);
    w[2] = (reg << 21) | 8;
    w[3] = 0;
}

static void start_program(void)
{
    volatile u32* r = BOOT_RECORD;
    r[R_MAGIC] = 0;
    if (r[R_B_ADDR] && r[R_B_SIZE])
        bios_memset((void*)r[R_B_ADDR], 0, (s32)r[R_B_SIZE]);
    u32 sp = r[R_S_ADDR] ? r[R_S_ADDR] + r[R_S_SIZE] : DEFAULT_STACK;
    bios_exec(r[R_PC0], r[R_GP0], sp);
}

void bios_main(void)
{
    volatile u32* low = (volatile u32*)0x80000000u;
    for (u32 i = 0; i < 0x200 / 4; i++)
        low[i] = 0;
    write_jump(0x80, 26, (u32)bios_exception); /* k0 */
    write_jump(0xA0, 8, (u32)bios_a_call);     /* t0 */
    write_jump(0xB0, 8, (u32)bios_b_call);
    write_jump(0xC0, 8, (u32)bios_c_call);
    bios_set_sr(0); /* exceptions now go to the RAM vector */
    if (BOOT_RECORD[R_MAGIC] == BOOT_MAGIC)
        start_program();
    bios_boot_disc();
    bios_puts("bios: no program to start");
    bios_exit(1);
}
