// The resident loader serving our loader program's calls from the pack of the localisation
// disc: the file's bytes within one call and no drive command, each sector's header as the
// Python model gives it, every fallback left to the disc with its event or counter, and
// each broken contract halting the run in a child process.
#include <gtest/gtest.h>

#include <sstream>

#include "game/features/velk_localization.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/media/cdrom/cdrom_internal.h"
#include "tests/game/features/resident_fixture.h"

namespace {

// The Python model of the headers: BCD minute, second, frame of lba + 150, mode 2, then
// file, channel, submode (0x89 on the last sector, else 0x08), coding twice.
std::string python_headers(uint32_t lba, uint32_t sectors)
{
    // Twelve bytes come out per sector: minute, second, frame and mode, then the four subheader
    // bytes twice. A minute is 4500 frames (60 seconds of 75), so lba 0 gives t = 150 and the
    // address 00:02:00. The arithmetic stays in Python so that the expected value shares no code
    // with the loader under test.
    const char* model = "import sys\n"
                        "lba, n = int(sys.argv[1]), int(sys.argv[2])\n"
                        "bcd = lambda v: (v // 10) * 16 + v % 10\n"
                        "out = b''\n"
                        "for k in range(n):\n"
                        "    t = lba + k + 150\n"
                        "    sub = 0x89 if k == n - 1 else 0x08\n"
                        "    out += bytes([bcd(t // 4500), bcd(t // 75 % 60), bcd(t % 75), 2]) + bytes([0, 0, sub, 0]) * 2\n"
                        "print(out.hex())\n";
    const ProcessRun run = run_process({"python3", "-c", model, std::to_string(lba), std::to_string(sectors)});
    EXPECT_EQ(run.status, 0) << run.err;
    // Cuts the newline that print adds, since guest_hex returns none. Without a newline find gives
    // npos and the whole output is kept.
    return run.out.substr(0, run.out.find('\n'));
}

// Lowercase digits without separators, the form bytes.hex() prints in the Python model, so the two
// strings compare directly.
std::string guest_hex(uint32_t at, uint32_t n)
{
    std::ostringstream s;
    // Two digits and the terminating null that snprintf writes.
    char two[3];
    for (uint32_t k = 0; k < n; k++) {
        std::snprintf(two, sizeof two, "%02x", psx_read_byte(at + k));
        s << two;
    }
    return s.str();
}

std::vector<uint8_t> guest_bytes(uint32_t at, uint32_t n)
{
    std::vector<uint8_t> out(n);
    for (uint32_t k = 0; k < n; k++)
        out[k] = uint8_t(psx_read_byte(at + k));
    return out;
}

// Events the loader recorded as not served, and as served.
std::pair<int, int> arc_events()
{
    // The counts cover whatever the event log returns, earlier loads included, so callers take
    // them before a load and compare the difference afterwards.
    std::vector<char> buf(1 << 20);
    EXPECT_EQ(psx_resident_events_json(buf.data(), uint32_t(buf.size()), 0, ~0ull, 8192), 1);
    int refused = 0, served = 0;
    // buf.data() is parsed as a C string, so parsing ends at the terminating null and the unused
    // rest of the buffer plays no part.
    const nlohmann::json events = nlohmann::json::parse(buf.data());
    for (const nlohmann::json& e : events["entries"])
        if (e["op"] == "velk.arc-request")
            (e["served"] == 1 ? served : refused)++;
    // Refused comes first; the structured bindings and make_pair comparisons in the tests depend
    // on this order.
    return {refused, served};
}

} // namespace

// Runs one archive row and one raw row through the same checks. Counters, events and command
// history are read before the request, because the checks are on what this one load adds.
TEST_F(VelkResidentTest, AServedLoadDeliversTheFileInOneCallWithoutTheDrive)
{
    struct Case {
        uint32_t index;
        bool archive;
    };
    for (const Case c : {Case{64, true}, Case{74, false}}) {
        SCOPED_TRACE(c.index);
        const CdCommandRecord* history = nullptr;
        const uint64_t commands = cdrom_debug_get_command_history(&history);
        const uint64_t requests = mod_counter_value("velk.resident.requests");
        const uint64_t sectors = mod_counter_value("velk.resident.sectors");
        const auto [refused, served] = arc_events();
        request(c.index, c.archive, 0x80040000);
        EXPECT_EQ(load(c.archive), 1u) << "served, not left to the guest's own loader";
        // Rounds up to whole sectors: 2048 bytes give 1 and 2049 give 2. The header area, the
        // sector counter and the Python model all use this n.
        const uint32_t size = file_size(c.index), n = (size + 2047) / 2048;
        EXPECT_EQ(sha256_hex(guest_bytes(0x80040000, size)), refs_[c.index]["sha256"].get<std::string>());
        EXPECT_EQ(guest_hex(k_header_area, 12 * n), python_headers(file_lba(c.index), n));
        // The history call returns a running count of commands, so an unchanged value means the
        // load issued none.
        EXPECT_EQ(cdrom_debug_get_command_history(&history), commands) << "no CD-ROM command";
        EXPECT_EQ(mod_counter_value("velk.resident.requests"), requests + 1);
        EXPECT_EQ(mod_counter_value("velk.resident.sectors"), sectors + n);
        EXPECT_EQ(arc_events(), std::make_pair(refused, served + 1));
        EXPECT_EQ(psx_read_byte(k_velk_loader_state), 2u);
    }
}

TEST_F(VelkResidentTest, AnArchiveALanguageFeatureMountedIsServedAsMounted)
{
    live_->activate();
    std::vector<VelkLanguage::Member>& members = velk_localization::archive(64);
    // Replacing a member's data makes the packed file differ from the stock one, so the pack must
    // accept it by its layout, not by its digest.
    members[1].data.assign(3000, 0x77);
    velk_localization::mount_archive(64);
    live_->deactivate();
    // The expected image is packed before reset(), because members refers into the localisation
    // layer and the header comes from its state.
    const std::vector<uint8_t> mounted = VelkLanguage::pack(members, velk_localization::state().archive_headers[64]);
    velk_localization::reset();
    velk_resident::reset();
    velk_resident::prepare(&cpu, k_velk_exe_entry);
    // An assertion, since the stock check below passes this pointer on.
    ASSERT_NE(velk_resident::pack(), nullptr) << "a changed archive passes the ARC walk";
    uint32_t lba = 0, size = 0;
    ASSERT_EQ(psx_mod_disc_file_extent("ARC/LOAD_U.ARC", &lba, &size), 1);
    EXPECT_EQ(file_lba(64), lba) << "the mounted file's sectors";
    EXPECT_EQ(psx_resident_file_stock(velk_resident::pack(), 64), 0u);

    // The size must be the mounted file's: a request with any other size is left to the disc, as
    // the fallback test shows.
    request(64, true, 0x80040000, 2048, uint32_t(mounted.size()));
    EXPECT_EQ(load(true), 1u);
    EXPECT_EQ(sha256_hex(guest_bytes(0x80040000, uint32_t(mounted.size()))), sha256_hex(mounted));
}

// Each case begins with the request that the served test completes, makes one change to it or to
// the call, and then expects the guest's own loader to run.
TEST_F(VelkResidentTest, EveryDoubtLeavesTheLoadToTheDisc)
{
    struct Case {
        const char* name;
        std::function<void()> set;
        bool counted;  // velk.resident.background_original
        bool recorded; // an event not served
        std::function<uint32_t()> call;
    };
    const auto from_caller = [this] { return load(true); };
    // The first three cases concern the call itself and raise the background counter without an
    // event. Index 138 leaves neither trace. The remaining ones record an event that was not
    // served and leave the counter alone.
    const std::vector<Case> cases = {
        {"a changed call-site word", [] { psx_host_write_word(VELKPackedCallers[0].address + 12, 0); },
         true, false, from_caller},
        {"another ra", [] {}, true, false,
         [this] {
             // The third argument is the return address. The call site's own address stands here
             // in place of k_velk_archive_loader_ra, so the call does not look like one from a
             // known caller.
             return psx_mod_call_guest(&cpu, k_velk_archive_loader, VELKPackedCallers[0].address, 0, 0, 0, 0);
         }},
        {"an unaligned sp", [this] { cpu.gpr[29] = 0x801FF002; }, true, false,
         [this] { return psx_mod_call_guest(&cpu, k_velk_archive_loader, k_velk_archive_loader_ra, 0, 0, 0, 0); }},
        {"index 138", [] { psx_host_write_byte(k_velk_req_index, 138); }, false, false, from_caller},
        {"XA playing", [] { g_cd.reading = g_cd.xa_stream_active = 1; }, false, true, from_caller},
        {"one byte of loader code changed", [] { psx_host_write_byte(0x80014000, 0x5A); }, false,
         true, from_caller},
        {"a size other than the file's", [this] { psx_host_write_word(k_velk_req_size, 100); }, false,
         true, from_caller},
        {"a raw load of an archive", [] {}, false, true,
         [this] { return load(false); }},
        {"the loader mode of the other kind", [] { psx_host_write_word(k_velk_req_mode, 0); }, false, true,
         from_caller},
        {"a row holding another sector", [] { psx_host_write_word(k_velk_file_table + 12 * 64, 5); }, false, true,
         from_caller},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request(64, true, 0x80040000);
        // Saved before set() runs, because some cases overwrite the stack pointer or the call-site
        // word.
        const uint32_t sp = cpu.gpr[29];
        const uint32_t word = psx_read_word(VELKPackedCallers[0].address + 12);
        c.set();
        const uint64_t background = mod_counter_value("velk.resident.background_original");
        const auto [refused, served] = arc_events();
        EXPECT_EQ(c.call(), k_lp_disc_marker) << "the guest's own loader ran";
        EXPECT_EQ(mod_counter_value("velk.resident.background_original"), background + (c.counted ? 1 : 0));
        EXPECT_EQ(arc_events(), std::make_pair(refused + (c.recorded ? 1 : 0), served));
        // Undoes the changes before the next case. A call-site word left at 0 would send later
        // cases into the first case's fallback, and a changed loader byte would hide their own
        // cause.
        cpu.gpr[29] = sp;
        g_cd.reading = g_cd.xa_stream_active = 0;
        psx_host_write_word(VELKPackedCallers[0].address + 12, word);
        place_loader_program();
    }
}

TEST_F(VelkResidentTest, ABrokenContractOnceServingHasBegunHalts)
{
    struct Case {
        uint32_t field, value;
        const char* reason;
    };
    // Each row alters one setting of the loader program. For the destinations, 0x80200000 is the
    // end of the 2 MiB of main RAM, 0x801FFC00 leaves 1024 bytes where a sector needs 2048, and
    // 0x80040002 is not word aligned.
    const Case cases[] = {
        {k_lp_remaining, 1000, "Velk resident loader left its verified ARC"},
        {k_lp_header_words, 0, "Velk resident callback did not consume one data sector"},
        {k_lp_done, 3, "Velk resident loader violated its completion contract"},
        {k_lp_ready_a0, 0, "Velk resident callback changed its CdReady ABI"},
        {k_lp_dest, 0x80200000, "Velk resident sector destination is out of bounds"},
        {k_lp_dest, 0x801FFC00, "Velk resident sector destination is out of bounds"}, // no room for 2048
        {k_lp_dest, 0x80040002, "Velk resident sector destination is out of bounds"},
        {k_lp_data_words, 583, "Velk resident sector read exceeded its verified view"},
        {k_lp_data_words, 0, "Velk resident sector read exceeded its verified view"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        request(64, true, 0x80040000);
        // Set after request(), so that the request itself is valid and serving begins before the
        // contract breaks.
        lp_config(c.field, c.value);
        const ScratchDir dir;
        // The halt ends the process it happens in, so the load runs in a child and this test can
        // go on to the next case.
        const HaltResult r = halt_in_child(dir, [&] { load(true); });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.reason, c.reason);
    }
}

TEST_F(VelkResidentTest, TheCdCallsAreLeftToTheGuestOutsideAServedLoad)
{
    for (const uint32_t f : {k_velk_cd_ready, k_velk_cd_get_sector}) {
        // A value other than the expected 0, so the result has to come from the guest stub and not
        // from what v0 held before.
        cpu.gpr[2] = 0x55;
        EXPECT_EQ(psx_mod_call_guest(&cpu, f, 0x80013F00, 1, 0, 0, 0), 0u) << "the guest's own stub ran";
    }
}

TEST(VelkResidentParts, ValidationAndSectorsAtTheirBounds)
{
    InstalledTables tables;
    std::vector<VelkLanguage::Member> members = {{1, std::vector<uint8_t>(100, 1)}, {2, std::vector<uint8_t>(5000, 2)}};
    std::vector<uint8_t> arc = VelkLanguage::pack(members, {});
    // Calls the validator without a machine or a pack; stock says whether the bytes are to be
    // taken as the stock file, which lets even three bytes pass for row 65.
    const auto ok = [](uint32_t file, const std::vector<uint8_t>& b, int stock = 0) {
        return velk_resident::validate(nullptr, file, b.data(), uint32_t(b.size()), stock, nullptr);
    };
    EXPECT_EQ(ok(64, arc), 1) << "a changed archive of the ARC layout";
    EXPECT_EQ(ok(65, arc), 0) << "not an archive row";
    EXPECT_EQ(ok(65, {1, 2, 3}, 1), 1) << "the stock bytes";
    EXPECT_EQ(ok(138, arc), 0);
    EXPECT_EQ(ok(64, std::vector<uint8_t>(arc.begin(), arc.begin() + 12)), 0) << "shorter than 16 bytes";
    std::vector<uint8_t> huge = arc;
    huge.resize(0x400000 + 2048);
    EXPECT_EQ(ok(64, huge), 0) << "above 4 MiB";

    // 256 members whose table runs into member 0's data and walks to the end: refused.
    std::vector<VelkLanguage::Member> many(255, VelkLanguage::Member{3, {7}});
    // The table starts at byte 8 with 8 bytes per member, so 255 members fill exactly 2048 bytes.
    // A 256th entry is then read from member 0's data: id 0, size 1. The extra sector added below
    // gives that entry its data, which leaves the member count as the reason to refuse.
    many[0].data = {0, 0, 0, 0, 1, 0, 0, 0};
    std::vector<uint8_t> c256 = VelkLanguage::pack(many, {});
    c256.resize(c256.size() + 2048);
    for (int k = 0; k < 4; k++)
        c256[k] = uint8_t(256u >> (8 * k)), c256[4 + k] = uint8_t(c256.size() >> (8 * k));
    EXPECT_EQ(ok(64, c256), 0) << "256 members";
    std::vector<uint8_t> bad = arc;
    bad[0] = 0;
    EXPECT_EQ(ok(64, bad), 0) << "no members";
    bad = arc;
    bad.resize(arc.size() + 2048);
    // The total size at byte 4 is raised with the file, so the size agrees and the extra sector is
    // what remains wrong. Two bytes are enough because this small archive stays below 65536.
    bad[4] = uint8_t(bad.size()), bad[5] = uint8_t(bad.size() >> 8);
    EXPECT_EQ(ok(64, bad), 0) << "an unclaimed sector";
    std::vector<uint8_t> mib_plus = VelkLanguage::pack({{1, std::vector<uint8_t>(1u << 20)}}, {});
    EXPECT_EQ(ok(64, mib_plus), 1);
    // One byte over 1 MiB needs one more sector. Both the total and the member's size are
    // rewritten to match, so the archive stays consistent and the member limit decides.
    mib_plus.resize(mib_plus.size() + 2048);
    const uint32_t n = uint32_t(mib_plus.size());
    for (int k = 0; k < 4; k++)
        mib_plus[4 + k] = uint8_t(n >> (8 * k));
    mib_plus[12] = 1, mib_plus[13] = 0, mib_plus[14] = 0x10, mib_plus[15] = 0; // 1 MiB + 1
    EXPECT_EQ(ok(64, mib_plus), 0) << "a member above 1 MiB";

    PSXResidentMode2Sector s;
    const std::vector<uint8_t> data(2048, 0xC3);
    // 449849 + 150 = 449999 frames, which is 99:59:74, the last address that two BCD digits of
    // minutes can hold. The next sector would be 100:00:00 and is refused below.
    ASSERT_TRUE(s.assign(449849, data.data(), true));
    EXPECT_EQ(s.bytes[0], 0x99);
    EXPECT_EQ(s.bytes[1], 0x59);
    EXPECT_EQ(s.bytes[2], 0x74);
    EXPECT_EQ(s.bytes[6], 0x89);
    // Data follows the 12 header bytes and fills 12 to 2059, so 2060 is the first byte past it.
    EXPECT_EQ(s.bytes[2060], 0);
    EXPECT_EQ(s.bytes[2059], 0xC3);
    EXPECT_FALSE(s.assign(449850, data.data(), false));
    // A refused assign also clears the flag left by the earlier successful one, so the old sector
    // cannot pass for the new.
    EXPECT_FALSE(s.assigned);
    EXPECT_FALSE(s.assign(0, nullptr, false));
}
