// Fuzzes frame generation's geometry with frames as the capture could hand them over: the
// input's head gives the fit parameters, a phase, a motion and the plan's flags, the rest is
// FgPrim records (the other frame); the source frame is the same records moved by the motion,
// so the fit gets past its pairing often enough to reach the sampling, the marks and every pass
// of the placement. Any position, identity or parameter that steers an index out of its array
// shows up under ASan and UBSan.
#include "render/pipeline/fg_math.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Head {
    FgCamParams params;
    float phase;
    float move[3];   // added to every view-space position of the source frame
    float screen[2]; // added to every screen position of the source frame
    uint32_t flags;  // bit 0 depth reprojection, 1 wide older, 2 wide newer, 3-7 planned frames
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < sizeof(Head))
        return 0;
    Head head;
    std::memcpy(&head, data, sizeof head);
    if (head.params.iterations > 128)
        head.params.iterations = 128;  // the sampling's cost is linear in it; 64 is the default
    size_t n = (size - sizeof head) / sizeof(FgPrim);
    if (n > 2048)
        n = 2048;
    std::vector<FgPrim> other(n), source(n);
    if (n)
        std::memcpy(other.data(), data + sizeof head, n * sizeof(FgPrim));
    for (size_t i = 0; i < n; i++) {
        source[i] = other[i];
        for (int k = 0; k < 3; k++) {
            for (int c = 0; c < 3; c++)
                source[i].pos[k][c] += head.move[c];
            source[i].sx[k] += head.screen[0];
            source[i].sy[k] += head.screen[1];
        }
    }
    FgPrimList lo = {other.data(), (uint32_t)n, (uint32_t)n}, ls = {source.data(), (uint32_t)n, (uint32_t)n};
    std::vector<FgVertexMark> marks(n * 3 + 1);
    std::vector<float> px(n * 3 + 1), py(n * 3 + 1);
    float margins[16];
    FgCamFit fit;
    fg_cam_fit(&lo, &ls, &head.params, &fit, marks.data());
    fg_cam_place(&ls, &fit, marks.data(), head.phase, px.data(), py.data(), margins);
    float m[9], b[3];
    for (int v = -1; v <= 4; v++)
        fg_view_affine(&fit, v, head.phase, m, b);
    std::vector<uint8_t> moved(n + 1);
    fg_hud_lerp(&ls, &lo, head.phase, px.data(), py.data(), 24);
    fg_hud_match(&ls, &lo, 24, moved.data());

    FgPairJob job = {&lo, &ls, (int32_t)(head.flags & 1), (int32_t)(head.flags >> 1 & 1),
                     (int32_t)(head.flags >> 2 & 1), 320, 40, (int32_t)(head.flags >> 3 & 31)};
    int32_t src_older;
    fg_fit_pair(&job, &fit, marks.data(), &src_older, nullptr);
    return 0;
}
