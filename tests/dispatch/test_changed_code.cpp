// Code changed at run time: a translated program patches one of its functions, writes a
// new one into data and calls both; the translation of the patched function is bypassed
// (its ranges no longer match) and the interpreter runs the new code, after which the
// program goes on in translated code, and the restored function runs translated again.
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/dispatch/interp/interp.h"
#include "tests/support/guest_runner.h"

namespace {

using ChangedCode = DispatchTest;

TEST_F(ChangedCode, NewCodeIsInterpretedAndTranslationsResumeAfter)
{
    const u64 insns0 = g_dirty_ram_insns_run;
    const GuestRun& r = run_guest("selfmod", &guest_selfmod::k_psx_game_tables);
    EXPECT_EQ(r.out, "1\n2\n3\n1\n");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
    // Only the patched function (li, jr, nop) and the new one (jr, li) were interpreted.
    EXPECT_EQ(g_dirty_ram_insns_run - insns0, 5u);
    // The program's text image, registered by the load, counts from 0.
    EXPECT_EQ(dirty_ram_text_exact_mismatch_stats(nullptr), 1u);
    // patchme: li v0,1 / jr ra / nop, found in the loaded text.
    const PsxGameTables& t = guest_selfmod::k_psx_game_tables;
    u32 patchme = 0;
    for (u32 a = t.text_first; a + 8 <= t.text_last && !patchme; a += 4)
        if (psx_read_word(a) == 0x24020001u && psx_read_word(a + 4) == 0x03E00008u)
            patchme = a;
    ASSERT_TRUE(psx_game_is_function_entry(patchme));
    EXPECT_EQ(psx_game_text_native_ok(patchme), 1); // restored: intact again
}

} // namespace
