// The native fault and the native stack walk of the run report (see crash_native_stack.h).
#include "host/diag/crash_native_stack.h"

#include <cstring>

#include "host/diag/diag_fmt.h"
#include "platform/plat_signals.h"

namespace {

// Turns a crash context and a snapshot of the memory map into two JSON members of the run report.
// Each stack walk asks readable_word about the next word before raw_word loads it, and stops at
// the first one refused. The fault member lists stack words that point into executable file
// mappings, while the native stack member keeps those in the executable's text that follow a call.
// Both write at the shared *length, so the snapshot must come first and the members appear in call
// order.
constexpr int k_scan_words = 512;
constexpr int k_scan_entries = 24;
constexpr int k_max_runs = 256;
constexpr int k_max_histogram = 24;
constexpr u32 k_max_return_addresses = 300000;

// The readable region holding [addr, addr + 8), or null (the walks stop there).
const PlatMemRegion* readable_word(const CrashMapView* map, u64 addr, const PlatMemRegion* last)
{
    const PlatMemRegion* r = last && addr >= last->start && addr < last->end ? last : plat_memmap_find(map, addr);
    // The whole word must fit in one region; addr + 8 < addr catches an address so near the top
    // that the sum wraps, such as 0xFFFFFFFFFFFFFFFC, which gives 4.
    if (!r || !r->readable || addr + 8 > r->end || addr + 8 < addr)
        return nullptr;
    return r;
}

// One stack word as raw memory. The walks read whatever lies there, the poisoned slots of a
// sanitizer build's stack frames too, so this read alone goes unchecked.
__attribute__((no_sanitize("address"))) u64 raw_word(u64 addr)
{
    return *reinterpret_cast<const volatile u64*>(uintptr_t(addr));
}

const char* file_name(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The bytes before a return address hold a call (direct, indirect through a register or
// through memory). Besides the longer forms, GCC's two-byte "call *%reg" and "call *(%reg)"
// (ff d0+r, ff 10+r), which every call through a function table here compiles to.
bool follows_call(const u8* p)
{
    // p is the candidate return address, and the deepest byte read is p[-6]. E8 with its four-byte
    // displacement is five bytes long, hence p[-5]; FF 15 with its displacement is six. In the
    // two-byte form, modrm 0x10 with low bits 4 or 5 is left out because those encodings carry
    // further bytes.
    const u8 modrm = p[-1];
    const bool short_indirect
        = p[-2] == 0xFF && ((modrm & 0xF8) == 0xD0 || ((modrm & 0xF8) == 0x10 && (modrm & 7) != 4 && (modrm & 7) != 5));
    return p[-5] == 0xE8 || (p[-3] == 0xFF && ((p[-2] & 0xF8) == 0x10 || (p[-2] & 0xF8) == 0xD0))
        || (p[-5] == 0x15 && p[-6] == 0xFF) || ((p[-3] & 0xF8) == 0x50 && p[-4] == 0xFF) || short_indirect;
}

// rva is a return address minus the image base; n is how often it was seen, in a row for a run or
// over the whole walk for the histogram.
struct Counted {
    u32 rva;
    u32 n;
};

} // namespace

void crash_map_snapshot(CrashMapView* map)
{
    if (!plat_memmap_snapshot(map))
        map->count = 0;
}

void crash_append_exception(
    char* buffer, size_t capacity, size_t* length, const CrashMapView* map, const PlatCrashContext* c)
{
    static const char* const k_access[] = { "read", "write", "execute" };
    const char* access = c->access >= 0 && c->access <= 2 ? k_access[c->access] : "?";
    const PlatMemRegion* stack = plat_memmap_find(map, c->rsp);
    const PlatMemRegion* code = plat_memmap_find(map, c->rip);
    char module[520];
    u64 base = 0;
    // Only a path starting with a slash is taken as a file; other code keeps base 0, and
    // module_offset is then written as 0.
    if (code && code->path[0] == '/') {
        diag_escape(module, sizeof module, code->path, DIAG_ESCAPE_DROP_CONTROL);
        base = code->image_base;
    } else {
        diag_format(module, sizeof module, "?");
    }
#define L(...) append_fmt(buffer, capacity, length, __VA_ARGS__)
    L("  \"seh\": {\n");
    L("    \"signal\": %d,\n", c->signo);
    L("    \"code\": %d,\n", c->code);
    L("    \"address\": \"0x%llX\",\n", (unsigned long long)c->rip);
    L("    \"access\": \"%s\",\n", c->has_fault_addr ? access : "?");
    L("    \"fault_addr\": \"0x%llX\",\n", (unsigned long long)(c->has_fault_addr ? c->fault_addr : 0));
    L("    \"rip\": \"0x%llX\",\n", (unsigned long long)c->rip);
    L("    \"rsp\": \"0x%llX\",\n", (unsigned long long)c->rsp);
    // The stack grows downwards, so the base is the high end of its mapping and the limit the low
    // end.
    L("    \"stack_base\": \"0x%llX\",\n", (unsigned long long)(stack ? stack->end : 0));
    L("    \"stack_limit\": \"0x%llX\",\n", (unsigned long long)(stack ? stack->start : 0));
    L("    \"thread_id\": %llu,\n", (unsigned long long)c->thread_id);
    L("    \"registers\": {\"rax\": \"0x%llX\", \"rcx\": \"0x%llX\", \"rdx\": \"0x%llX\", \"r8\": \"0x%llX\", \"r9\": "
      "\"0x%llX\"},\n",
        (unsigned long long)c->rax, (unsigned long long)c->rcx, (unsigned long long)c->rdx, (unsigned long long)c->r8,
        (unsigned long long)c->r9);
    L("    \"module\": \"%s\",\n", module);
    L("    \"module_base\": \"0x%llX\",\n", (unsigned long long)base);
    L("    \"module_offset\": \"0x%llX\",\n", (unsigned long long)(base ? c->rip - base : 0));
    L("    \"stack_scan\": [");
    int entries = 0;
    const PlatMemRegion* region = nullptr;
    u64 at = c->rsp & ~7ull;
    // At most 512 words, 4096 bytes upwards from the aligned stack pointer, are read, and fewer
    // once 24 entries are found.
    for (int i = 0; i < k_scan_words && entries < k_scan_entries; i++, at += 8) {
        region = readable_word(map, at, region);
        if (!region)
            break;
        const u64 value = raw_word(at);
        if (value < 0x10000)
            continue;
        const PlatMemRegion* target = plat_memmap_find(map, value);
        // No call is looked for here, unlike in the native walk, so a stored function pointer is
        // listed as well.
        if (!target || !target->executable || target->path[0] != '/')
            continue;
        char name[520];
        diag_escape(name, sizeof name, file_name(target->path), DIAG_ESCAPE_DROP_CONTROL);
        L("%s\n      {\"module\": \"%s\", \"offset\": \"0x%llX\"}", entries ? "," : "", name,
            (unsigned long long)(value - target->image_base));
        entries++;
    }
    L("\n    ]\n  },\n");
#undef L
}

void crash_append_native_stack(char* buffer, size_t capacity, size_t* length, const CrashMapView* map, u64 start_sp)
{
    u64 base = 0, text_lo = 0, text_hi = 0;
    const int have_text = plat_exe_image(&base, &text_lo, &text_hi);
    append_fmt(buffer, capacity, length,
        "  \"native_stack\": {\"module_base\":\"0x%llX\",\"text_lo_rva\":\"0x%llX\",\"text_hi_rva\":\"0x%llX\","
        "\"frames\":[",
        (unsigned long long)base, (unsigned long long)(have_text ? text_lo - base : 0),
        (unsigned long long)(have_text ? text_hi - base : 0));
    u32 total = 0, runs = 0;
    Counted histogram[k_max_histogram];
    int distinct = 0;
    Counted run = { 0, 0 };
    auto emit_run = [&]() {
        // Past 256 runs nothing more is written, though total keeps counting.
        if (run.n && runs < u32(k_max_runs)) {
            append_fmt(buffer, capacity, length, "%s{\"rva\":\"0x%X\",\"n\":%u}", runs ? "," : "", run.rva, run.n);
            runs++;
        }
    };
    if (have_text) {
        u64 at = start_sp & ~7ull;
        const PlatMemRegion* stack = plat_memmap_find(map, at);
        // With no mapping around the start address the end is 0 and the loop body does not run.
        const u64 stack_end = stack ? stack->end : 0;
        const PlatMemRegion* region = nullptr;
        for (; at < stack_end && total < k_max_return_addresses; at += 8) {
            region = readable_word(map, at, region);
            if (!region)
                break;
            const u64 value = raw_word(at);
            // Seven bytes of margin keep follows_call, which reads back to value - 6, inside the
            // text.
            if (value < text_lo + 7 || value >= text_hi)
                continue;
            if (!follows_call(reinterpret_cast<const u8*>(uintptr_t(value))))
                continue;
            const u32 rva = u32(value - base);
            total++;
            // Equal neighbours collapse, which keeps deep recursion short: offsets 0x1200, 0x1200,
            // 0x1300 become a run of 2 and a run of 1.
            if (run.n && run.rva == rva) {
                run.n++;
            } else {
                emit_run();
                run = { rva, 1 };
            }
            // The first 24 distinct offsets get a slot; later new ones still count in total and in
            // the runs.
            int k = 0;
            while (k < distinct && histogram[k].rva != rva)
                k++;
            if (k < distinct)
                histogram[k].n++;
            else if (distinct < k_max_histogram)
                histogram[distinct++] = { rva, 1 };
        }
        // The last run is still pending, since the loop writes a run only when a different offset
        // follows.
        emit_run();
    }
    append_fmt(buffer, capacity, length, "],\"total_frames\":%u,\"runs_emitted\":%u,\"histogram\":[", total, runs);
    for (int k = 0; k < distinct; k++)
        append_fmt(
            buffer, capacity, length, "%s{\"rva\":\"0x%X\",\"n\":%u}", k ? "," : "", histogram[k].rva, histogram[k].n);
    append_fmt(buffer, capacity, length, "]},\n");
}
