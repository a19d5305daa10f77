// Stand-in for the OpenGL side of render passes until it is built: every kind is unavailable
// ("not now"), no begin succeeds and no pass is ever open, so no VRAM write is refused. The
// OpenGL side of passes deletes this file.
#include "render/gl/gl_pass.h"

namespace {

const char* const k_reason = "gl_passes_unavailable";

} // namespace

int gl_renderer_pass_begin(int, int, int, int, int, u32, int) { return 0; }
int gl_renderer_stereo_begin(int, int, int, int, int) { return 0; }
int gl_renderer_local_pair_begin(int, int, int, int, int) { return 0; }
int gl_renderer_local_view_begin(int, int, int, int) { return 0; }
void gl_renderer_pass_end(u32, int) {}
int gl_renderer_stereo_end(u32, int) { return 0; }
int gl_renderer_local_view_end(int) { return 0; }
void gl_renderer_pass_begin_diag(RenderPassBeginDiag* out)
{
    if (!out)
        return;
    *out = RenderPassBeginDiag{};
    out->reason = k_reason;
    out->status = 1;
}
u32 gl_renderer_pass_leaks(void) { return 0; }
int gl_renderer_pass_verify_vram(void) { return 1; }
void gl_renderer_pass_note_cost(u64) {}
void gl_renderer_pass_service_presents(void) {}
int gl_renderer_pass_unavailable(void) { return 1; }
int gl_renderer_stereo_unavailable(void) { return 1; }
int gl_renderer_local_view_unavailable(void) { return 1; }
int gl_renderer_local_pair_unavailable(void) { return 1; }
u32 gl_renderer_pass_plan(u32, u32, s32*, u32, u32* wanted)
{
    if (wanted)
        *wanted = 0;
    return 0;
}
void gl_renderer_stereo_stage_reset(void) {}
void gl_renderer_stereo_reset(void) {}
int gl_renderer_stereo_publish(u64, u64, const s32[2][3]) { return 0; }
int gl_renderer_stereo_set_presentation(u32) { return 0; }
int gl_renderer_local_pair_set_presentation(int) { return 1; }
int gl_renderer_pass_set_flip_shown(int flip) { return flip != 0; }
int gl_renderer_pass_open_rect(int[4]) { return 0; }
RenderPassJournal* gl_renderer_pass_journal(void) { return nullptr; }
u16* gl_renderer_pass_cpu_vram(void) { return nullptr; }
int gl_renderer_pass_journal_prepare(int, int, int, int, int) { return 0; }
int gl_renderer_pass_journal_copy(int, int, int, int, int) { return 0; }
void gl_renderer_pass_note_leak(void) {}
