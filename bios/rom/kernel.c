/* The project BIOS, C side: kernel set-up at boot, the served A/B calls, the end of a
 * program that takes an exception the BIOS does not serve, and the start of the program
 * the host placed in RAM, else of the disc in the drive (cdboot.c) after the boot shell. A
 * small stand-in: character output, puts, exit, memcpy/memset/strlen, FlushCache and the
 * kernel's event calls; every other call returns 0. */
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
void bios_event_handler_call(u32 handler, u32 cls, u32 spec);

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

/* The kernel's event control blocks: the words at 0x120 and 0x124 give the table's address
 * and size in bytes, where programs (and the host's high-level form of these calls) find it.
 * The BIOS lays its table out at the first event call that finds none, so a program that
 * never uses events boots exactly as before. An EvCB is class, status, spec, mode, handler
 * and two unused words; a descriptor is 0xF1000000 or the block's index. Nothing in this
 * BIOS delivers events from interrupts, so WaitEvent only takes an event that has already
 * occurred. */
#define EVCB_TABLE 0x8000DC00u
#define EVCB_COUNT 16
#define EVCB_WORDS 7
enum { EV_CLASS, EV_STATUS, EV_SPEC, EV_MODE, EV_HANDLER };
enum { EV_FREE = 0, EV_DISABLED = 0x1000, EV_ENABLED = 0x2000, EV_READY = 0x4000 };
enum { EV_MODE_CALL = 0x1000, EV_MODE_READY = 0x2000 };
#define KERNEL_WORD(at) (*(volatile u32*)(0x80000000u | (at)))

static void events_ready(void)
{
    if (KERNEL_WORD(0x120))
        return;
    volatile u32* t = (volatile u32*)EVCB_TABLE;
    for (u32 i = 0; i < EVCB_COUNT * EVCB_WORDS; i++)
        t[i] = 0;
    KERNEL_WORD(0x124) = EVCB_COUNT * EVCB_WORDS * 4;
    KERNEL_WORD(0x120) = EVCB_TABLE;
}

static volatile u32* evcb(u32 index)
{
    events_ready();
    return (volatile u32*)KERNEL_WORD(0x120) + index * EVCB_WORDS;
}

static u32 evcb_count(void)
{
    events_ready();
    return KERNEL_WORD(0x124) / (EVCB_WORDS * 4);
}

static u32 deliver_event(u32 cls, u32 spec)
{
    const u32 n = evcb_count();
    for (u32 i = 0; i < n; i++) {
        volatile u32* e = evcb(i);
        if (e[EV_STATUS] != EV_ENABLED || e[EV_CLASS] != cls || e[EV_SPEC] != spec)
            continue;
        if (e[EV_MODE] == EV_MODE_CALL && e[EV_HANDLER])
            bios_event_handler_call(e[EV_HANDLER], cls, spec);
        else if (e[EV_MODE] == EV_MODE_READY)
            e[EV_STATUS] = EV_READY;
    }
    return 0;
}

static u32 open_event(u32 cls, u32 spec, u32 mode, u32 handler)
{
    const u32 n = evcb_count();
    for (u32 i = 0; i < n; i++) {
        volatile u32* e = evcb(i);
        if (e[EV_STATUS] != EV_FREE)
            continue;
        e[EV_CLASS] = cls;
        e[EV_SPEC] = spec;
        e[EV_MODE] = mode;
        e[EV_HANDLER] = handler;
        e[EV_STATUS] = EV_DISABLED;
        return 0xF1000000u | i;
    }
    return 0xFFFFFFFFu;
}

static u32 close_event(u32 desc)
{
    evcb(desc & 0xFFFF)[EV_STATUS] = EV_FREE;
    return 1;
}

static u32 test_event(u32 desc)
{
    volatile u32* e = evcb(desc & 0xFFFF);
    if (e[EV_STATUS] != EV_READY)
        return 0;
    e[EV_STATUS] = EV_ENABLED;
    return 1;
}

static u32 enable_event(u32 desc)
{
    volatile u32* e = evcb(desc & 0xFFFF);
    if (e[EV_STATUS] != EV_FREE)
        e[EV_STATUS] = EV_ENABLED;
    return 1;
}

static u32 disable_event(u32 desc)
{
    volatile u32* e = evcb(desc & 0xFFFF);
    if (e[EV_STATUS] != EV_FREE)
        e[EV_STATUS] = EV_DISABLED;
    return 1;
}

/* The boot shell: the console's intro before a disc boots, the frames it is shown for. Its
 * entry is the image's shell anchor, where the host's boot skip returns at once. */
#define INTRO_FRAMES 4
#define I_STAT_WORD (*(volatile u32*)0xBF801070u)

int bios_shell(void)
{
    for (int f = 0; f < INTRO_FRAMES; f++) {
        I_STAT_WORD = ~1u;
        while (!(I_STAT_WORD & 1))
            ;
    }
    I_STAT_WORD = ~1u;
    return 0;
}

const void* const bios_a_table[0xC0] = {
    [0x06] = bios_exit,    [0x1B] = bios_strlen,  [0x2A] = bios_memcpy, [0x2B] = bios_memset,
    [0x3C] = bios_putchar, [0x3E] = bios_puts,    [0x44] = bios_flush_cache,
};
const void* const bios_b_table[0x60] = {
    [0x07] = deliver_event, [0x08] = open_event,   [0x09] = close_event,   [0x0A] = test_event,
    [0x0B] = test_event,    [0x0C] = enable_event, [0x0D] = disable_event, [0x3D] = bios_putchar,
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
    bios_shell();
    bios_boot_disc();
    bios_puts("bios: no program to start");
    bios_exit(1);
}
