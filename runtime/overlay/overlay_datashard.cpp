// Data shards (see overlay_datashard.h): the capture of one call's accesses, the shard it
// becomes, its replay and its file.
#include "runtime/overlay/overlay_datashard.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "platform/plat_dir.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_crc32.h"

// Records what one guest function call read, wrote and returned, and later replays that result in
// place of the call. psx_datashard_enter looks for a shard whose arguments and read bytes still
// match and applies it, or else arms a capture. While g_ds_recording is set, the ds_note_
// functions mark bytes in per-byte flag arrays or poison the capture, and psx_datashard_ret turns
// an unpoisoned capture into a shard in memory and on disk. One capture exists at a time, held in
// file-level variables, so calls nested inside it are recorded as part of it.
int g_ds_recording;

namespace {

constexpr u32 k_page = 4096;
constexpr u32 k_charge_step = 2048;
// This count also fixes the file layout: the registers start at byte 48, and 48 + 19 * 4 gives the
// 124 of DS_HEADER.
constexpr int k_ret_regs = 19; // r1-r15, r24, r25, hi, lo

struct Range {
    u32 start, len;
};

// read_bytes and write_bytes hold the contents of their ranges back to back in range order, so
// walking the ranges with one running index finds each byte. The chain owns the shard.
struct Shard {
    Shard* next;
    u32 key;
    u32 args[4];
    u32 crc;
    std::vector<Range> reads, writes;
    std::vector<u8> read_bytes, write_bytes;
    u32 regs[k_ret_regs];
    u64 cycles;
    u32 replays;
};

struct Stats {
    u64 enters, replays, armed, completed, poisoned, verify_fail, bytes_replayed, cyc_credited;
    u32 shards, p_io, p_dma, p_thread, p_budget, p_stale;
    u32 last_key, last_poison_key;
} s_st;

int s_enabled;
std::string s_folder;
Shard* s_chains[DS_CHAINS];
// Keys whose files have been looked for already, whether or not any were found, so that the folder
// is not listed again at their next entry.
u32 s_loaded_keys[DS_LOADED_KEYS];
int s_nloaded_keys;

// The armed capture.
CPUState* s_cpu;
u32 s_key, s_sp, s_ra, s_args[4];
u64 s_cycle0;
bool s_poisoned;
// Three arrays of DS_SPACE bytes, allocated together at the first capture and then kept. s_first
// holds the value a byte had when first read and has meaning only where s_read_flag is set.
u8* s_read_flag;
u8* s_write_flag;
u8* s_first;
// Marks which pages are already in s_touched. As a page is listed once, DS_PAGES entries suffice:
// 2048 pages for 8 MiB of RAM and one for the scratchpad.
bool s_page_touched[DS_PAGES];
u32 s_touched[DS_PAGES];
int s_ntouched;
u32 s_bytes;

enum Cause { CAUSE_IO, CAUSE_DMA, CAUSE_THREAD, CAUSE_BUDGET, CAUSE_STALE };

// The first cause wins, since later ones return early. Recording stays on after poisoning, so
// nothing new is armed until psx_datashard_ret sees the return of the call that armed the capture.
void poison(Cause cause)
{
    if (!g_ds_recording || s_poisoned)
        return;
    s_poisoned = true;
    ++s_st.poisoned;
    s_st.last_poison_key = s_key;
    // The order must match the Cause enumerators, which index this array.
    u32* const counters[] = {&s_st.p_io, &s_st.p_dma, &s_st.p_thread, &s_st.p_budget, &s_st.p_stale};
    ++*counters[cause];
}

u8 space_byte(u32 off) { return off < DS_SCRATCH ? g_psx_ram[off] : g_psx_scratchpad[off - DS_SCRATCH]; }

// The data-shard offset of a guest address: 1 mapped, 0 ignored (BIOS), -1 I/O.
int map(u32 addr, u32* off)
{
    const u32 phys = addr & 0x1FFFFFFFu;
    if (phys <= 0x7FFFFFu) {
        *off = phys & g_psx_ram_mask;
        return 1;
    }
    if (phys >= 0x1F800000u && phys <= 0x1F8003FFu) {
        *off = DS_SCRATCH + (phys - 0x1F800000u);
        return 1;
    }
    // Whatever lies below the BIOS and is neither RAM nor scratchpad counts as I/O, including the
    // gap above RAM.
    return phys < 0x1FC00000u ? -1 : 0;
}

void touch(u32 off)
{
    const u32 page = off / k_page;
    if (!s_page_touched[page]) {
        s_page_touched[page] = true;
        s_touched[s_ntouched++] = page;
    }
}

// One more byte noted; false once the budget is passed (the capture is then poisoned).
bool count_byte()
{
    // Counts newly set flags, so a byte that is first read and later written counts twice.
    if (++s_bytes > DS_BUDGET) {
        poison(CAUSE_BUDGET);
        return false;
    }
    return true;
}

// Clears just the touched pages instead of both 8 MiB arrays. This works because note lists a page
// for every flag it sets. The scratchpad page is cut to its 0x400 bytes so that the memset stays
// inside the arrays.
void clear_capture()
{
    for (int i = 0; i < s_ntouched; ++i) {
        const u32 page = s_touched[i], lo = page * k_page, n = std::min<u32>(k_page, DS_SPACE - lo);
        std::memset(s_read_flag + lo, 0, n);
        std::memset(s_write_flag + lo, 0, n);
        s_page_touched[page] = false;
    }
    s_ntouched = 0;
    s_bytes = 0;
    s_poisoned = false;
}

// Runs of flagged bytes over the touched pages in order; a run crosses into the next page
// only when that page is adjacent.
void build_ranges(const u8* flags, const u8* bytes_from, std::vector<Range>* ranges, std::vector<u8>* bytes)
{
    ranges->clear();
    ranges->reserve(64);
    bytes->clear();
    bool open = false;
    u32 run = 0, prev_end = 0;
    for (int i = 0; i < s_ntouched; ++i) {
        const u32 lo = s_touched[i] * k_page, hi = std::min<u32>(lo + k_page, DS_SPACE);
        if (open && lo != prev_end) {
            ranges->push_back({run, prev_end - run});
            open = false;
        }
        for (u32 o = lo; o < hi; ++o) {
            if (flags[o] && !open) {
                open = true;
                run = o;
            } else if (!flags[o] && open) {
                ranges->push_back({run, o - run});
                open = false;
            }
        }
        prev_end = hi;
    }
    if (open)
        ranges->push_back({run, prev_end - run});
    for (const Range& r : *ranges)
        for (u32 o = r.start; o < r.start + r.len; ++o)
            bytes->push_back(bytes_from ? bytes_from[o] : space_byte(o));
}

// Writes the low byte first on any host, matching get32.
void put32(std::vector<u8>& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(u8(v >> (8 * i)));
}

u32 get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

void write_file(const Shard& s)
{
    if (s_folder.empty())
        return;
    std::vector<u8> out;
    out.insert(out.end(), {'P', 'D', 'S', '1'});
    put32(out, s.key);
    put32(out, u32(s.cycles));
    put32(out, u32(s.cycles >> 32));
    put32(out, u32(s.reads.size()));
    put32(out, u32(s.writes.size()));
    put32(out, u32(s.read_bytes.size()));
    put32(out, u32(s.write_bytes.size()));
    for (u32 a : s.args)
        put32(out, a);
    for (u32 r : s.regs)
        put32(out, r);
    for (const Range& r : s.reads)
        put32(out, r.start), put32(out, r.len);
    out.insert(out.end(), s.read_bytes.begin(), s.read_bytes.end());
    for (const Range& r : s.writes)
        put32(out, r.start), put32(out, r.len);
    out.insert(out.end(), s.write_bytes.begin(), s.write_bytes.end());
    char path[1100];
    // load_key_files finds the file again by the eight hex digits of the key and the underscore,
    // so the two formats must agree.
    std::snprintf(path, sizeof path, "%s/%08X_%08X.dss", s_folder.c_str(), s.key, s.crc);
    if (std::FILE* f = std::fopen(path, "wb")) {
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    }
}

void push_shard(Shard* s)
{
    // The low two bits are dropped because instruction addresses are multiples of 4. Key
    // 0x80012344 lands in chain 17. psx_datashard_enter repeats this expression and must stay in
    // step; new shards go to the head and are tried first.
    Shard*& head = s_chains[(s->key >> 2) & (DS_CHAINS - 1)];
    s->next = head;
    head = s;
    ++s_st.shards;
}

// Ranges of a file section: each non-empty, inside the space, their lengths summing to total.
bool read_ranges(const u8* p, u32 count, u64 total, std::vector<Range>* out)
{
    u64 sum = 0;
    for (u32 i = 0; i < count; ++i) {
        const Range r{get32(p + 8 * i), get32(p + 8 * i + 4)};
        // The end is computed in 64 bits, since a 32-bit start plus length could wrap round and
        // pass the test.
        if (r.len == 0 || r.start >= DS_SPACE || u64(r.start) + r.len > DS_SPACE)
            return false;
        sum += r.len;
        out->push_back(r);
    }
    return sum == total;
}

struct ListCtx {
    std::vector<std::string> names;
    char prefix[16];
};

int collect(void* user, const char* name)
{
    ListCtx& c = *static_cast<ListCtx*>(user);
    const size_t n = std::strlen(name);
    // Nine characters are the key and underscore and four the extension, so more than 13 demands
    // at least one character between them.
    if (std::strncmp(name, c.prefix, 9) == 0 && n > 13 && std::strcmp(name + n - 4, ".dss") == 0)
        c.names.emplace_back(name);
    return 1;
}

void load_key_files(u32 key)
{
    if (s_folder.empty())
        return;
    ListCtx ctx;
    std::snprintf(ctx.prefix, sizeof ctx.prefix, "%08X_", key);
    plat_dir_each_file(s_folder.c_str(), collect, &ctx);
    for (const std::string& name : ctx.names) {
        const std::string path = s_folder + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            continue;
        std::vector<u8> data;
        u8 buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            data.insert(data.end(), buf, buf + n);
        std::fclose(f);
        // The loader's result is ignored: a file it rejects adds no shard and the next one is
        // tried.
        ds_load_shard_bytes(data.data(), data.size(), key);
    }
}

bool ranges_match(const Shard& s)
{
    size_t at = 0;
    for (const Range& r : s.reads)
        for (u32 o = r.start; o < r.start + r.len; ++o)
            if (space_byte(o) != s.read_bytes[at++])
                return false;
    return true;
}

// The order must equal that of the array built in psx_datashard_ret: regs[0] is r1, regs[15] is
// r24 and regs[18] is lo. Other registers keep their entry values; under the MIPS calling
// convention a function restores r16-r23 and the stack pointer itself.
void set_ret_regs(CPUState* cpu, const u32* regs)
{
    for (int r = 1; r <= 15; ++r)
        cpu->gpr[r] = regs[r - 1];
    cpu->gpr[24] = regs[15];
    cpu->gpr[25] = regs[16];
    cpu->hi = regs[17];
    cpu->lo = regs[18];
}

void apply(CPUState* cpu, Shard& s)
{
    size_t at = 0;
    for (const Range& r : s.writes) {
        // The address is chosen byte by byte, so a range running from the end of RAM into the
        // scratchpad still lands correctly. Offset 0x800010 becomes 0x1F800010.
        for (u32 o = r.start; o < r.start + r.len; ++o)
            psx_write_byte(o < DS_SCRATCH ? 0x80000000u + o : 0x1F000000u + o, s.write_bytes[at++]);
        // The replay may have written code: the range counts as changed RAM (by its offset;
        // the marker ignores addresses past RAM).
        if (r.start < DS_SCRATCH)
            dirty_ram_mark_executable_range(r.start, r.len);
    }
    set_ret_regs(cpu, s.regs);
    s_st.bytes_replayed += s.write_bytes.size();
    // Time is charged in slices with an interrupt check after each, so a long call does not pass
    // as one jump: 5000 cycles go as 2048, 2048 and 904. Memory and registers are already final
    // here, so the checks see the state after the call.
    for (u64 left = s.cycles; left > 0;) {
        const u32 step = u32(std::min<u64>(left, k_charge_step));
        psx_cpu_charge(step);
        psx_check_interrupts_at(cpu, cpu->gpr[31]);
        left -= step;
    }
    s_st.cyc_credited += s.cycles;
    cpu->pc = cpu->gpr[31];
}

bool arm(CPUState* cpu, u32 key)
{
    if (!s_read_flag) {
        s_read_flag = new (std::nothrow) u8[DS_SPACE]();
        s_write_flag = new (std::nothrow) u8[DS_SPACE]();
        s_first = new (std::nothrow) u8[DS_SPACE];
        // All three arrays or none: the test of s_read_flag above stands for the whole set. On
        // failure the call simply runs without a capture, and a later entry tries again.
        if (!s_read_flag || !s_write_flag || !s_first) {
            delete[] s_read_flag, delete[] s_write_flag, delete[] s_first;
            s_read_flag = s_write_flag = s_first = nullptr;
            return false;
        }
    }
    clear_capture();
    s_cpu = cpu;
    s_key = key;
    s_sp = cpu->gpr[29];
    s_ra = cpu->gpr[31];
    std::memcpy(s_args, &cpu->gpr[4], sizeof s_args);
    s_cycle0 = psx_get_cycle_count();
    g_ds_recording = 1;
    ++s_st.armed;
    return true;
}

} // namespace

void ds_init(const char* cache_root, const char* game_id)
{
    if (!cache_root || !game_id)
        return;
    char folder[1024];
    const int n = std::snprintf(folder, sizeof folder, "%s/%s/datashards", cache_root, game_id);
    // A path that would be cut is refused, since it would name a different folder.
    if (n < 0 || size_t(n) >= sizeof folder)
        return;
    s_folder = folder;
    std::error_code ec;
    // Failure to create the folder is not reported. The name stays set, and shards still work in
    // memory if their files cannot be opened.
    std::filesystem::create_directories(s_folder, ec);
}

const char* ds_folder(void) { return s_folder.c_str(); }
void ds_set_enabled(int on) { s_enabled = on != 0; }

int ds_load_shard_bytes(const u8* data, size_t size, u32 key)
{
    if (!data || size < DS_HEADER || std::memcmp(data, "PDS1", 4) != 0 || get32(data + 4) != key)
        return 0;
    const u32 nr = get32(data + 16), nw = get32(data + 20), rb = get32(data + 24), wb = get32(data + 28);
    // Summed in 64 bits because the counts come from the file: 0x20000000 ranges of 8 bytes would
    // wrap to 0 in 32 bits. Demanding the exact size here keeps the section pointers below inside
    // the data.
    const u64 need = u64(DS_HEADER) + 8ull * nr + rb + 8ull * nw + wb;
    if (need != size)
        return 0;
    Shard* s = new (std::nothrow) Shard();
    if (!s)
        return 0;
    s->key = key;
    s->cycles = u64(get32(data + 8)) | u64(get32(data + 12)) << 32;
    for (int i = 0; i < 4; ++i)
        s->args[i] = get32(data + 32 + 4 * i);
    for (int i = 0; i < k_ret_regs; ++i)
        s->regs[i] = get32(data + 48 + 4 * i);
    const u8* p = data + DS_HEADER;
    bool ok = read_ranges(p, nr, rb, &s->reads);
    p += 8ull * nr;
    if (ok)
        s->read_bytes.assign(p, p + rb);
    p += rb;
    ok = ok && read_ranges(p, nw, wb, &s->writes);
    p += 8ull * nw;
    if (!ok) {
        delete s;
        return 0;
    }
    s->write_bytes.assign(p, p + wb);
    // The checksum is not stored in the contents, so it is computed anew from the read bytes.
    s->crc = crc32_compute(s->read_bytes.data(), s->read_bytes.size());
    push_shard(s);
    return 1;
}

int psx_datashard_enter(CPUState* cpu, u32 key)
{
    if (!s_enabled)
        return 0;
    ++s_st.enters;
    s_st.last_key = key;
    if (g_ds_recording) {
        // The nested function runs normally and its accesses go into the outer capture. Entering
        // the same key again, as in recursion, or coming from another CPU state poisons the
        // capture instead.
        if (cpu == s_cpu && key != s_key)
            return 0; // a nested call
        poison(CAUSE_STALE);
        return 0;
    }
    if (std::find(s_loaded_keys, s_loaded_keys + s_nloaded_keys, key) == s_loaded_keys + s_nloaded_keys) {
        if (s_nloaded_keys < int(DS_LOADED_KEYS))
            s_loaded_keys[s_nloaded_keys++] = key;
        load_key_files(key);
    }
    for (Shard* s = s_chains[(key >> 2) & (DS_CHAINS - 1)]; s; s = s->next) {
        // A chain mixes keys, and one key can have several shards for different arguments or
        // memory contents. gpr[4] to gpr[7] are the argument registers.
        if (s->key != key || std::memcmp(s->args, &cpu->gpr[4], sizeof s->args) != 0)
            continue;
        // Counts candidates, not calls: one entry can add several failures and still find a match
        // further down the chain.
        if (!ranges_match(*s)) {
            ++s_st.verify_fail;
            continue;
        }
        ++s->replays;
        ++s_st.replays;
        apply(cpu, *s);
        return 1;
    }
    arm(cpu, key);
    return 0;
}

void psx_datashard_ret(CPUState* cpu)
{
    // A nested function's return normally differs in stack pointer or return address and leaves
    // the capture running.
    if (!g_ds_recording || cpu != s_cpu || cpu->gpr[29] != s_sp || cpu->gpr[31] != s_ra)
        return;
    g_ds_recording = 0;
    if (!s_poisoned) {
        // Pages were listed in order of first access, while build_ranges needs them ascending.
        std::sort(s_touched, s_touched + s_ntouched);
        Shard* s = new (std::nothrow) Shard();
        if (s) {
            // Reads take the values saved at first access, because the function may have
            // overwritten them since. Writes take what memory holds now, so a byte written several
            // times is stored once with its last value.
            build_ranges(s_read_flag, s_first, &s->reads, &s->read_bytes);
            build_ranges(s_write_flag, nullptr, &s->writes, &s->write_bytes);
            s->crc = crc32_compute(s->read_bytes.data(), s->read_bytes.size());
            s->key = s_key;
            std::memcpy(s->args, s_args, sizeof s->args);
            const u32 now[k_ret_regs] = {cpu->gpr[1],  cpu->gpr[2],  cpu->gpr[3],  cpu->gpr[4],  cpu->gpr[5],
                                         cpu->gpr[6],  cpu->gpr[7],  cpu->gpr[8],  cpu->gpr[9],  cpu->gpr[10],
                                         cpu->gpr[11], cpu->gpr[12], cpu->gpr[13], cpu->gpr[14], cpu->gpr[15],
                                         cpu->gpr[24], cpu->gpr[25], cpu->hi,      cpu->lo};
            std::memcpy(s->regs, now, sizeof now);
            s->cycles = psx_get_cycle_count() - s_cycle0;
            ++s_st.completed;
            push_shard(s);
            write_file(*s);
        }
    }
    // Also reached by a poisoned capture or a failed allocation, so no flags leak into the next
    // capture.
    clear_capture();
}

namespace {

// Notes size bytes from addr while a capture runs: I/O poisons it, the BIOS is ignored, each
// byte not noted before (read: neither read nor written; write: not written) is marked.
void note(u32 addr, u32 size, bool write)
{
    if (!g_ds_recording || s_poisoned)
        return;
    u32 off = 0;
    const int m = map(addr, &off);
    if (m < 0)
        return poison(CAUSE_IO);
    for (u32 i = 0; m > 0 && i < size; ++i) {
        // An access at the end of RAM wraps to its start, while one past the scratchpad is held at
        // its last byte.
        const u32 o = off < DS_SCRATCH ? (off + i) & g_psx_ram_mask : std::min<u32>(off + i, DS_SPACE - 1);
        // A byte the function wrote before reading it is its own output, not an input. Recording
        // it would make the shard depend on a value the call never took from outside.
        if (s_write_flag[o] || (!write && s_read_flag[o]))
            continue;
        if (write) {
            s_write_flag[o] = 1;
        } else {
            s_read_flag[o] = 1;
            s_first[o] = space_byte(o);
        }
        // The page is listed before the budget test can leave the loop; otherwise clear_capture
        // would miss the flag just set.
        touch(o);
        if (!count_byte())
            return;
    }
}

} // namespace

void ds_note_read(u32 addr, u32 size) { note(addr, size, false); }
void ds_note_write(u32 addr, u32 size) { note(addr, size, true); }

void ds_note_dma_write(void) { poison(CAUSE_DMA); }
void ds_note_thread_switch(void) { poison(CAUSE_THREAD); }
void ds_note_mmio(void) { poison(CAUSE_IO); }

int ds_stats_json(char* buf, int size)
{
    if (!buf || size <= 0)
        return 0;
    const int n = std::snprintf(
        buf, size_t(size),
        "\"enabled\":%d,\"enters\":%llu,\"replays\":%llu,\"captures_armed\":%llu,\"captures_ok\":%llu,"
        "\"captures_poisoned\":%llu,\"verify_fail\":%llu,\"shards\":%u,\"bytes_replayed\":%llu,\"cyc_credited\":%llu,"
        "\"recording\":%d,\"last_key\":\"0x%08X\",\"last_poison_key\":\"0x%08X\",\"poison_mmio\":%u,\"poison_dma\":%u,"
        "\"poison_thread\":%u,\"poison_budget\":%u,\"poison_stale\":%u",
        s_enabled, (unsigned long long)s_st.enters, (unsigned long long)s_st.replays, (unsigned long long)s_st.armed,
        (unsigned long long)s_st.completed, (unsigned long long)s_st.poisoned, (unsigned long long)s_st.verify_fail,
        s_st.shards, (unsigned long long)s_st.bytes_replayed, (unsigned long long)s_st.cyc_credited, g_ds_recording,
        s_st.last_key, s_st.last_poison_key, s_st.p_io, s_st.p_dma, s_st.p_thread, s_st.p_budget, s_st.p_stale);
    // snprintf returns the length it wanted, so a result of size or more means the text was cut.
    return n > 0 && n < size ? n : 0;
}

// The flag arrays stay allocated for the next capture, which is why their marks must be cleared
// here. Forgetting the loaded keys makes the next entry search the folder again.
void ds_reset_for_tests(void)
{
    if (s_read_flag)
        clear_capture();
    g_ds_recording = 0;
    s_cpu = nullptr;
    for (Shard*& head : s_chains)
        while (head) {
            Shard* next = head->next;
            delete head;
            head = next;
        }
    s_nloaded_keys = 0;
    s_st = {};
    s_enabled = 0;
    s_folder.clear();
}
