// The resident module's reports read back by Python's json: the status records (a title and
// an error holding quotes and control bytes) and the event ring after 10,000 events, with
// frame windows and counts; a buffer one byte short writes nothing.
#include "tests/mods/runtime/resident/resident_fixture.h"

#include "host/host_shell.h"

namespace {

// Event s uses entry s % 5, and the list named ops in the Python script must keep the same order.
// Both the empty and the null name are read back as "?".
const char* const k_ops[] = {"serve", "q\"uote\\", "ctl\x01\x1f\x7f\xc3\xa9", "", nullptr};

// The raw string passes backslashes through to Python, which resolves the escapes itself. The
// total must be exactly 10000, so nothing else may have been recorded before. With 8192 kept, the
// oldest surviving event is 10000 - 8192 = 1808. Comparing key lists also fixes the order of the
// keys.
const char k_events_py[] = R"(import json, sys
ops = ["serve", "q\"uote\\", "ctl\x01\x1f\x7f\u00e9", "?", "?"]
def check(name, want_seqs):
    r = json.load(open(name, encoding="utf-8"))
    assert list(r) == ["total", "capacity", "entries"], list(r)
    assert r["total"] == 10000 and r["capacity"] == 8192, (r["total"], r["capacity"])
    seqs = [e["seq"] for e in r["entries"]]
    assert seqs == want_seqs, (name, seqs[:3], seqs[-3:], len(seqs))
    for e in r["entries"]:
        s = e["seq"]
        assert list(e) == ["seq", "frame", "cycle", "op", "file", "lba", "bytes", "served"], list(e)
        assert (e["frame"], e["op"], e["file"], e["lba"], e["bytes"], e["served"]) == \
            (s // 10, ops[s % 5], s % 7 - 3, 1000 + s, s * 3, s % 2), e
d = sys.argv[1]
check(d + "/all.json", list(range(10000 - 8192, 10000)))
check(d + "/window.json", list(range(5000, 5010)))
check(d + "/newest.json", [9997, 9998, 9999])
check(d + "/none.json", [])
check(d + "/zero.json", [])
print("ok")
)";

// Records are picked by format, since the list may hold others. Python's json reads a number
// without a fraction or exponent as int, so ms has to be written with one even when it is zero.
const char k_status_py[] = R"(import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
mine = [x for x in r if x["format"] == "report"]
assert len(mine) == 1, mine
x = mine[0]
assert list(x) == ["title", "format", "state", "error", "path", "files", "modified", "derived", "blobs", "bytes",
                   "ms"], list(x)
assert x["title"] == "Ti\"tle\x01\x1f \u00e9", repr(x["title"])
assert x["state"] == "failed" and x["error"] == "Q\"\x02.BIN: not found on the disc", x
assert (x["files"], x["modified"], x["derived"], x["blobs"], x["bytes"]) == (0, 0, 0, 0, 0), x
assert isinstance(x["ms"], float) and x["ms"] >= 0, x
ok = [x for x in r if x["format"] == "report-ok"][0]
assert ok["state"].startswith("prepared") and (ok["files"], ok["modified"], ok["blobs"], ok["bytes"]) == \
    (2, 2, 1, 6144), ok
print("ok")
)";

class ResidentReport : public ResidentTest {};

TEST_F(ResidentReport, TheEventRingKeepsTheNewest8192AndTheWindowsParse)
{
    // The frame counter is a global shared with the rest of the program, so its value is put back
    // after the loop.
    const uint64_t frames = s_frame_count;
    for (uint64_t s = 0; s < 10000; s++) {
        // Ten events fall in each frame, so frames run from 0 to 999 and frame 500 holds events
        // 5000 to 5009.
        s_frame_count = s / 10;
        // The last argument is 0 or 5, while the script expects 0 or 1: any nonzero value is
        // reported as 1. The file index runs from -3 to 3, so negative ones are covered too.
        psx_resident_record(k_ops[s % 5], int32_t(s % 7) - 3, uint32_t(1000 + s), uint32_t(s * 3), int(s % 2) * 5);
    }
    s_frame_count = frames;
    std::vector<char> buf(4 << 20);
    // Both frame limits are inclusive, so 500 to 500 is one whole frame. The count keeps the
    // newest matches, listed oldest first. Frame 2000 lies past the last event, which gives an
    // empty list and still a success.
    const struct {
        const char* name;
        uint64_t lo, hi;
        uint32_t count;
    } windows[] = {{"all", 0, ~0ull, 100000}, {"window", 500, 500, 100}, {"newest", 0, ~0ull, 3},
                   {"none", 2000, ~0ull, 100}, {"zero", 0, ~0ull, 0}};
    for (const auto& w : windows) {
        ASSERT_EQ(psx_resident_events_json(buf.data(), uint32_t(buf.size()), w.lo, w.hi, w.count), 1) << w.name;
        write_file(scratch_ / (std::string(w.name) + ".json"), std::string(buf.data()));
    }
    write_file(scratch_ / "events.py", std::string(k_events_py));
    const ProcessRun py = run_process({"python3", (scratch_ / "events.py").string(), scratch_.path().string()});
    // The script prints "ok" only after its last assertion. A failed one leaves the output empty
    // and its traceback in err.
    EXPECT_EQ(py.out, "ok\n") << py.err;

    // A buffer that holds all but the NUL is left as it was.
    ASSERT_EQ(psx_resident_events_json(buf.data(), uint32_t(buf.size()), 0, ~0ull, 3), 1);
    const size_t n = std::strlen(buf.data());
    std::vector<char> small(n, 'x');
    EXPECT_EQ(psx_resident_events_json(small.data(), uint32_t(n), 0, ~0ull, 3), 0);
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(n, 'x'));
    // One byte more than the text, for the NUL, is enough.
    std::vector<char> exact(n + 1);
    EXPECT_EQ(psx_resident_events_json(exact.data(), uint32_t(n + 1), 0, ~0ull, 3), 1);
    EXPECT_EQ(psx_resident_events_json(nullptr, 100, 0, ~0ull, 3), 0);
}

TEST_F(ResidentReport, StatusRecordsParseWithQuotesAndControlBytes)
{
    // Both requests share one title and differ in format, and each must have its own record.
    ResidentRequest bad("Ti\"tle\x01\x1f \xc3\xa9", "report");
    // The path comes back inside the error text, so its quote and control byte have to be escaped
    // there as well.
    bad.add("Q\"\x02.BIN");
    EXPECT_EQ(bad.prepare(), nullptr);
    ResidentRequest good("Ti\"tle\x01\x1f \xc3\xa9", "report-ok");
    // The same file twice gives two files but one blob of 6144 bytes, and both count as modified
    // for lack of a digest.
    good.add("A.BIN").add("A.BIN");
    ASSERT_NE(good.prepare(), nullptr);
    std::vector<char> buf(1 << 20);
    ASSERT_EQ(psx_resident_status_json(buf.data(), uint32_t(buf.size())), 1);
    write_file(scratch_ / "status.json", std::string(buf.data()));
    write_file(scratch_ / "status.py", std::string(k_status_py));
    const ProcessRun py = run_process({"python3", (scratch_ / "status.py").string(), (scratch_ / "status.json").string()});
    EXPECT_EQ(py.out, "ok\n") << py.err << buf.data();
    // n bytes hold the text but not its NUL, so the call must fail.
    const size_t n = std::strlen(buf.data());
    EXPECT_EQ(psx_resident_status_json(buf.data(), uint32_t(n)), 0);
}

} // namespace
