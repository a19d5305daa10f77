// The device event ring: wrap-around kept in the file dump (parsed by Python's json), the
// buffer dump's counts and its closing when short of room, names of unknown kinds and
// modes, what a record takes from the machine, and request paths kept inside the folder.
#include "host/diag/event_ring.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "tests/host/diag/diag_test_util.h"

namespace {

// Enters the folder for as long as it lives. The member initialiser takes the old path before the
// constructor body changes it. Declare it after its ScratchDir: locals are destroyed in reverse
// order, so the process has left the folder before ScratchDir's own destructor runs.
struct InFolder {
    std::filesystem::path old = std::filesystem::current_path();
    explicit InFolder(const ScratchDir& d) { std::filesystem::current_path(d.path()); }
    ~InFolder() { std::filesystem::current_path(old); }
};

} // namespace

// Of 70000 records the ring keeps the newest 65536, so the oldest one left has seq 70000 - 65536 =
// 4464. Each record's aux is its own index, which ties the two fields together: 4464 is 0x1170.
TEST(EventRing, FileDumpKeepsTheLast65536)
{
    event_ring_clear();
    for (u32 i = 0; i < 70000; i++)
        event_ring_record_aux(EVENT_ENQ, u8(i), i);
    const ScratchDir dir;
    const InFolder in(dir);
    // A null path selects event_ring.json in the working folder, and the result is the number of
    // events written.
    EXPECT_EQ(event_ring_dump_file(nullptr), 65536);
    const nlohmann::json doc = parse_with_python(dir / "event_ring.json");
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 65536u);
    EXPECT_EQ(doc.front()["seq"], 4464);
    EXPECT_EQ(doc.back()["seq"], 69999);
    EXPECT_EQ(doc.front()["kind"], "ENQ");
    EXPECT_EQ(doc.front()["aux"], "0x00001170");

    // An empty ring still yields a valid JSON array, and its result 0 stays distinct from the -1
    // of a refused or failed dump.
    event_ring_clear();
    EXPECT_EQ(event_ring_dump_file("empty.json"), 0);
    EXPECT_EQ(read_file_text(dir / "empty.json"), "[]\n");
}

TEST(EventRing, BufferDumpCountsAndClosesWhenShort)
{
    event_ring_clear();
    for (int i = 0; i < 5; i++)
        event_ring_record(EVENT_DMA_KICK, u8(i));
    static char buf[1 << 16];
    ASSERT_GT(event_ring_dump_json(buf, sizeof buf, 10), 0);
    nlohmann::json doc = nlohmann::json::parse(buf);
    EXPECT_EQ(doc["total"], 5);
    EXPECT_EQ(doc["events"].size(), 5u);
    EXPECT_EQ(doc["events"][0]["seq"], 0);

    // The ring now holds 305 events, more than the 256 that a count of 0 stands for, so the limit
    // really shows.
    for (int i = 0; i < 300; i++)
        event_ring_record(EVENT_DMA_DONE, 1);
    event_ring_dump_json(buf, sizeof buf, 0);
    EXPECT_EQ(nlohmann::json::parse(buf)["events"].size(), 256u) << "count 0 means 256";
    // Fifty events do not fit in 2000 bytes. The dump has to leave out whole events and keep room
    // for the closing brackets, and its result is the text length without the terminator.
    const int n = event_ring_dump_json(buf, 2000, 50);
    const std::string text(buf);
    EXPECT_EQ(int(text.size()), n);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "]}");
    doc = nlohmann::json::parse(text);
    EXPECT_GE(doc["events"].size(), 1u);
    EXPECT_LT(doc["events"].size(), 50u);
}

TEST(EventRing, RecordsTheMachineAndNamesWhatItDoesNotKnow)
{
    event_ring_clear();
    // The recorded cycle is the sum of both counters, 1000 + 7 = 1007, so cycles still waiting in
    // the batch are not lost.
    psx_cycle_count = 1000;
    g_psx_cyc_batch = 7;
    i_stat = 0x5;
    i_mask = 0x7FF;
    g_debug_last_store_pc = 0x80012340;
    g_debug_current_func_addr = 0x80011000;
    g_dirty_interp_active = 1;
    event_ring_record_aux(EVENT_IRQ_DELIVER, 3, 0x80010000);
    // The flag is up for the first record only, so that one reads INTERP and the next reads
    // STATIC.
    g_dirty_interp_active = 0;
    g_psx_cyc_batch = 0;
    // Kind 0 and kind 11 both come out as NONE: a kind without a name must not break the dump.
    event_ring_record(0, 9);
    event_ring_record(11, 0);
    static char buf[1 << 14];
    event_ring_dump_json(buf, sizeof buf, 0);
    const nlohmann::json e = nlohmann::json::parse(buf)["events"];
    EXPECT_EQ(e[0]["cycle"], 1007);
    EXPECT_EQ(e[0]["kind"], "IRQ_DELIVER");
    EXPECT_EQ(e[0]["mode"], "INTERP");
    EXPECT_EQ(e[0]["pc"], "0x80012340");
    EXPECT_EQ(e[0]["func"], "0x80011000");
    EXPECT_EQ(e[0]["ovl"], "0x00000000");
    EXPECT_EQ(e[0]["istat"], "0x00000005");
    EXPECT_EQ(e[0]["imask"], "0x000007FF");
    EXPECT_EQ(e[0]["detail"], 3);
    EXPECT_EQ(e[0]["aux"], "0x80010000");
    EXPECT_EQ(e[1]["kind"], "NONE");
    EXPECT_EQ(e[1]["mode"], "STATIC");
    EXPECT_EQ(e[2]["kind"], "NONE");
}

TEST(EventRing, RequestPathsStayInTheWorkingFolder)
{
    event_ring_clear();
    event_ring_record(EVENT_MODE, 0);
    const ScratchDir dir;
    const InFolder in(dir);
    // The folder has to exist for the accepted paths below, since a dump does not create missing
    // folders.
    std::filesystem::create_directory(dir / "sub");
    for (const char* refused : { "/tmp/event_ring_escape.json", "../escape.json", "sub/../../escape.json", "..",
             "sub\\..\\..\\x.json", "//server/share/x.json", "C:/x.json", "" })
        EXPECT_EQ(event_ring_dump_file(refused), -1) << refused;
    // Both "../escape.json" and "sub/../../escape.json" lead here, so a refusal that came only
    // after the file was opened would show.
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.json"));
    EXPECT_EQ(event_ring_dump_file("sub/ring.json"), 1);
    EXPECT_EQ(event_ring_dump_file("sub/..name.json"), 1) << "dots inside a name are fine";
    EXPECT_EQ(event_ring_dump_file("missing/ring.json"), -1);
}
