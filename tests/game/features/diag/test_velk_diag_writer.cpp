// The bounded background writer: a ring filled while the worker is held back, the open
// failures and their errors, the header-only files, each row's text, the flush rule seen by a
// reader polling the file, and a producer that never allocates (a counting operator new).
#include <gtest/gtest.h>

// The counting operator new below pairs with free, which GCC cannot see through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "game/features/diag/velk_diag_writer.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {
// The flag is per thread, so allocations by the writer's worker are not counted against the
// producer. The counter is atomic because any thread may enter operator new.
thread_local bool t_counting = false;
std::atomic<int> g_allocations{0};
} // namespace

// Replaces the global operator for the whole program. malloc(0) may return null, which would look
// like exhausted memory, so at least one byte is requested.
void* operator new(size_t n) {
    if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The nothrow form has to report failure by a null pointer, not by an exception. It counts as
// well, so an allocation made this way is not missed.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
// All the delete forms must release with free, because the memory came from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

namespace vd = velk_diagnostic;
using Writer = vd::Writer<4096>;
const std::string k_dir = std::string(CORVANE_SOURCE_DIR) + "/tests/game/features/diag";
const std::string k_header = "# session\n# second\n# third\n# fourth\n";
const std::string k_mode_line = std::string(vd::k_mode_header) + "\n";

// Row i as writer_rows.py rebuilds it.
std::unique_ptr<vd::Entry> native_row(int i) {
    // Row 2, for example, has values 1500 to 1516, a sample length of 327 and sample bytes
    // starting at 14. Any change to these formulas must be made in writer_rows.py too.
    auto e = std::make_unique<vd::Entry>();
    for (int k = 0; k < 17; ++k) e->values[k] = int64_t(i) * 1000 + k - 500;
    e->values[17] = 99; // not written: the digest takes its place
    // Even rows have the short sample and odd rows the long one, so the digest is checked over
    // both lengths.
    e->sample_length = i % 2 == 0 ? 327 : 555;
    for (uint32_t j = 0; j < vd::k_sample_bytes; ++j) e->sample[j] = uint8_t((i * 7 + j) & 0xFF);
    e->kind = vd::native_input;
    return e;
}

// Fills the values from the front in the order given. The list must not be longer than the entry's
// value array, as nothing checks it here.
std::unique_ptr<vd::Entry> entry(uint32_t kind, std::initializer_list<int64_t> values) {
    auto e = std::make_unique<vd::Entry>();
    int k = 0;
    for (int64_t v : values) e->values[k++] = v;
    e->kind = kind;
    return e;
}

// The script compares the whole file with rows it computes itself and prints "ok"; its error
// output is shown when the rows differ.
void expect_rows(const std::filesystem::path& file, int header_lines, int rows) {
    const ProcessRun r =
        run_process({"python3", k_dir + "/writer_rows.py", file.string(), std::to_string(header_lines), std::to_string(rows)});
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

// A ring of 4096 slots takes 4095 entries. The next offer fails and sets queue_full, which stays
// set until the end, while the rows accepted before it still reach the file.
TEST(VelkDiagWriter, RingHoldsFourThousandNinetyFiveAndTheNextStopsTheCapture) {
    ScratchDir dir;
    Writer w;
    w.open((dir / "inputs.csv").string(), k_header, (dir / "modes.csv").string());
    ASSERT_TRUE(w.is_running());
    // With the worker held nothing leaves the ring, so the number of offers that fit is exact and
    // not a matter of timing.
    w.hold_worker(true);
    for (int i = 0; i < 4095; ++i) ASSERT_TRUE(w.offer(*native_row(i))) << i;
    EXPECT_EQ(w.error_code(), 0u);
    EXPECT_FALSE(w.offer(*native_row(4095)));
    EXPECT_EQ(w.error_code(), uint32_t(vd::queue_full));
    w.hold_worker(false);
    EXPECT_FALSE(w.offer(*native_row(4096))); // the capture stays stopped while the ring drains
    w.close();
    EXPECT_EQ(w.error_code(), uint32_t(vd::queue_full));
    EXPECT_STREQ(vd::error_text(w.error_code()), "background diagnostic queue full; capture stopped");
    expect_rows(dir / "inputs.csv", 4, 4095);
    EXPECT_EQ(read_file_text(dir / "modes.csv"), k_mode_line);
}

// A missing folder fails when the file is opened. /dev/full opens normally but refuses the data,
// so that failure shows only once the header is really written out. Both must end in the same
// state: an error, no worker and refused offers.
TEST(VelkDiagWriter, OpenFailuresLeaveNoThreadAndRefuseOffers) {
    ScratchDir dir;
    const std::string ok = (dir / "ok.csv").string();
    const struct {
        const char* name;
        std::string inputs, modes;
    } cases[] = {
        {"inputs folder missing", (dir / "no" / "inputs.csv").string(), ""},
        {"inputs on a full device", "/dev/full", ""},
        {"modes folder missing", ok, (dir / "no" / "modes.csv").string()},
        {"modes on a full device", ok, "/dev/full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writer w;
        w.open(c.inputs, k_header, c.modes);
        EXPECT_EQ(w.error_code(), uint32_t(vd::write_failed));
        EXPECT_FALSE(w.is_running());
        EXPECT_FALSE(w.has_mode_history());
        EXPECT_FALSE(w.offer(*native_row(0)));
        // Closing a writer that never started must be harmless and must not clear the error.
        w.close();
        EXPECT_EQ(w.error_code(), uint32_t(vd::write_failed));
    }
    // Two cases open this file and fail later on the modes file. It holds one header and not two,
    // so each open starts the file afresh.
    EXPECT_EQ(read_file_text(ok), k_header); // what was written stays
}

// An empty mode path is no failure in itself: input rows are accepted until a mode change is
// offered. That offer sets the error and stops the capture, so the input row after it is refused
// as well.
TEST(VelkDiagWriter, EmptyModePathRefusesModeChangesWithError4) {
    ScratchDir dir;
    Writer w;
    w.open((dir / "inputs.csv").string(), k_header, "");
    ASSERT_TRUE(w.is_running());
    EXPECT_FALSE(w.has_mode_history());
    EXPECT_TRUE(w.offer(*native_row(0)));
    EXPECT_FALSE(w.offer(*entry(vd::mode_change, {1, 2, 0, 1, 1, 1, 0})));
    EXPECT_EQ(w.error_code(), uint32_t(vd::invalid_state_size));
    EXPECT_FALSE(w.offer(*native_row(1)));
    w.close();
    EXPECT_STREQ(vd::error_text(w.error_code()), "invalid diagnostic state size");
    expect_rows(dir / "inputs.csv", 4, 1); // the row before the error is drained
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
        << "no mode-changes file";
}

TEST(VelkDiagWriter, SegmentsAndRowTexts) {
    ScratchDir dir;
    Writer w;
    // Nothing offered: only the header lines, in a first segment closed by the second open.
    w.open((dir / "a.csv").string(), k_header, (dir / "a-modes.csv").string());
    // Opening again without a close must finish the first segment, so its files can be read at
    // once and the writer carries on with no error.
    w.open((dir / "b.csv").string(), "h\n", (dir / "b-modes.csv").string());
    EXPECT_EQ(read_file_text(dir / "a.csv"), k_header);
    EXPECT_EQ(read_file_text(dir / "a-modes.csv"), k_mode_line);
    ASSERT_TRUE(w.is_running());
    EXPECT_EQ(w.error_code(), 0u);

    // In a mode change, values 2 to 6 choose the text. Value 2 is netplay, value 3 is co-op, value
    // 4 picks split or separate views over unified ones, value 5 is the partner and value 6 the
    // campaign. Without co-op value 4 is ignored, as in {7, 100, 0, 0, 1, 0, 0}, which gives
    // "single_player,1".
    const struct {
        std::unique_ptr<vd::Entry> e;
        const char* row;
    } rows[] = {
        {entry(vd::input_read, {12, 1, 65535}), "C 12 1 65535\n"},
        {entry(vd::input_read, {-3, 0, 0}), "C -3 0 0\n"},
        {entry(vd::network_state_load, {5, 5, 5}), "# network state load\n"},
        {entry(vd::mode_change, {7, 100, 0, 0, 1, 0, 0}), "7,100,local,single_player,1,0,corrick\n"},
        {entry(vd::mode_change, {8, 101, 0, 1, 1, 1, 1}), "8,101,local,local_split_8_3,2,1,tavish\n"},
        {entry(vd::mode_change, {9, 102, 0, 1, 0, 0, 2}), "9,102,local,local_unified,2,0,unknown\n"},
        {entry(vd::mode_change, {10, 103, 1, 1, 1, 1, -1}), "10,103,netplay,netplay_separate,2,1,unknown\n"},
        {entry(vd::mode_change, {-1, -2, 1, 1, 0, 0, 0}), "-1,-2,netplay,netplay_unified,2,0,corrick\n"},
        {entry(vd::mode_change, {0, 0, 1, 0, 1, 0, 1}), "0,0,netplay,single_player,1,0,tavish\n"},
    };
    std::string inputs = "h\n", modes = k_mode_line;
    // Mode changes and input rows share one ring but go to different files, so the expected text
    // is gathered for each file in the order of the offers.
    for (const auto& r : rows) {
        ASSERT_TRUE(w.offer(*r.e));
        (r.e->kind == vd::mode_change ? modes : inputs) += r.row;
    }
    auto big = native_row(0);
    // INT64_MIN is the longest 64-bit number in decimal, at 20 characters. With 17 of them and a
    // ten-digit digest this is the widest native row, which the writer's line buffer has to hold.
    for (auto& v : big->values) v = INT64_MIN;
    big->sample_length = 0;
    ASSERT_TRUE(w.offer(*big));
    for (int i = 0; i < 17; ++i) inputs += (i ? "" : "N ") + std::to_string(INT64_MIN) + ",";
    inputs += "2166136261\n"; // the digest of no bytes is the offset basis
    w.close();
    EXPECT_EQ(w.error_code(), 0u);
    EXPECT_EQ(read_file_text(dir / "b.csv"), inputs);
    EXPECT_EQ(read_file_text(dir / "b-modes.csv"), modes);
}

// Polls the file until it holds at least bytes; the milliseconds it took, or -1 past limit_ms.
double wait_for_size(const std::filesystem::path& p, uintmax_t bytes, double limit_ms) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::error_code ec;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // On an error file_size returns the largest uintmax_t, which would pass the comparison, so
        // the error code must be checked as well.
        if (std::filesystem::file_size(p, ec) >= bytes && !ec) return ms;
        if (ms > limit_ms) return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

TEST(VelkDiagWriter, ReaderSeesRowsWithinTheFlushRule) {
    ScratchDir dir;
    const auto file = dir / "inputs.csv";
    Writer w;
    w.open(file.string(), "h\n", "");
    // Starts at the two bytes of the header "h\n"; each row then adds its own length, so size is
    // what the file must reach once that row is visible.
    uintmax_t size = 2;
    const auto row = [&](int i) {
        const auto e = entry(vd::input_read, {i, 0, 1});
        size += ("C " + std::to_string(i) + " 0 1\n").size();
        ASSERT_TRUE(w.offer(*e));
    };
    // After a quiet spell the row is flushed as soon as it is written.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    row(1);
    const double first = wait_for_size(file, size, 1000);
    ASSERT_GE(first, 0);
    EXPECT_LT(first, 60);
    // Rows right after a flush wait for the next one: not visible well inside 100 ms, visible
    // once 100 ms have passed (checked on the idle sleeps, so no later row is needed).
    const auto flushed = std::chrono::steady_clock::now();
    // Offered right after the first row was seen in the file, so the 100 ms since that flush have
    // only just begun.
    row(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::error_code ec;
    const uintmax_t early = std::filesystem::file_size(file, ec);
    const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - flushed).count();
    // A busy machine can stretch the 30 ms sleep until a second flush is due, so the early size is
    // judged only when the measured wait stayed well below 100 ms.
    if (waited < 70) EXPECT_LT(early, size) << "flushed again within " << waited << " ms";
    const double second = wait_for_size(file, size, 1000);
    ASSERT_GE(second, 0);
    const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - flushed).count();
    // 100 ms for the rule and 100 ms of slack for scheduling.
    EXPECT_LT(total, 100 + 100) << "the idle worker must flush once 100 ms have passed";
    w.close();
}

TEST(VelkDiagWriter, ProducerNeverAllocates) {
    ScratchDir dir;
    Writer w;
    w.open((dir / "inputs.csv").string(), "h\n", (dir / "modes.csv").string());
    // The entries are built before counting starts, since make_unique allocates.
    const auto native = native_row(3);
    const auto read = entry(vd::input_read, {1, 1, 2});
    const auto mode = entry(vd::mode_change, {1, 2, 0, 1, 1, 1, 0});
    g_allocations = 0;
    t_counting = true;
    int offered = 0;
    for (int i = 0; i < 3000; ++i) {
        offered += w.offer(*native);
        offered += w.offer(*read);
        offered += w.offer(*mode);
        // The pauses let the worker drain the ring, so accepted offers are measured too. Should
        // the ring still fill, the refused offers must not allocate either.
        if (i % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Counting ends before the checks, because the test macros may allocate on this thread.
    t_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    w.close();
    EXPECT_GT(offered, 0);
}

} // namespace
