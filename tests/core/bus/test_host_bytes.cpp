// A run of host byte stores in one call (psx_host_write_bytes, how a program is loaded at
// boot) leaves guest RAM and every tracking state exactly as psx_host_write_byte of each byte
// does: on plain RAM, over the kernel pages, an executed-code page, a watched overlay page, the
// guarded text, through another segment, into KSEG2, up to and across the top of RAM and with the last
// store tracked.
#include <vector>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/psx_machine.h"
#include "tests/support/machine_fixture.h"

namespace {

// Everything a host store may change, read back whole; the counters and generations, which
// run on across resets, as their change since the stores began.
struct Seen {
    std::vector<u8> ram;
    u64 stores;
    u32 code_gen, exec_pc_gen, watch_sum, last_store;
    std::vector<u32> words;

    bool operator==(const Seen&) const = default;
};

Seen counters()
{
    Seen s{};
    s.stores = g_guest_store_count;
    s.code_gen = g_dirty_ram_code_gen;
    s.exec_pc_gen = g_dirty_ram_exec_pc_gen;
    s.watch_sum = overlay_watch_pagegen_sum(0, g_psx_ram_size);
    return s;
}

template <size_t N>
void append(std::vector<u32>& to, const u32 (&from)[N])
{
    to.insert(to.end(), from, from + N);
}

Seen seen(const Seen& before)
{
    Seen s = counters();
    s.stores -= before.stores;
    s.code_gen -= before.code_gen;
    s.exec_pc_gen -= before.exec_pc_gen;
    s.watch_sum -= before.watch_sum;
    s.ram.assign(g_psx_ram, g_psx_ram + g_psx_ram_size);
    s.last_store = g_guest_last_store_addr;
    append(s.words, g_dirty_ram_exec_page_bitmap);
    append(s.words, g_dirty_ram_exec_pc_bitmap);
    append(s.words, overlay_watch_bitmap);
    append(s.words, g_text_modified_pages);
    append(s.words, g_text_verified_chunks);
    append(s.words, g_store_attention_chunks);
    for (u32 i = 0; i < dirty_ram_get_bitmap_word_count(); i++)
        s.words.push_back(dirty_ram_get_bitmap_word(i));
    return s;
}

class HostBytes : public MachineTest {};

TEST_F(HostBytes, OneCallStoresAsTheBytesOneByOne)
{
    static u8 reference[0x3000];
    for (u32 i = 0; i < sizeof reference; i++)
        reference[i] = u8(i * 7 + 1);
    struct Case {
        const char* what;
        u32 addr, n;
        void (*arrange)();
    };
    const Case cases[] = {
        {"plain RAM", 0x80012345u, 70001, [] {}},
        {"over the kernel pages", 0x8000F800u, 0x1000, [] {}},
        {"over an executed page", 0x8001F000u, 0x3000, [] { dirty_ram_note_exec_pc(0x20104u); }},
        {"over a watched page", 0x8002F800u, 0x1000, [] { overlay_watch_set_range(0x30000u, 0x1000); }},
        {"over the guarded text", 0x80040800u, 0x1000,
         [] { dirty_ram_register_text_image(0x41000u, reference, sizeof reference); }},
        {"in another segment", 0xA0150003u, 4097, [] {}},
        {"into KSEG2, which drops them", 0xC0010000u, 64, [] {}},
        {"with the last store tracked", 0x80060000u, 64, [] { g_psx_track_last_store = 1; }},
        {"ending at the top of RAM", 0x801FFF00u, 0x100, [] {}},
        {"across the top of RAM into its start", 0x801FFF80u, 0x100, [] {}},
    };
    std::vector<u8> bytes(70001);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = u8(i * 31 + 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seen one_by_one, at_once;
        for (int bulk = 0; bulk < 2; bulk++) {
            psx_machine_reset(&cpu, test_bios_path().c_str());
            g_psx_track_last_store = 0;
            g_guest_last_store_addr = 0x12345678u;
            c.arrange();
            const Seen before = counters();
            if (bulk) {
                psx_host_write_bytes(c.addr, bytes.data(), c.n);
            } else {
                for (u32 i = 0; i < c.n; i++)
                    psx_host_write_byte(c.addr + i, bytes[i]);
            }
            (bulk ? at_once : one_by_one) = seen(before);
        }
        g_psx_track_last_store = 0;
        EXPECT_EQ(one_by_one.stores, c.n);
        EXPECT_TRUE(one_by_one == at_once);

        u32 wrong = 0; // the bytes not where the 2 MiB RAM mirrors their address (KSEG2: none there)
        for (u32 i = 0; i < c.n; i++)
            wrong += (one_by_one.ram[(c.addr + i) & 0x1FFFFFu] == bytes[i]) == (c.addr >= 0xC0000000u);
        EXPECT_EQ(wrong, 0u);
    }
}

} // namespace
