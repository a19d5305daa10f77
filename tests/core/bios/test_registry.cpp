// The backend registry from a fresh program: the built-in backend and its lookups,
// registration rules up to the full registry, activation copying the image record, and
// the built-in image record (its digests and anchors) against the ROM actually built.
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "runtime/core/bios/psx_bios_hle.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/core/util/psx_sha256.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "tests/core/bios/bios_test_util.h"
#include "tests/support/process_run.h"

namespace {

PsxBiosImage s_images[8];
PsxBiosBackend s_backends[8];

// One test, because the registry only ever grows within a process (CTest runs each test
// in a fresh one; run with others, modules loaded before may already be registered).
TEST(BiosRegistry, LookupsRegistrationAndActivation)
{
    const u32 base = psx_bios_registry_seeded_count();
    if (base == 1) {
        EXPECT_EQ(psx_bios_has_selectable(), 0);
    }
    EXPECT_EQ(psx_bios_registry[0], &OpenBIOS_psx_bios_backend);
    EXPECT_EQ(psx_bios_find("OPENBIOS"), &OpenBIOS_psx_bios_backend);
    EXPECT_EQ(psx_bios_find("openbios"), nullptr);
    EXPECT_EQ(psx_bios_find(nullptr), nullptr);
    EXPECT_EQ(psx_bios_bundled(), &OpenBIOS_psx_bios_backend);

    EXPECT_EQ(psx_bios_register(nullptr), 0);
    PsxBiosBackend no_image{};
    EXPECT_EQ(psx_bios_register(&no_image), 0);
    EXPECT_EQ(psx_bios_register(&OpenBIOS_psx_bios_backend), 1); // already there
    EXPECT_EQ(psx_bios_registry_seeded_count(), base);

    for (int i = 0; i < 8; i++) {
        s_images[i] = PsxBiosImage{};
        s_images[i].image_id = i == 0 ? nullptr : "RETAIL";
        s_images[i].crc32 = 0x1000u + i;
        s_backends[i].image = &s_images[i];
    }
    ASSERT_LE(base, 6u);
    for (u32 i = 0; i < 8 - base; i++)
        EXPECT_EQ(psx_bios_register(&s_backends[i]), 1) << i;
    EXPECT_EQ(psx_bios_register(&s_backends[8 - base]), 0); // a ninth
    EXPECT_EQ(psx_bios_registry_seeded_count(), 8u);
    EXPECT_EQ(psx_bios_has_selectable(), 1);
    EXPECT_EQ(psx_bios_find("RETAIL"), &s_backends[1]); // first match; a null id never matches
    EXPECT_EQ(psx_bios_bundled(), &OpenBIOS_psx_bios_backend);

    // Activation copies the record and resets high-level emulation.
    psx_bios_hle_configure(1, 1);
    ASSERT_NE(g_psx_bios_hle_hook, nullptr);
    ASSERT_EQ(psx_bios_activate(&s_backends[2]), 1);
    EXPECT_EQ(g_psx_bios_hle_hook, nullptr);
    s_images[2].crc32 = 0xDEADu;
    EXPECT_EQ(psx_bios_image.crc32, 0x1002u);
    EXPECT_EQ(psx_bios_activate(nullptr), 0);
    EXPECT_EQ(psx_bios_activate(&no_image), 0);
    EXPECT_EQ(psx_bios_active, &s_backends[2]);
    psx_bios_activate(&OpenBIOS_psx_bios_backend);
}

TEST(BiosRegistry, BuiltInRecordDescribesTheBuiltRom)
{
    const auto rom = read_file_bytes(std::string(CORVANE_BINARY_DIR) + "/app/bios/OpenBIOS.BIN");
    ASSERT_EQ(rom.size(), 0x80000u);
    const PsxBiosImage& img = *OpenBIOS_psx_bios_backend.image;
    EXPECT_EQ(img.size, rom.size());
    EXPECT_EQ(img.crc32, crc32_compute(rom.data(), rom.size()));
    u32 sum = 0;
    for (size_t i = 0; i < rom.size(); i += 4) {
        u32 w;
        std::memcpy(&w, &rom[i], 4);
        sum += w;
    }
    EXPECT_EQ(img.image_wordsum, sum);
    uint8_t digest[32];
    psx_sha256_compute(rom.data(), rom.size(), digest);
    char hex[65];
    for (int i = 0; i < 32; i++)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_STREQ(img.sha256, hex);
    EXPECT_STREQ(img.image_id, "OPENBIOS");
    EXPECT_EQ(img.bundled, 1);
    EXPECT_EQ(OpenBIOS_psx_bios_backend.dispatch, OpenBIOS_psx_dispatch);
    EXPECT_EQ(OpenBIOS_psx_bios_backend.dispatch_call, OpenBIOS_psx_dispatch_call);
}

// The two anchors BIOS high-level emulation needs are the shell's entry (physical) and the
// return point of DeliverEvent's handler call (as the ROM runs it), as binutils' nm reads
// them from the ELF the ROM was made from; both are translated entries.
TEST(BiosRegistry, BuiltInRecordAnchorsAreTheRomsEntries)
{
    const ProcessRun nm = run_process({"mipsel-linux-gnu-nm", std::string(CORVANE_BINARY_DIR) + "/generated/bios/bios.elf"});
    ASSERT_EQ(nm.status, 0) << nm.err;
    std::map<std::string, u32> syms;
    std::istringstream in(nm.out);
    for (std::string value, type, name; in >> value >> type >> name;)
        syms[name] = u32(std::stoull(value, nullptr, 16));
    ASSERT_TRUE(syms.count("bios_shell") && syms.count("bios_deliver_event_ret")) << nm.out;
    const PsxBiosImage& img = *OpenBIOS_psx_bios_backend.image;
    EXPECT_EQ(img.shell_entry_phys, syms["bios_shell"] & 0x1FFFFFFFu);
    EXPECT_EQ(img.deliver_event_ret, syms["bios_deliver_event_ret"]);
    EXPECT_EQ(img.deliver_event_ret & 0xFFF80000u, 0xBFC00000u);
    const PsxDispatchLayout& lay = OpenBIOS_psx_dispatch_layout;
    for (u32 key : {img.shell_entry_phys, img.deliver_event_ret & 0x1FFFFFFFu})
        EXPECT_NE(psx_dispatch_table_find(lay.table, lay.table_rows, key), nullptr) << std::hex << key;
}

// The merged table is sorted (unused rows, all-ones keys, at the end) and holds the host
// port rows, so bisection finds them.
TEST(BiosRegistry, BuiltInTableIsSortedWithTheHostPort)
{
    const PsxDispatchLayout& lay = OpenBIOS_psx_dispatch_layout;
    for (u32 i = 1; i < lay.table_rows; i++) {
        if (lay.table[i].key == 0xFFFFFFFFu)
            ASSERT_EQ(lay.table[i].fn, nullptr);
        else
            ASSERT_LT(lay.table[i - 1].key, lay.table[i].key) << i;
    }
    for (u32 key : {0x1FC00000u, 0x1FC00100u, 0x1FC00110u, 0x1FC00180u})
        EXPECT_NE(psx_dispatch_table_find(lay.table, lay.table_rows, key), nullptr) << std::hex << key;
}

} // namespace
