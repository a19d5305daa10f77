// PGXP's shadow stores: invalidation by device and host stores, the generation rule and its
// wrap, suppression, nested and lossy render-pass checkpoints, the capture and restore of one
// word's shadow with their refusals, and the stores' allocation at the first enable (in a
// fresh process, where nothing has enabled PGXP yet).
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/gte/pgxp_fixture.h"
#include "tests/support/process_run.h"

namespace {

constexpr u32 W = 0x80010000u;   // a RAM word
constexpr u32 SP = 0x1F800010u;  // a scratchpad word
// The low half is x and the high half y, as in an SXY word.
constexpr u32 V = 0x00140010u;   // native (16, 20)
// Precise coordinates are 16.16 fixed point. The integer parts of PX and PY equal the native
// halves of V, so a shadow seeded with them agrees with its word.
constexpr s32 PX = 0x00108000;   // 16.5
constexpr s32 PY = 0x00144000;   // 20.25

class PgxpShadows : public PgxpMachineTest {
protected:
    // Gives a word a precise shadow with depth 100, by default one that matches V.
    static void seed(u32 addr, u32 value = V, s32 x = PX, s32 y = PY) { pgxp_seed_word(addr, value, x, y, 100); }
    // True only for a shadow of the current generation that was recorded for this very word and
    // has both the x and the y flag. The out values are read after the call because && evaluates
    // from left to right.
    static bool shadowed(u32 addr, u32 value = V)
    {
        s32 x, y, z;
        u32 v, flags;
        int current = 0;
        return pgxp_debug_shadow(0, addr, &current, &v, &flags, &x, &y, &z) && current && v == value &&
               (flags & 3) == 3;
    }
    // Asks as a renderer would, with the sign-extended halves as native coordinates. The result is
    // 2 for a precise vertex and 0 when only the native one is available; x then holds the native
    // value.
    static int lookup(u32 addr, u32 word, s32* x = nullptr)
    {
        s32 px, py;
        u16 z;
        const int kind = pgxp_get_precise_vertex(addr, word, s16(word), s16(word >> 16), &px, &py, &z);
        if (x)
            *x = px;
        return kind;
    }
};

TEST_F(PgxpShadows, DeviceAndHostStoresDropTheShadowsTheyWriteOver)
{
    struct Writer {
        const char* name;
        u32 addr;
        void (*write)(u32 addr);
    };
    // The writers store what is already there. The half-word one rewrites just the upper half,
    // 0x0014, and must still drop the shadow of the whole word.
    const Writer writers[] = {
        {"host word", W, [](u32 a) { psx_host_write_word(a, V); }},
        {"host half", W, [](u32 a) { psx_host_write_half(a + 2, V >> 16); }},
        {"host scratchpad word", SP, [](u32 a) { psx_host_write_word(a, V); }},
        {"DMA word", W,
         [](u32 a) {
             // While this depth is above 0, psx_write_word counts as a device store. It has to
             // return to 0, as the CPU store at the end of the test relies on it.
             g_dma_exec_depth++;
             psx_write_word(a, V);
             g_dma_exec_depth--;
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        seed(w.addr);
        ASSERT_TRUE(shadowed(w.addr));
        ASSERT_EQ(lookup(w.addr, V), 2);
        w.write(w.addr);
        EXPECT_FALSE(shadowed(w.addr)) << "the same value written again still drops the shadow";
        EXPECT_EQ(lookup(w.addr, V), 0);
    }
    // A CPU store is the tracking hooks' business, not the bus's.
    seed(W);
    psx_write_word(W, V);
    EXPECT_TRUE(shadowed(W));
}

TEST_F(PgxpShadows, StaleGenerationNeverYieldsAPreciseValue)
{
    seed(W);
    s32 x = 0;
    ASSERT_EQ(lookup(W, V, &x), 2);
    EXPECT_EQ(x, PX);
    s32 sx, sy, sz;
    u32 v, flags;
    int current;
    pgxp_invalidate_all();
    // The call succeeds because the record still exists; currency is reported separately. Code
    // that reads records directly therefore has to check it and not just the return value.
    ASSERT_TRUE(pgxp_debug_shadow(0, W, &current, &v, &flags, &sx, &sy, &sz));
    EXPECT_FALSE(current);
    EXPECT_EQ(sx, PX) << "the bytes stay; only the generation moved on";
    EXPECT_EQ(lookup(W, V, &x), 0);
    // The fallback is the native coordinate without the half pixel: 16 << 16, not 0x00108000.
    EXPECT_EQ(x, 16 << 16);
    s32 lx, ly;
    s16 lz;
    EXPECT_EQ(pgxp_load_precise_word(W, V, &lx, &ly, &lz), 0);
}

TEST_F(PgxpShadows, GenerationWrapClearsTheStores)
{
    // The next invalidation overflows the 32-bit counter. Numbering restarts at 1, not 0, and the
    // records must be wiped, or shadows from long ago could match a reused number and look current
    // again.
    pgxp_test_set_generation(0xFFFFFFFFu);
    seed(W);
    ASSERT_TRUE(shadowed(W));
    pgxp_invalidate_all();
    EXPECT_EQ(pgxp_test_generation(), 1u);
    s32 x, y, z;
    u32 v, flags;
    int current;
    ASSERT_TRUE(pgxp_debug_shadow(0, W, &current, &v, &flags, &x, &y, &z));
    EXPECT_FALSE(current);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(x, 0);
}

TEST_F(PgxpShadows, SuppressionDefersInvalidationToItsOutermostEnd)
{
    seed(W);
    // The return value is the depth before the call, so 0 marks the outermost begin.
    EXPECT_EQ(pgxp_suppress_begin(), 0);
    EXPECT_EQ(pgxp_suppress_begin(), 1);
    EXPECT_FALSE(pgxp_active());
    // Only noted while suppressed: the shadow of W has to survive until the depth is back at 0.
    pgxp_invalidate_all();
    pgxp_gte_push_sxy(1, 2, 3, 4); // inactive: no push
    u32 v;
    s32 x, y;
    s16 z;
    u32 flags;
    int current;
    pgxp_test_get_gte_sxy(2, &v, &x, &y, &z, &flags, &current);
    // Entry 2 still holds V, so the push made under suppression left no trace.
    EXPECT_EQ(v, V);
    pgxp_suppress_end();
    EXPECT_TRUE(shadowed(W)) << "still deferred at depth 1";
    // The outermost end makes PGXP active again and carries out the invalidation that was put off.
    pgxp_suppress_end();
    EXPECT_TRUE(pgxp_active());
    EXPECT_FALSE(shadowed(W));
    // An unmatched end must not take the depth below 0, or later begin and end pairs would be out
    // of step.
    pgxp_suppress_end(); // at depth 0: nothing
    EXPECT_EQ(pgxp_test_suppress_depth(), 0);
}

TEST_F(PgxpShadows, NestedCheckpointsRollBackOnceToTheStateBefore)
{
    seed(W);
    pgxp_checkpoint_begin();
    // Rollback has to return W to V, its state before the checkpoint, and not to 0x00300030, which
    // it held between the two writes.
    seed(W, 0x00300030u, 0x300000, 0x300000); // written twice, logged once
    seed(W, 0x00400040u, 0x400000, 0x400000);
    seed(W + 4);
    // An inner checkpoint only deepens the nesting. Its rollback undoes nothing, and what was
    // written inside it, here W + 8, goes when the outer one rolls back.
    pgxp_checkpoint_begin();
    seed(W + 8);
    pgxp_checkpoint_rollback(); // inner: nothing yet
    EXPECT_TRUE(shadowed(W, 0x00400040u));
    EXPECT_TRUE(shadowed(W + 8));
    pgxp_checkpoint_rollback();
    EXPECT_TRUE(shadowed(W, V));
    EXPECT_FALSE(shadowed(W + 4));
    EXPECT_FALSE(shadowed(W + 8));
    EXPECT_EQ(pgxp_test_checkpoint_depth(), 0);
}

TEST_F(PgxpShadows, CheckpointWhoseLogCannotGrowEndsInFullInvalidation)
{
    seed(W);
    // Leaves room for one log entry, which W + 4 takes. With the write to W + 8 unlogged, the
    // earlier state cannot be rebuilt, so rollback gives up precision everywhere instead of
    // keeping a shadow that may be wrong.
    pgxp_test_limit_checkpoint_log(1);
    pgxp_checkpoint_begin();
    seed(W + 4);
    seed(W + 8); // the second entry does not fit
    pgxp_checkpoint_rollback();
    EXPECT_FALSE(shadowed(W)) << "a shadow from before the checkpoint is dropped too";
    EXPECT_FALSE(shadowed(W + 4));
    EXPECT_FALSE(shadowed(W + 8));
}

TEST_F(PgxpShadows, CaptureAndRestoreOfOneWordAndTheirRefusals)
{
    PGXPWordShadow s{};
    struct Refusal {
        const char* name;
        u32 addr;
    };
    const Refusal refused[] = {{"unaligned", W + 2}, {"above KSEG1", 0xC0001000u},
                               {"1 MiB mod arena", 0x9F000000u}, {"I/O", 0x1F801070u},
                               {"unused GPU-DMA arena", 0x80800000u}};
    for (const Refusal& r : refused)
        EXPECT_EQ(pgxp_capture_word_shadow(r.addr, V, &s), 0) << r.name;
    EXPECT_EQ(pgxp_capture_word_shadow(W, V, nullptr), 0);
    // A word without a shadow can still be captured: 1 means the address was acceptable, not that
    // a precise value exists.
    EXPECT_EQ(pgxp_capture_word_shadow(SP, V, &s), 1);
    EXPECT_EQ(s.address, SP);

    seed(W);
    ASSERT_EQ(pgxp_capture_word_shadow(W, V, &s), 1);
    // The address is saved without its segment bits, 0x80010000 becoming 0x00010000; the
    // scratchpad address above has none to lose.
    EXPECT_EQ(s.address, W & 0x1FFFFFFFu);
    EXPECT_EQ(s.valid, 1u);
    EXPECT_EQ(s.xy[0], PX);
    EXPECT_EQ(pgxp_restore_word_shadow(W + 4, V, &s), 0) << "no checkpoint open";

    pgxp_checkpoint_begin();
    ASSERT_EQ(pgxp_capture_word_shadow(W, V, &s), 1);
    // The copy is renewed from s before each change, so a refusal has exactly one cause.
    PGXPWordShadow bad = s;
    EXPECT_EQ(pgxp_restore_word_shadow(W + 4, V, &s), 0) << "another address";
    EXPECT_EQ(pgxp_restore_word_shadow(W, V + 1, &s), 0) << "another value";
    // W carries the KSEG0 bits that a capture strips, so the comparison with the saved form must
    // fail even though both name the same word.
    bad.address = W;
    EXPECT_EQ(pgxp_restore_word_shadow(W, V, &bad), 0) << "saved address not canonical";
    bad = s;
    bad.valid = 2;
    EXPECT_EQ(pgxp_restore_word_shadow(W, V, &bad), 0) << "valid not 0 or 1";
    bad = s;
    bad.generation++;
    EXPECT_EQ(pgxp_restore_word_shadow(W, V, &bad), 0) << "another generation";
    EXPECT_EQ(pgxp_restore_word_shadow(W, V, nullptr), 0);

    // The relocated variant accepts the target address that the plain restore refused above.
    EXPECT_EQ(pgxp_restore_relocated_word_shadow(W + 4, V, &s), 1);
    EXPECT_TRUE(shadowed(W + 4));
    s32 x = 0;
    EXPECT_EQ(lookup(W + 4, V, &x), 2);
    EXPECT_EQ(x, PX);
    pgxp_checkpoint_rollback();
    EXPECT_FALSE(shadowed(W + 4)) << "the restore is undone with the checkpoint";
}

// Reads a field of /proc/self/status in kB.
long status_kb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    // rfind with position 0 can match only at the start of the line, so this is a prefix test. The
    // number is read after the field name and one separator; atol skips padding and stops before
    // the unit.
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field) + 1);
    return -1;
}

// Runs in a fresh process (FirstEnableInFreshProcess starts it): nothing has enabled PGXP.
TEST(PgxpMemoryChild, AllocatesAtFirstEnableOrStaysOff)
{
    // In an ordinary run another test may already have enabled PGXP, and the stores would exist,
    // so the test skips itself unless the parent set the variable.
    const char* mode = std::getenv("PGXP_TEST_CHILD");
    if (!mode)
        GTEST_SKIP() << "runs only as the child of FirstEnableInFreshProcess";
    const PgxpStoreRecord* ring;
    // Starts at 1 so that the 0 expected below must have been written by the call.
    u32 size = 1;
    pgxp_store_ring(&ring, &size);
    ASSERT_EQ(size, 0u);
    int current;
    u32 v, flags;
    s32 x, y, z;
    ASSERT_EQ(pgxp_debug_shadow(0, W, &current, &v, &flags, &x, &y, &z), 0) << "no RAM shadows yet";
    const long vm = status_kb("VmSize:"), rss = status_kb("VmRSS:");
    if (std::string(mode) == "fail") {
        // vm is in kB, so this allows the present address space plus 64 MiB, in bytes. Small
        // allocations still succeed but the 153 MiB store cannot, and the enable has to leave PGXP
        // off instead of crashing.
        const rlimit lim{rlim_t(vm + 64 * 1024) * 1024, RLIM_INFINITY};
        ASSERT_EQ(setrlimit(RLIMIT_AS, &lim), 0);
        pgxp_set_enabled(1);
        EXPECT_FALSE(pgxp_enabled());
        EXPECT_FALSE(pgxp_active());
        return;
    }
    pgxp_set_enabled(1);
    EXPECT_TRUE(pgxp_enabled());
    pgxp_store_ring(&ring, &size);
    EXPECT_EQ(size, 262144u);
    // 153 * 1024 = 156672 kB of address space, while resident memory may grow by less than 32 MiB:
    // untouched pages take no physical memory.
    EXPECT_GE(status_kb("VmSize:") - vm, 153 * 1024) << "the 153 MiB store exists now";
    EXPECT_LT(status_kb("VmRSS:") - rss, 32 * 1024) << "and costs no resident memory until written";
}

TEST(PgxpMemory, FirstEnableInFreshProcess)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address limits do not mix with the sanitizer's shadow memory";
#else
    // Resolved here because the child is started through env, where /proc/self/exe would name env
    // itself.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // A first enable happens once per process, so the two modes need a child each.
    for (const char* mode : {"ok", "fail"}) {
        SCOPED_TRACE(mode);
        const ProcessRun r = run_process(
            {"/usr/bin/env", std::string("PGXP_TEST_CHILD=") + mode, self, "--gtest_filter=PgxpMemoryChild.*"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // The exit status is 0 also when the child's test was skipped or the filter matched
        // nothing; the count in the summary shows that it really ran.
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    }
#endif
}

} // namespace
