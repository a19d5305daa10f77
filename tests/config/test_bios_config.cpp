// BIOS profiles: a full profile, the defaults, the [game] alias, the image look-up by
// model token, and each refusal with its message.
#include "runtime/config/bios_config.h"
#include "tests/config/user_config_util.h"

using namespace user_config_test;

namespace {

const char* k_program = "[program]\nname = \"OpenBIOS\"\nrom = \"SCPH-1001.BIN\"\nload_address = \"BFC00000\"\n"
                        "text_size = \"80000\"\n";
const char* k_recompiler = "[recompiler]\nseeds = \"seeds.txt\"\n";

std::string error_of(const std::filesystem::path& p)
{
    try {
        CorvaneV4::load_bios_config(p);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(BiosConfig, FullProfile)
{
    ScratchDir dir;
    write_file(dir.path() / "CMakeLists.txt", "");
    write_file(dir.path() / "bios" / "ps-1001.Rom", "x"); // found by its model token, 1001
    const std::filesystem::path p = dir.path() / "cfg" / "bios.toml";
    write_file(p, R"(
[game]
name = "ignored"
[program]
name = "OpenBIOS"
id = "obios"
rom = "bios/SCPH-1001.BIN"
load_address = "0xBFC00000"
entry_pc = "BFC00100"
text_size = "80000"
[program.image]
sha256 = "ab"
redistributable = true
[recompiler]
seeds = "seeds/bios.txt"
strict = false
[[recompiler.bios_vectors]]
ram_addr = "A0"
index_reg = 9
table_rom_addr = "BFC10000"
table_count = 190
[[recompiler.bios_aliases]]
ram_addr = "80001000"
target_key = "A0"
[recompiler.address_model]
normalize_mask = "0x1fffffff"
[[recompiler.address_model.copy]]
name = "kernel"
rom_lo = "BFC10000"
rom_hi = "BFC20000"
ram_lo = "500"
runtime_base = "0"
dispatch_key = "ram"
kernel_bless = true
[[recompiler.install_slots]]
ram_addr = "80000080"
[[recompiler.install_slots]]
ram_addr = "C0"
len = "20"
resume = "none"
[recompiler.runtime_exports]
shell_entry_phys = "30000"
)");
    const CorvaneV4::BiosConfig c = CorvaneV4::load_bios_config(p);
    EXPECT_EQ(c.project_root, dir.path());
    EXPECT_EQ(c.name, "OpenBIOS");
    EXPECT_EQ(c.id, "obios");
    EXPECT_EQ(c.rom_path, dir.path() / "bios" / "ps-1001.Rom");
    EXPECT_EQ(c.load_address, 0xBFC00000u);
    EXPECT_EQ(c.entry_pc, 0xBFC00100u);
    EXPECT_EQ(c.text_size, 0x80000u);
    EXPECT_TRUE(c.redistributable);
    EXPECT_EQ(c.sha256, "ab");
    EXPECT_EQ(c.seeds_path, dir.path() / "seeds/bios.txt");
    EXPECT_EQ(c.out_dir, dir.path() / "generated");
    EXPECT_FALSE(c.strict);
    EXPECT_EQ(c.out_stem, "SCPH-1001");
    EXPECT_EQ(c.bios_vectors, (std::vector<CorvaneV4::BiosVectorTable> { { 0xA0, 9, 0xBFC10000, 190, 0 } }));
    EXPECT_EQ(c.bios_aliases, (std::vector<CorvaneV4::BiosAlias> { { 0x80001000, 0xA0 } }));
    EXPECT_EQ(c.copies,
        (std::vector<CorvaneV4::BiosAddrCopy> { { "kernel", 0xBFC10000, 0xBFC20000, 0x500, 0, true, true } }));
    EXPECT_EQ(c.install_slots,
        (std::vector<CorvaneV4::BiosInstallSlot> { { 0x80000080, 16, 0 }, { 0xC0, 0x20, 2 } }));
    EXPECT_EQ(c.shell_entry_phys, 0x30000u);
    EXPECT_EQ(c.deliver_event_ret, 0u);

    // [game] alone, entry_pc defaulting to load_address, exe when rom is absent.
    write_file(p, "[game]\nname = \"g\"\nexe = \"other.bin\"\nload_address = \"BFC00000\"\ntext_size = \"1\"\n"
        + std::string(k_recompiler));
    const CorvaneV4::BiosConfig g = CorvaneV4::load_bios_config(p);
    EXPECT_EQ(g.entry_pc, 0xBFC00000u);
    EXPECT_EQ(g.rom_path, dir.path() / "other.bin");
    EXPECT_EQ(g.out_stem, "other");
}

TEST(BiosConfig, Refusals)
{
    ScratchDir dir;
    write_file(dir.path() / "CMakeLists.txt", "");
    const std::filesystem::path p = dir.path() / "bios.toml";
    const std::string ps = p.string();
    EXPECT_EQ(error_of(p), "config file not found: " + ps);

    struct Row {
        std::string body;
        std::string message; // "" for a library error (any text)
    };
    const std::vector<Row> rows = {
        { std::string(k_program) + k_recompiler + "[runtime]\n", ps + ": a BIOS profile has no [runtime] block" },
        { k_recompiler, ps + ": missing [program] (or [game]) block" },
        { "[program]\nname = \"n\"\nload_address = \"0\"\ntext_size = \"0\"\n" + std::string(k_recompiler),
            ps + ": [program] missing 'rom' or 'exe' field" },
        { k_program, ps + ": missing [recompiler] block" },
        { std::string(k_program) + "[recompiler]\n", ps + ": [recompiler] missing 'seeds' field" },
        { std::string(k_program) + k_recompiler + "[recompiler.address_model]\nnormalize_mask = \"FFFFFFFF\"\n",
            ps + ": address_model.normalize_mask must be 0x1FFFFFFF" },
        { std::string(k_program) + k_recompiler
                + "[[recompiler.address_model.copy]]\nname = \"k\"\nrom_lo = \"0\"\nrom_hi = \"0\"\nram_lo = \"0\"\n"
                  "runtime_base = \"0\"\ndispatch_key = \"RAM\"\n",
            ps + ": address_model.copy 'k': dispatch_key must be \"ram\" or \"rom\", got 'RAM'" },
        { std::string(k_program) + k_recompiler + "[[recompiler.install_slots]]\nram_addr = \"80\"\nresume = \"Jalr\"\n",
            ps + ": install_slots 0x00000080: resume must be \"jalr\", \"fallthrough\" or \"none\", got 'Jalr'" },
        { "[program\n", "TOML syntax error in " + ps + ": " },
        { std::string(k_program) + k_recompiler + "bios_vectors = 1\n", "" },
        { std::string(k_program) + k_recompiler + "[[recompiler.bios_aliases]]\nram_addr = \"1\"\n", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        write_file(p, row.body);
        const std::string e = error_of(p);
        EXPECT_NE(e, "");
        EXPECT_EQ(e.substr(0, row.message.size()), row.message);
    }
}
