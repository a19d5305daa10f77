// The guest machine as the diagnostic files show it (see diag_guest.h).
#include "host/diag/diag_guest.h"

#include "host/diag/diag_fmt.h"
#include "runtime/core/bus/psx_memory.h"

// Turns guest registers and memory into pieces of the diagnostic files. diag_peek_addrs derives
// addresses from the CPU and itself uses diag_peek_bytes to fetch the instruction before the
// return address; diag_append_peek turns an address into JSON through the same function. The two
// append functions write several pieces but put *length back if one does not fit, so the text
// gains the whole of their output or none of it.
void diag_peek_addrs(const CPUState* cpu, DiagPeekAddrs* out)
{
    *out = {};
    if (!cpu)
        return;
    const u32 ra = cpu->gpr[31] & ~3u;
    const u32 s0 = cpu->gpr[16] & ~3u;
    out->ra = ra < 32 ? ra : ra - 32;
    out->s0 = s0 < 16 ? s0 : s0 - 16;
    if (ra < 8)
        return;
    // A MIPS jump and link returns past its delay slot, so the jump sits 8 bytes before ra.
    const u32 site = ra - 8;
    const u8* bytes = nullptr;
    if (diag_peek_bytes(site, 4, &bytes) < 4)
        return;
    const u32 word = u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
    const u32 op = word >> 26;
    if (op == 2 || op == 3) {
        // The 26-bit field counts words, and the top four bits are taken from site: word
        // 0x0C008000 at 0x80010000 gives 0x80020000.
        out->jal = ((word & 0x03FFFFFFu) << 2) | (site & 0xF0000000u);
        out->has_jal = 1;
    }
}

u32 diag_peek_bytes(u32 address, u32 wanted, const u8** bytes)
{
    *bytes = nullptr;
    if ((address & 0x1FFFFC00u) == 0x1F800000u) {
        const u8* pad = memory_get_scratchpad_ptr();
        if (!pad)
            return 0;
        const u32 at = address & (PSX_SCRATCHPAD_SIZE - 1);
        *bytes = pad + at;
        return wanted < PSX_SCRATCHPAD_SIZE - at ? wanted : PSX_SCRATCHPAD_SIZE - at;
    }
    // Dropping the segment bits makes 0x80010000 and 0xA0010000 the same physical 0x00010000.
    const u32 phys = address & 0x1FFFFFFFu;
    const u8* ram = memory_get_ram_ptr();
    const u32 size = memory_get_ram_bytes();
    if (phys >= PSX_RAM_MAX || !ram || size == 0)
        return 0;
    const u32 at = phys & g_psx_ram_mask;
    if (at >= size)
        return 0;
    *bytes = ram + at;
    return wanted < size - at ? wanted : size - at;
}

int diag_append_peek(
    char* buffer, size_t capacity, size_t* length, const char* key, u32 address, u32 wanted, int with_comma)
{
    const size_t start = *length;
    const u8* bytes = nullptr;
    // Outside both memories n is 0, and the object is still written, with an empty hex text.
    const u32 n = diag_peek_bytes(address, wanted, &bytes);
    const int ok = append_fmt(buffer, capacity, length, "%s\"%s\":{\"addr\":\"0x%08X\",\"len\":%u,\"hex\":\"",
                       with_comma ? "," : "", key, address, n)
        && diag_append_hex(buffer, capacity, length, bytes, n) && diag_append(buffer, capacity, length, "\"}");
    if (!ok) {
        *length = start;
        buffer[start] = '\0';
    }
    return ok;
}

int diag_append_cpu_members(char* buffer, size_t capacity, size_t* length, const CPUState* cpu)
{
    static const CPUState k_zero = {};
    const CPUState* c = cpu ? cpu : &k_zero;
    const size_t start = *length;
    const u32 sr = c->cop0[12];
    int ok = append_fmt(buffer, capacity, length,
        "\"pc\":\"0x%08X\",\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"sr\":\"0x%08X\",\"cause\":\"0x%08X\","
        "\"epc\":\"0x%08X\",\"iec\":%u,\"im2\":%u,\"gpr\":[",
        c->pc, c->hi, c->lo, sr, c->cop0[13], c->cop0[14], sr & 1u, (sr >> 10) & 1u);
    // Stops at the first register that does not fit.
    for (int i = 0; i < 32 && ok; i++)
        ok = append_fmt(buffer, capacity, length, "%s\"0x%08X\"", i ? "," : "", c->gpr[i]);
    ok = ok && diag_append(buffer, capacity, length, "]");
    if (!ok) {
        *length = start;
        buffer[start] = '\0';
    }
    return ok;
}
