// Header defaults of [game]: the loader takes load address, entry pc, text size and
// stack base from the PS-X EXE named by exe when the keys are absent. The built guest
// program's addresses are cross-checked against its ELF with mipsel-linux-gnu-readelf.
#include "runtime/config/game_config.h"

#include "tests/config/config_test_util.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::filesystem::path k_hello = std::filesystem::path(CORVANE_GUEST_DIR) / "hello.exe";

// Entry point and the span of the loadable segments, as readelf reports them.
struct ElfFacts {
    uint32_t entry = 0, lo = 0xFFFFFFFF, hi = 0;
};

ElfFacts readelf_facts(const std::filesystem::path& elf)
{
    ElfFacts f;
    const std::string header = run_process({"mipsel-linux-gnu-readelf", "-h", elf.string()}).out;
    std::smatch m;
    if (std::regex_search(header, m, std::regex("Entry point address:\\s+0x([0-9a-fA-F]+)")))
        f.entry = uint32_t(std::stoul(m[1], nullptr, 16));
    const std::string segments = run_process({"mipsel-linux-gnu-readelf", "-lW", elf.string()}).out;
    const std::regex load("LOAD\\s+0x[0-9a-f]+\\s+0x([0-9a-f]+)\\s+0x[0-9a-f]+\\s+0x[0-9a-f]+\\s+0x([0-9a-f]+)");
    for (std::sregex_iterator it(segments.begin(), segments.end(), load), end; it != end; ++it) {
        const uint32_t vaddr = uint32_t(std::stoul((*it)[1], nullptr, 16));
        const uint32_t memsz = uint32_t(std::stoul((*it)[2], nullptr, 16));
        if (memsz == 0)
            continue;
        f.lo = std::min(f.lo, vaddr);
        f.hi = std::max(f.hi, vaddr + memsz);
    }
    return f;
}

void put32(std::vector<uint8_t>& b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[off + i] = uint8_t(v >> (8 * i));
}

CorvaneV4::GameConfig load(const ScratchDir& dir, const std::string& game_keys)
{
    write_file(dir.path() / "CMakeLists.txt", "");
    write_file(dir.path() / "game.toml", "[game]\nname = \"T\"\n" + game_keys + "\n[recompiler]\nseeds = \"s\"\n");
    return CorvaneV4::load_game_config(dir.path() / "game.toml");
}

TEST(GameConfigExe, DefaultsFromBuiltGuestProgram)
{
    const ElfFacts elf = readelf_facts(std::filesystem::path(CORVANE_GUEST_DIR) / "hello.elf");
    ASSERT_NE(elf.entry, 0u) << "readelf gave no entry point";
    ASSERT_LT(elf.lo, elf.hi) << "readelf gave no loadable segment";

    ScratchDir dir;
    const CorvaneV4::GameConfig cfg = load(dir, "exe = \"" + k_hello.string() + "\"");
    EXPECT_EQ(cfg.exe_path, k_hello);
    EXPECT_EQ(cfg.load_address, elf.lo);
    EXPECT_EQ(cfg.entry_pc, elf.entry);
    EXPECT_EQ(cfg.text_size, (elf.hi - elf.lo + 0xFFFu) & ~0xFFFu);
    EXPECT_EQ(cfg.stack_base, 0x801FFFF0u);
}

TEST(GameConfigExe, HeaderWordsAndFallbacks)
{
    ScratchDir dir;
    std::vector<uint8_t> exe = read_file_bytes(k_hello);
    ASSERT_GT(exe.size(), 2048u);
    const uint32_t t_addr = 0x80010000;
    put32(exe, 0x10, t_addr + 0x100); // entry inside the text
    put32(exe, 0x30, 0x801FF000); // stack base
    write_file(dir.path() / "patched.exe", exe);
    CorvaneV4::GameConfig cfg = load(dir, "exe = \"patched.exe\"");
    EXPECT_EQ(cfg.entry_pc, t_addr + 0x100);
    EXPECT_EQ(cfg.stack_base, 0x801FF000u);

    // Page rounding of the text size: exact pages stay, one byte more takes a page.
    for (uint32_t t_size : { 0x1000u, 0x1001u }) {
        std::vector<uint8_t> img(2048 + t_size, 0);
        std::memcpy(img.data(), exe.data(), 2048);
        put32(img, 0x1C, t_size);
        put32(img, 0x30, 0); // no stack word: the built-in stack base
        write_file(dir.path() / "sized.exe", img);
        cfg = load(dir, "exe = \"sized.exe\"");
        EXPECT_EQ(cfg.text_size, t_size == 0x1000u ? 0x1000u : 0x2000u);
        EXPECT_EQ(cfg.stack_base, 0x801FFFF0u);
    }

    // Keys win over the header; an invalid executable only matters for absent keys.
    cfg = load(dir, "exe = \"patched.exe\"\nload_address = \"0x80020000\"\ntext_size = \"0x3000\"");
    EXPECT_EQ(cfg.load_address, 0x80020000u);
    EXPECT_EQ(cfg.text_size, 0x3000u);
    EXPECT_EQ(cfg.entry_pc, t_addr + 0x100);

    write_file(dir.path() / "broken.exe", std::vector<uint8_t>(4096, 0));
    cfg = load(dir, "exe = \"broken.exe\"\nload_address = \"0x80020000\"\ntext_size = \"0x3000\"");
    EXPECT_EQ(cfg.entry_pc, 0x80020000u);
    EXPECT_EQ(cfg.stack_base, 0x801FFFF0u);
    EXPECT_THROW(load(dir, "exe = \"broken.exe\"\ntext_size = \"0x3000\""), std::runtime_error);
}

} // namespace
