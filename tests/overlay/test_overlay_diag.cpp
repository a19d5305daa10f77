// The loader's diagnostics read back by Python's json: every dump with its keys in order,
// fresh dumps empty, a buffer too small giving 0, and the fingerprint file keeping the last
// 65,536 calls oldest first with register CRCs zlib agrees with.
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/overlay/overlay.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_controls.h"
#include "runtime/overlay/overlay_run.h"
#include "tests/overlay/overlay_run_fixture.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

// Checks JSON texts (one per file) against key lists: "top" keys of the object, or of
// every element of a list, and of nested lists by name. Prints "ok" or the first problem.
const char k_check_py[] = R"(import json, sys
spec = json.load(open(sys.argv[1]))
for path, want in spec:
    doc = json.load(open(path))
    def check(obj, keys, where):
        if list(obj.keys()) != keys["top"]:
            sys.exit("%s: keys %s" % (where, list(obj.keys())))
        for name, sub in keys.items():
            if name != "top":
                for i, e in enumerate(obj[name]):
                    check(e, sub, "%s.%s[%d]" % (where, name, i))
    for i, obj in enumerate(doc if isinstance(doc, list) else [doc]):
        check(obj, want, "%s[%d]" % (path, i))
print("ok")
)";

// The checker compares list(obj.keys()) with this list, and Python's json keeps the order of the
// text, so a key added to, moved in or dropped from the dump has to change here at the same
// position.
const std::vector<std::string> k_shadow = {"diff_mode", "shadow_calls", "divergences", "skipped_device",
                                           "interior_gated", "in_shadow", "native_exec", "escapes",
                                           "escapes_native", "records"};
// Keys of the elements of "records". The checker walks the elements it finds, so an empty list
// would pass unseen; the test below provokes one divergence before it dumps.
const std::vector<std::string> k_record = {"seq", "addr", "kind", "index", "reg", "reg_native", "reg_interp", "hi",
                                           "lo", "ram_off", "ram_native", "ram_interp", "cycle_native",
                                           "cycle_interp", "trace_ops", "replay_ops", "trace_kind", "trace_pc",
                                           "trace_addr", "trace_expected", "trace_actual"};
const std::vector<std::string> k_ring = {"native_exec", "calls_total", "would_run", "in_progress", "recent"};
const std::vector<std::string> k_recent = {"addr", "crc", "frame", "seq", "returned"};
// This dump is a JSON list at its top level, so the keys are held against its elements and not
// against one object.
const std::vector<std::string> k_cand = {"addr",  "state", "nranges", "crc", "live",
                                         "match", "val_gen", "gen",   "dll", "diff_passes"};
const std::vector<std::string> k_cand_at = {"index", "addr",    "seg", "state", "nranges",     "crc",
                                            "live",  "match", "val_gen", "gen", "dll", "diff_passes", "device_touch"};
const std::vector<std::string> k_lazy = {"recovered_region", "entries"};
const std::vector<std::string> k_lazy_entry = {"li",     "ci",      "region", "entry", "file", "funcs",
                                               "indexed", "loaded", "crc",    "live",  "match", "contains"};
const std::vector<std::string> k_detail = {"captured", "addr", "regs", "hi", "lo"};

// Turns {"a","b"} into ["a","b"]: the size is still 1 while nothing but the bracket is there, and
// that decides about the comma. Nothing is escaped, so a key must hold no quote or backslash.
std::string keys_json(const std::vector<std::string>& keys)
{
    std::string s = "[";
    for (const std::string& k : keys)
        s += (s.size() > 1 ? ",\"" : "\"") + k + "\"";
    return s + "]";
}

// Gathers dumps and checks them together: dump() stores the text of a writer in a file and queues
// its expected keys, and run_checks() hands the whole queue to one Python process.
class OverlayDiag : public OverlayRunTest {
protected:
    // Queued JSON pairs of the form ["path",keys], joined by run_checks() into the spec that
    // k_check_py reads.
    std::vector<std::string> checks;

    // The ASSERTs leave this helper and not the test, so a writer that fails is reported here and
    // its file is not queued.
    void dump(const std::string& name, int (*writer)(char*, int), const std::string& keys)
    {
        // Static because a megabyte is much for a stack. Calls share it, which works since the
        // text is in its file before the next writer runs.
        static char buf[1 << 20];
        const int n = writer(buf, sizeof buf);
        ASSERT_GT(n, 0) << name;
        // The writers return the length without the terminator; a count that included it, or a
        // zero byte inside the text, would fail here.
        ASSERT_EQ(size_t(n), std::strlen(buf)) << name;
        const fs::path p = s_dir->path() / (name + ".json");
        write_file(p, std::string(buf, size_t(n)));
        checks.push_back("[\"" + p.string() + "\"," + keys + "]");
    }

    // The script prints "ok" to stdout, while sys.exit with a string prints that string to stderr.
    // Returning both lets the caller compare with "ok\n" and see the first problem in the failure
    // text.
    std::string run_checks()
    {
        std::string spec = "[";
        for (const std::string& c : checks)
            spec += (spec.size() > 1 ? "," : "") + c;
        write_file(s_dir->path() / "spec.json", spec + "]");
        write_file(s_dir->path() / "check.py", std::string(k_check_py));
        const ProcessRun r = run_process({"python3", (s_dir->path() / "check.py").string(),
                                          (s_dir->path() / "spec.json").string()});
        // A later call then checks just the dumps made after this one.
        checks.clear();
        return r.out + r.err;
    }
};

int ring(char* b, int n) { return overlay_loader_dump_native_ring(b, n); }
int shadow(char* b, int n) { return overlay_loader_dump_shadow(b, n); }
int detail(char* b, int n) { return overlay_loader_dump_shadow_detail(b, n); }
int cands(char* b, int n) { return overlay_loader_dump_candidates(b, n); }
// The "at" dumps take an address first, so it is fixed here to fit the writer signature that
// dump() expects.
int cands_at(char* b, int n) { return overlay_loader_dump_candidates_at(0x80100000u, b, n); }
int lazy_at(char* b, int n) { return overlay_loader_dump_lazy_at(0x80100000u, b, n); }

TEST_F(OverlayDiag, EveryDumpParsesWithItsKeysInOrderAndFreshOnesAreEmpty)
{
    // Fresh: no native call, no record, nothing captured.
    char buf[4096];
    ASSERT_GT(overlay_loader_dump_native_ring(buf, sizeof buf), 0);
    EXPECT_NE(std::string(buf).find("\"recent\":[]"), std::string::npos) << buf;
    ASSERT_GT(overlay_loader_dump_shadow(buf, sizeof buf), 0);
    EXPECT_NE(std::string(buf).find("\"records\":[]"), std::string::npos) << buf;
    ASSERT_GT(overlay_loader_dump_shadow_detail(buf, sizeof buf), 0);
    EXPECT_NE(std::string(buf).find("{\"captured\":0,\"addr\":\"0x00000000\",\"regs\":[]"), std::string::npos) << buf;

    const fs::path root = s_dir->path() / "diag";
    place_module(version_dir(root, "gcc"), "00100000_00000001");
    start_loader(root);
    // Used twice, before the module is loaded and after, since an entry must show the same keys in
    // both states.
    const std::string lazy_keys = "{\"top\":" + keys_json(k_lazy) + ",\"entries\":{\"top\":" + keys_json(k_lazy_entry) + "}}";
    dump("lazy_before", lazy_at, lazy_keys);
    cpu.gpr[4] = 6;
    ASSERT_EQ(offer(s_image.sum, 6), 1);
    // A shadow run whose native half runs other code (the device function's): a record.
    OverlayCandidate* c = overlay_cand_mut(cand_at(s_image.sum));
    // Only the function pointer changes, so the candidate still matches RAM and is run. The
    // interpreter then sums 6 while the native half runs the other function, and the results
    // differ.
    c->function = overlay_cand(cand_at(s_image.dev))->function;
    overlay_loader_set_diff_mode(1);
    ASSERT_EQ(offer(s_image.sum, 6), 1);
    overlay_loader_set_diff_mode(0);
    dump("ring", ring, "{\"top\":" + keys_json(k_ring) + ",\"recent\":{\"top\":" + keys_json(k_recent) + "}}");
    dump("shadow", shadow, "{\"top\":" + keys_json(k_shadow) + ",\"records\":{\"top\":" + keys_json(k_record) + "}}");
    dump("detail", detail, "{\"top\":" + keys_json(k_detail) + "}");
    dump("cands", cands, "{\"top\":" + keys_json(k_cand) + "}");
    dump("cands_at", cands_at, "{\"top\":" + keys_json(k_cand_at) + "}");
    dump("lazy", lazy_at, lazy_keys);
    EXPECT_EQ(run_checks(), "ok\n");
    const std::string lazy = read_file_text(s_dir->path() / "lazy.json");
    EXPECT_NE(lazy.find("\"recovered_region\":\"0x00100000\""), std::string::npos) << lazy;
    EXPECT_NE(lazy.find("\"file\":\"00100000_00000001.so\",\"funcs\":3,\"indexed\":3,\"loaded\":1"), std::string::npos)
        << lazy;
    const std::string shadow_text = read_file_text(s_dir->path() / "shadow.json");
    // The comma is part of the search so that 1 does not also match 10 or 12.
    EXPECT_NE(shadow_text.find("\"divergences\":1,"), std::string::npos) << shadow_text;
    const std::string ring_text = read_file_text(s_dir->path() / "ring.json");
    // One call from the plain run and one from the shadow run's native half.
    EXPECT_NE(ring_text.find("\"calls_total\":2,"), std::string::npos) << ring_text;
}

TEST_F(OverlayDiag, ABufferTooSmallGivesZeroAndStaysTerminated)
{
    // The candidate list is left out of this loop: with no loader started it is "[]", which would
    // fit in 12 bytes.
    for (int (*writer)(char*, int) : {ring, shadow, detail, lazy_at}) {
        char buf[16];
        // With the buffer full of x, a terminator found below index 12 must come from the writer
        // itself.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(writer(buf, 12), 0);
        EXPECT_LT(std::strlen(buf), 12u);
        EXPECT_EQ(writer(nullptr, 0), 0);
    }
    char list[2];
    EXPECT_EQ(cands(list, 2), 0); // "[]" and its terminator need 3
    char members[64];
    EXPECT_EQ(ds_stats_json(members, sizeof members), 0);
}

TEST_F(OverlayDiag, TheFingerprintFileKeepsTheLast65536CallsOldestFirst)
{
    OverlayRegsSnap in;
    // 70,000 calls overrun the 65,536 kept by 4,464, so the oldest entry left has sequence number
    // 4465 and the newest 70000, counting from 1.
    for (u32 i = 0; i < 70000; ++i) {
        for (int r = 0; r < 32; ++r)
            cpu.gpr[r] = i * 131 + u32(r);
        cpu.hi = i;
        cpu.lo = ~i;
        overlay_regs_snap(&in, &cpu);
        // Changed after the snapshot, so the registers going in and those coming out differ and a
        // mix-up of the two would show.
        cpu.gpr[2] = i ^ 0x5555;
        overlay_fp_log(0x80100000u + (i & 0xFF) * 4, &in, &cpu, int(i & 1));
    }
    const fs::path file = s_dir->path() / "fp.json";
    EXPECT_EQ(overlay_loader_write_fp_file(file.c_str()), 65536u);
    // pack('<33I') accepts exactly 33 values, so a register list must hold 34 and its first is
    // left out of the CRC. The newline count of 65,536 holds the file to one line for an entry.
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import json, struct, sys, zlib\n"
         "text = open(sys.argv[1]).read()\n"
         "d = json.loads(text)\n"
         "crc = lambda w: '0x%08X' % zlib.crc32(struct.pack('<33I', *[int(x, 16) for x in w[1:]]))\n"
         "bad = sum(1 for e in d if crc(e['in_regs']) != e['in'] or crc(e['out_regs']) != e['out'])\n"
         "seqs = [e['seq'] for e in d]\n"
         "print(len(d), seqs[0], seqs[-1], seqs == sorted(seqs), bad, text.count('\\n'), list(d[0].keys()))",
         file.string()});
    EXPECT_EQ(r.out, "65536 4465 70000 True 0 65536 ['seq', 'cycle', 'addr', 'in', 'out', 'native', 'in_regs', "
                     "'out_regs']\n")
        << r.err;
    // A file that cannot be opened gives all ones, which cannot be taken for a number of entries
    // written.
    EXPECT_EQ(overlay_loader_write_fp_file((s_dir->path() / "no" / "such" / "fp.json").c_str()), 0xFFFFFFFFu);
    overlay_diag_reset();
}

} // namespace
