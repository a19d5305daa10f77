// recomp's site list for the mod runtime's hooks, on the guest program mod_hooks: a hooked
// function's entry and a hooked instruction appear in the translation as calls with the
// instruction's word; a hook line carrying a word, an unknown family and an address beyond
// 32 bits are refused with the line named; a hook where the translation has no function
// start or instruction is said on standard error.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

struct Translation {
    ProcessRun run;
    std::string code;
};

Translation translate(const std::string& sites)
{
    ScratchDir dir;
    write_file(dir / "sites.txt", sites);
    Translation t;
    t.run = run_process({CORVANE_RECOMP, "--namespace", "t", "--ws-sites", (dir / "sites.txt").string(), "-o",
                         (dir / "out.cpp").string(), CORVANE_GUEST_DIR "/mod_hooks.elf"});
    if (t.run.status == 0)
        t.code = read_file_text(dir / "out.cpp");
    return t;
}

u32 symbol(const std::string& name)
{
    const ProcessRun nm = run_process({"mipsel-linux-gnu-nm", CORVANE_GUEST_DIR "/mod_hooks.elf"});
    const size_t at = nm.out.find(" T " + name + "\n");
    EXPECT_NE(at, std::string::npos) << name;
    return at == std::string::npos ? 0 : u32(std::stoul(nm.out.substr(at - 8, 8), nullptr, 16));
}

std::string hex(u32 v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08Xu", v);
    return b;
}

TEST(RecompModSites, HooksAtTheListedFunctionsAndInstructions)
{
    const u32 add = symbol("hook_add"), site = symbol("hook_site");
    // KSEG1 and KUSEG forms name the same physical addresses.
    const Translation t = translate("mod_function_entry " + std::to_string(add | 0x20000000u) +
                                    "\nmod_instruction " + std::to_string(site & 0x1FFFFFFFu) + "\n");
    ASSERT_EQ(t.run.status, 0) << t.run.err;
    EXPECT_EQ(t.run.err, "");
    EXPECT_NE(t.code.find("if (psx_mod_function_entry(cpu, " + hex(add) + ")) goto epilogue;"), std::string::npos);
    EXPECT_NE(t.code.find("psx_mod_instruction(cpu, " + hex(site) + ", 0x03E00008u);"), std::string::npos)
        << "hook_site begins with jr ra";
    size_t calls = 0;
    for (size_t at = 0; (at = t.code.find("psx_mod_", at)) != std::string::npos; at++)
        calls++;
    EXPECT_EQ(calls, 2u) << "nothing else is hooked";
}

TEST(RecompModSites, BadLinesAreRefusedAndUnplacedHooksSaid)
{
    for (const char* bad : {"mod_instruction 0x80010000 0x03E00008", "mod_entry 0x80010000",
                            "mod_function_entry 0x100000000", "mod_function_entry"}) {
        const Translation t = translate(std::string("mod_function_entry 0x80010000\n") + bad + "\n");
        EXPECT_NE(t.run.status, 0) << bad;
        EXPECT_NE(t.run.err.find("sites.txt:2: not a widescreen site line"), std::string::npos) << bad << ": " << t.run.err;
    }
    const Translation t = translate("mod_function_entry 0x80010004\nmod_instruction 0x80700000\nmod_instruction 0xFFFFFFFF\n");
    ASSERT_EQ(t.run.status, 0) << t.run.err;
    EXPECT_NE(t.run.err.find("recomp: mod function entry 0x00010004 is no function start here"), std::string::npos)
        << t.run.err;
    EXPECT_NE(t.run.err.find("recomp: mod instruction site 0x00700000 is in no translated function"), std::string::npos)
        << t.run.err;
    EXPECT_NE(t.run.err.find("site 0x1FFFFFFF is in"), std::string::npos) << "the highest address is one";
}

} // namespace
