// The guarded executable writes on the guest program mod_writes, interpreted and translated:
// the guards are its load-immediate words as mipsel-linux-gnu-objdump shows them; at the
// entry address every write applies (the printed values change) or, when one guard differs,
// none does and the address is named; a save state taken after the writes reapplies them on
// load, one taken after a rejection writes nothing; the session fingerprint's texts.
#include <gtest/gtest.h>

#include <regex>

#include "runtime/snapshot/snapshot.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/guest_runner.h"
#include "tests/support/process_run.h"

// Pairs with guest_mod_writes::k_psx_game_tables, which run_program() hands to run_both_ways() for
// the translated run.
GUEST_TRANSLATION(mod_writes)

using namespace CorvaneV4;

namespace {

// One guest instruction: where it sits, and its 32-bit word as a number. objdump prints the word
// as eight hex digits, so it needs no byte swap here; le() makes the memory order.
struct Immediate {
    u32 address = 0;
    u32 word = 0;
};

// The load-immediate of v0 in function name, from objdump's disassembly of the ELF.
Immediate load_immediate(const std::string& name)
{
    const ProcessRun r = run_process({"mipsel-linux-gnu-objdump", "-d", CORVANE_GUEST_DIR "/mod_writes.elf"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The colon and line end pick the heading of the function's own listing. A jump to the
    // function also prints its name in angle brackets, but without the colon.
    const size_t at = r.out.find("<" + name + ">:\n");
    // A gtest ASSERT needs a void function, so this helper can only record a failure with EXPECT
    // and go on.
    EXPECT_NE(at, std::string::npos);
    std::smatch m;
    // Cutting at the next blank line keeps the search inside this function, so the li of a later
    // one can't be taken. For the last function no blank line may follow; npos then makes substr
    // run to the end.
    const std::string body = r.out.substr(at, r.out.find("\n\n", at) - at);
    // Group 1 is the address and group 2 the instruction word. regex_search stops at the first li
    // into v0.
    const std::regex line("([0-9a-f]{8}):\\s+([0-9a-f]{8})\\s+li\\s+v0,");
    EXPECT_TRUE(std::regex_search(body, m, line)) << body;
    return {u32(std::stoul(m[1], nullptr, 16)), u32(std::stoul(m[2], nullptr, 16))};
}

// Lowest byte first, the order guest RAM holds a word in: 0x12345678 gives 78 56 34 12.
std::vector<uint8_t> le(u32 word) { return {u8(word), u8(word >> 8), u8(word >> 16), u8(word >> 24)}; }

// The entry address is the little-endian word at 0x10 of the executable's header. Its last byte is
// at 0x13, so a file shorter than 0x14 bytes gives 0.
u32 exe_entry()
{
    const std::vector<u8> exe = read_file_bytes(CORVANE_GUEST_DIR "/mod_writes.exe");
    return exe.size() >= 0x14 ? u32(exe[0x10]) | u32(exe[0x11]) << 8 | u32(exe[0x12]) << 16 | u32(exe[0x13]) << 24
                              : 0;
}

// The mask keeps the low 21 bits, an offset within 2 MiB of RAM, so 0x80010000 reads at 0x10000.
// memcpy takes the word in the host's byte order, which equals the guest's on a little-endian
// host.
u32 ram_word(u32 address)
{
    u32 w;
    std::memcpy(&w, memory_get_ram_ptr() + (address & 0x1FFFFF), 4);
    return w;
}

// Builds a plan from the guards, runs the guest with it and restores save states. The Bool
// parameter selects how the guest is run. stdout_text and stderr_text hold just the latest
// captured step, run_program() or load_and_notify(), so check them before the next one.
class MainWrites : public GuestBothWays<DispatchTest> {
protected:
    // Read from the built ELF for each test, so addresses and guards follow the guest program when
    // it is rebuilt.
    Immediate value = load_immediate("mod_value"), other = load_immediate("mod_other");

    // 17 becomes 42 (the whole word), 0x1234 becomes 0x5678 (a field of the low half).
    ModResolution plan(bool good_guards = true) const
    {
        // The immediate of li is the low half of the word. Keeping the high half leaves operation
        // and register alone: a low half of 0x0011 (17) becomes 0x002A (42).
        ModResolution::Write whole = disc_write(ModPatchTarget::main_exe, value.address, le(value.word),
                                                le((value.word & 0xFFFF0000u) | 42));
        // The replacement is empty because this write changes only the field added below. The
        // guard still covers all four bytes.
        ModResolution::Write sparse = disc_write(ModPatchTarget::main_exe, other.address, le(other.word), {});
        // At offset 0, bytes 78 56 read as 0x5678, printed by the guest as 22136. Bytes 2 and 3
        // are guarded but not written.
        sparse.fields.push_back({0, {0x78, 0x56}});
        // Spoils only the second guard byte of the second write. The rejection must therefore name
        // other.address + 1, and the first write, whose guard still matches, must be held back
        // too.
        if (!good_guards)
            sparse.expected[1] ^= 0x01;
        // The third write has a different target, the disc's user data, so the plan is not made of
        // executable writes alone.
        return plan_of({whole, sparse, disc_write(ModPatchTarget::disc_user, 4096, {1}, {2})});
    }

    std::string run_program()
    {
        // Drops the output of an earlier run, so the returned text belongs to this run.
        run = GuestRun{};
        // Capturing has to start before the run, because the plan's message is printed when the
        // guest reaches its entry address. The guest's own output arrives in run.out instead.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        run_both_ways("mod_writes", &guest_mod_writes::k_psx_game_tables);
        stdout_text = testing::internal::GetCapturedStdout();
        stderr_text = testing::internal::GetCapturedStderr();
        return run.out;
    }

    std::vector<u8> save()
    {
        u8* data = nullptr;
        size_t size = 0;
        // The 1 and 2 must match those given to boot_state_load_buffer() in load_and_notify().
        EXPECT_EQ(boot_state_save_buffer(&cpu, 1, 2, &data, &size), 1);
        std::vector<u8> out(data, data + size);
        // The buffer belongs to the caller and is released with free, after its bytes are copied.
        std::free(data);
        return out;
    }
    void load_and_notify(const std::vector<u8>& state)
    {
        // Memory must be restored before the notification, which compares and patches what RAM
        // then holds. A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(boot_state_load_buffer(state.data(), state.size(), 1, 2, &cpu), 1);
        // Started after the load, so the texts hold only what the notification prints.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        mod_runtime_on_savestate_loaded();
        stdout_text = testing::internal::GetCapturedStdout();
        stderr_text = testing::internal::GetCapturedStderr();
    }

    std::string stdout_text, stderr_text;
};

} // namespace

TEST_P(MainWrites, AllWritesAtTheEntryAndReappliedAfterARestore)
{
    LiveDisc live("", exe_entry());
    ASSERT_TRUE(live.install(plan()));
    // 22136 is 0x5678, the sparse field's value.
    EXPECT_EQ(run_program(), "value 42 other 22136\n");
    EXPECT_EQ(stdout_text, std::string("corvane: applied mod plan ") + k_test_fp + "\n");
    EXPECT_TRUE(LiveDisc::mods().main_writes_decided);
    const std::vector<u8> state = save();
    // The same plan committed again (undecided): a restore of that state finds the planned
    // bytes in place of the guards and applies the writes.
    ASSERT_TRUE(live.install(plan()));
    // Wipes the patched code, so the words checked below can come only from the restored state and
    // the reapplied writes.
    std::memset(memory_get_ram_ptr() + (value.address & 0x1FFFFF), 0, 16);
    load_and_notify(state);
    EXPECT_EQ(stdout_text, std::string("corvane: reapplied mod plan ") + k_test_fp + " after savestate restore\n");
    EXPECT_EQ(stderr_text, "");
    EXPECT_EQ(ram_word(value.address), (value.word & 0xFFFF0000u) | 42);
    EXPECT_EQ(ram_word(other.address), (other.word & 0xFFFF0000u) | 0x5678);
    EXPECT_TRUE(LiveDisc::mods().main_writes_decided);
    // A restore of memory that holds neither the guards nor the planned bytes writes nothing.
    ASSERT_TRUE(live.install(plan()));
    u8* ram = memory_get_ram_ptr();
    // Byte 2 of the second instruction is guarded but lies outside its two-byte field. It now
    // differs from both the guard and the planned result, while bytes 0 and 1 still hold the
    // planned 78 56, so the first mismatch is at other.address + 2.
    ram[(other.address & 0x1FFFFF) + 2] ^= 0x40;
    const std::vector<u8> changed = save();
    ASSERT_TRUE(live.install(plan()));
    load_and_notify(changed);
    char where[16];
    std::snprintf(where, sizeof where, "0x%08X", other.address + 2);
    EXPECT_EQ(stderr_text, std::string("corvane: mod plan ") + k_test_fp + " rejected after savestate restore at " +
                               where + " (expected-byte guard failed)\n");
    EXPECT_EQ(stdout_text, "");
    // A rejected restore leaves the plan undecided.
    EXPECT_FALSE(LiveDisc::mods().main_writes_decided);
}

TEST_P(MainWrites, OneWrongGuardWritesNothingAndARestoreStaysUnmodified)
{
    LiveDisc live("", exe_entry());
    ASSERT_TRUE(live.install(plan(false)));
    // 4660 is 0x1234, the immediate the guest was built with.
    EXPECT_EQ(run_program(), "value 17 other 4660\n") << "not even the first write";
    char where[16];
    std::snprintf(where, sizeof where, "0x%08X", other.address + 1);
    EXPECT_EQ(stderr_text, std::string("corvane: mod plan ") + k_test_fp + " rejected at " + where +
                               " (expected-byte guard failed; booting unmodified)\n");
    EXPECT_EQ(stdout_text, "");
    EXPECT_TRUE(LiveDisc::mods().main_writes_rejected);
    const std::vector<u8> state = save();
    load_and_notify(state);
    // After a rejection at the entry, a restore neither writes nor repeats the message.
    EXPECT_EQ(stdout_text, "");
    EXPECT_EQ(stderr_text, "");
    EXPECT_EQ(ram_word(value.address), value.word);
    EXPECT_EQ(ram_word(other.address), other.word);
    // The entry address again changes nothing.
    mod_runtime_on_dispatch(exe_entry());
    EXPECT_EQ(ram_word(value.address), value.word);
}

// Bool() yields false and true, so each MainWrites test runs twice, and guest_way_name labels the
// two.
INSTANTIATE_TEST_SUITE_P(BothWays, MainWrites, ::testing::Bool(), guest_way_name);

TEST(PlanFingerprints, SessionVerificationTexts)
{
    LiveDisc live("");
    std::string error = "untouched";
    mod_runtime_set_session_plan_fp("");
    // An empty session fingerprint means there is nothing to compare: the check passes and leaves
    // the error text alone.
    EXPECT_TRUE(mod_runtime_verify_session_plan_fp(&error)) << "no session fingerprint";
    EXPECT_EQ(error, "untouched");
    const std::string here = mod_runtime_plan_fingerprint_portable();
    ASSERT_EQ(here.size(), 64u) << "the empty plan of this catalogue";
    mod_runtime_set_session_plan_fp(here);
    EXPECT_TRUE(mod_runtime_verify_session_plan_fp(&error));
    // 64 digits like the real one, but different. The message quotes only the first 16 of each
    // side.
    const std::string host = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
    mod_runtime_set_session_plan_fp(host);
    EXPECT_FALSE(mod_runtime_verify_session_plan_fp(&error));
    EXPECT_EQ(error, "this machine resolves the session's mods differently from the host (host fedcba9876543210, "
                     "here " + here.substr(0, 16) + ")");
    LiveDisc::mods().initialized = false; // no portable fingerprint here
    EXPECT_FALSE(mod_runtime_verify_session_plan_fp(&error));
    EXPECT_EQ(error, "this machine resolves the session's mods differently from the host");
    // The session fingerprint outlives this test, so it is emptied for the ones that follow.
    mod_runtime_set_session_plan_fp("");
}

TEST(PlanFingerprints, ResourceBytesAndActivePackages)
{
    LiveDisc live("");
    ModPackage package;
    package.id = "p";
    ModResolution plan = plan_with_resource({9, 8, 7});
    // The plan keeps a pointer to this local package, not a copy.
    plan.packages.push_back(&package);
    // Another feature's plugin, and a resource of its own without verified bytes.
    plan.plugins.push_back({"test.other", "p", "g", false, false});
    // Starts as a copy of the verified resource; the lines below give it another feature and id
    // and take away its media.
    plan.resources.push_back(plan.resources.front());
    plan.resources.back().feature_id = "g";
    plan.resources.back().resource_id = "unverified";
    plan.resources.back().media = nullptr;
    ASSERT_TRUE(live.install(plan));
    // A non-null junk pointer and a non-zero size, so the checks below show that a refused call
    // clears both outputs.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(1);
    uint64_t size = 1;
    EXPECT_EQ(psx_mod_current_resource_bytes("bytes", &data, &size), 0) << "no plugin callback running";
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    live.activate();
    // ASSERT, because the next line reads through data.
    ASSERT_EQ(psx_mod_current_resource_bytes("bytes", &data, &size), 1);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(psx_mod_current_resource_bytes("other", &data, &size), 0);
    EXPECT_EQ(psx_mod_current_resource_bytes("", &data, &size), 0);
    // Now the feature g asks. A resource is looked up for the feature of the running plugin, so
    // sharing the package p is not enough.
    LiveDisc::mods().current_plugin = &LiveDisc::mods().plan.plugins[1];
    EXPECT_EQ(psx_mod_current_resource_bytes("bytes", &data, &size), 0) << "p/f's resource, asked by p/g";
    EXPECT_EQ(psx_mod_current_resource_bytes("unverified", &data, &size), 0) << "no media";
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(mod_runtime_snapshot_package_active("p"), 1);
    EXPECT_EQ(mod_runtime_snapshot_package_active("q"), 0);
    EXPECT_EQ(mod_runtime_snapshot_package_active(nullptr), 0);
    // With this flag set the package counts as inactive although the plan still lists it.
    LiveDisc::mods().own_view_plan = true;
    EXPECT_EQ(mod_runtime_snapshot_package_active("p"), 0);
    LiveDisc::mods().own_view_plan = false;
    LiveDisc::mods().initialized = false;
    EXPECT_EQ(mod_runtime_snapshot_package_active("p"), 0);
}
