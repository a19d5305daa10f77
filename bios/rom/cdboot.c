/* The project BIOS's disc boot: through the CD-ROM drive's registers (polled, interrupts
 * off) it reads the ISO 9660 volume, SYSTEM.CNF's BOOT and STACK lines and the PS-X EXE
 * they name, loads the program and starts it. kernel.c calls bios_boot_disc when the host
 * placed no program. Buffers live at fixed kernel RAM addresses (the ROM holds no data). */
typedef unsigned int u32;
typedef int s32;
typedef unsigned char u8;

void bios_puts_text(const char* s);
void bios_exit(int code);
void bios_exec(u32 pc, u32 gp, u32 sp);

#define CD_REG(n) (*(volatile u8*)(0xBF801800u + (n)))
#define I_STAT (*(volatile u32*)0xBF801070u)
#define SECTOR_BUF ((u8*)0x8000E000u) /* one 2,048-byte sector */
#define CNF_BUF ((char*)0x8000E800u)  /* SYSTEM.CNF, its first sector, NUL-ended */
#define PATH_MAX_LEN 128

enum { CMD_GETSTAT = 0x01, CMD_SETLOC = 0x02, CMD_READN = 0x06, CMD_PAUSE = 0x09, CMD_SETMODE = 0x0E };

static u8 bcd(u32 v) { return (u8)((v / 10) * 16 + v % 10); }

/* Waits for the next interrupt type, acknowledges it and returns it with the response's
 * first byte. */
static int cd_wait(u8* first)
{
    int type;
    CD_REG(0) = 1;
    while (!(type = CD_REG(3) & 7))
        ;
    CD_REG(0) = 0;
    *first = (CD_REG(0) & 0x20) ? CD_REG(1) : 0;
    while (CD_REG(0) & 0x20)
        (void)CD_REG(1);
    CD_REG(0) = 1;
    CD_REG(3) = 0x1F;
    CD_REG(0) = 0;
    I_STAT = ~4u;
    return type;
}

static int cd_command(u8 cmd, const u8* params, int n, u8* stat)
{
    CD_REG(0) = 0;
    for (int i = 0; i < n; i++)
        CD_REG(2) = params[i];
    CD_REG(1) = cmd;
    return cd_wait(stat);
}

/* Reads count sectors from lba into dst (2,048 bytes each); 0 on a drive error. */
static int cd_read(u32 lba, u8* dst, u32 count)
{
    u8 stat;
    const u32 n = lba + 150;
    const u8 loc[3] = {bcd(n / 4500), bcd(n / 75 % 60), bcd(n % 75)};
    if (cd_command(CMD_SETLOC, loc, 3, &stat) != 3 || cd_command(CMD_READN, 0, 0, &stat) != 3)
        return 0;
    int ok = 1;
    for (u32 k = 0; k < count; k++) {
        CD_REG(0) = 1;
        int type;
        while (!(type = CD_REG(3) & 7))
            ;
        if (type != 1) {
            cd_wait(&stat);
            ok = 0;
            break;
        }
        CD_REG(0) = 0;
        CD_REG(3) = 0x80;
        for (u32 i = 0; i < 2048; i++)
            *dst++ = CD_REG(2);
        CD_REG(3) = 0x00;
        cd_wait(&stat);
    }
    if (cd_command(CMD_PAUSE, 0, 0, &stat) == 3)
        cd_wait(&stat);
    return ok;
}

static u32 le32(const u8* p) { return p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

static int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

/* Finds name (length len) in the directory at lba of size bytes; its extent and size. */
static int dir_find(u32 lba, u32 size, const char* name, int len, u32* out_lba, u32* out_size)
{
    for (u32 off = 0; off < size; off += 2048) {
        if (!cd_read(lba + off / 2048, SECTOR_BUF, 1))
            return 0;
        for (u32 p = 0; p < 2048;) {
            const u8* r = SECTOR_BUF + p;
            if (r[0] == 0)
                break;
            const int n = r[32];
            const char* id = (const char*)r + 33;
            int m = 0;
            while (m < n && id[m] != ';')
                m++;
            if (m > 0 && id[m - 1] == '.' && !(r[25] & 2))
                m--;
            int same = m == len;
            for (int i = 0; same && i < len; i++)
                same = upper(id[i]) == upper(name[i]);
            if (same) {
                *out_lba = le32(r + 2);
                *out_size = le32(r + 10);
                return 1;
            }
            p += r[0];
        }
    }
    return 0;
}

/* Walks path (folders separated by \ or /, a ;1 version allowed) from the root. */
static int find_file(const char* path, u32* lba, u32* size)
{
    if (!cd_read(16, SECTOR_BUF, 1))
        return 0;
    if (SECTOR_BUF[0] != 1 || SECTOR_BUF[1] != 'C' || SECTOR_BUF[2] != 'D')
        return 0;
    *lba = le32(SECTOR_BUF + 156 + 2);
    *size = le32(SECTOR_BUF + 156 + 10);
    while (*path) {
        while (*path == '\\' || *path == '/')
            path++;
        int len = 0;
        while (path[len] && path[len] != '\\' && path[len] != '/' && path[len] != ';')
            len++;
        if (!len)
            break;
        if (!dir_find(*lba, *size, path, len, lba, size))
            return 0;
        path += len;
        while (*path == ';' || (*path >= '0' && *path <= '9'))
            path++;
    }
    return 1;
}

/* The value of KEY = VALUE in SYSTEM.CNF, copied into out (at most max - 1 characters). */
static int cnf_value(const char* key, char* out, int max)
{
    const char* p = CNF_BUF;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            p++;
        int k = 0;
        while (key[k] && upper(p[k]) == key[k])
            k++;
        const char* q = p + k;
        if (!key[k]) {
            while (*q == ' ' || *q == '\t')
                q++;
            if (*q == '=') {
                q++;
                while (*q == ' ' || *q == '\t')
                    q++;
                int n = 0;
                while (*q && *q != '\r' && *q != '\n' && *q != ' ' && *q != '\t' && n < max - 1)
                    out[n++] = *q++;
                out[n] = 0;
                return 1;
            }
        }
        while (*p && *p != '\n')
            p++;
    }
    return 0;
}

static u32 hex(const char* s)
{
    u32 v = 0;
    for (; *s; s++) {
        const int c = upper(*s);
        if (c >= '0' && c <= '9')
            v = v * 16 + (u32)(c - '0');
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + (u32)(c - 'A' + 10);
        else
            break;
    }
    return v;
}

static void fail(const char* what, const char* name)
{
    bios_puts_text("bios: ");
    bios_puts_text(what);
    if (name) {
        bios_puts_text(" ");
        bios_puts_text(name);
    }
    bios_puts_text("\n");
    bios_exit(1);
}

/* Returns when the drive holds no disc; otherwise boots it or ends the run. */
void bios_boot_disc(void)
{
    u8 stat;
    if (cd_command(CMD_GETSTAT, 0, 0, &stat) != 3 || (stat & 0x10) || !(stat & 0x02))
        return;
    const u8 mode = 0x80;
    cd_command(CMD_SETMODE, &mode, 1, &stat);

    u32 lba, size;
    if (!find_file("SYSTEM.CNF", &lba, &size))
        fail("no SYSTEM.CNF on the disc", 0);
    if (!cd_read(lba, SECTOR_BUF, 1))
        fail("cannot read SYSTEM.CNF", 0);
    const u32 n = size < 2047 ? size : 2047;
    for (u32 i = 0; i < n; i++)
        CNF_BUF[i] = (char)SECTOR_BUF[i];
    CNF_BUF[n] = 0;

    char boot[PATH_MAX_LEN], stack[16];
    if (!cnf_value("BOOT", boot, sizeof boot))
        fail("SYSTEM.CNF has no BOOT line", 0);
    const char* path = boot;
    for (const char* p = boot; *p; p++)
        if (*p == ':')
            path = p + 1;
    if (!find_file(path, &lba, &size) || size < 2048)
        fail("cannot find the program", boot);
    if (!cd_read(lba, SECTOR_BUF, 1))
        fail("cannot read the program", boot);
    const u8* h = SECTOR_BUF;
    static const char magic[8] = "PS-X EXE";
    for (int i = 0; i < 8; i++)
        if (h[i] != (u8)magic[i])
            fail("not a PS-X EXE:", boot);
    const u32 pc = le32(h + 0x10), gp = le32(h + 0x14), t_addr = le32(h + 0x18), t_size = le32(h + 0x1C);
    const u32 b_addr = le32(h + 0x28), b_size = le32(h + 0x2C), s_addr = le32(h + 0x30), s_size = le32(h + 0x34);
    if (t_size > size - 2048 || (t_size & 2047))
        fail("the program's size does not match its file:", boot);
    if (t_size && !cd_read(lba + 1, (u8*)t_addr, t_size / 2048))
        fail("cannot read the program", boot);
    for (u32 i = 0; i < b_size; i++)
        ((volatile u8*)b_addr)[i] = 0;
    u32 sp = s_addr ? s_addr + s_size : 0x801FFF00u;
    if (cnf_value("STACK", stack, sizeof stack))
        sp = hex(stack);
    bios_exec(pc, gp, sp);
}
