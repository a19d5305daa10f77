// The SPU against its Python model, frame for frame: the schedules of the table of cases
// (tests/media/spu/spu_cases.py: pitches, loops and ends, the last block of SPU RAM, ADSR,
// noise, sweeps, pitch-modulation bits, reverb, CD audio with and without reverb) played
// straight into the SPU on a clock moved by hand must give exactly the model's frames.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/media/spu/spu_cd_input.h"
#include "tests/media/spu/spu_fixture.h"

namespace {

std::vector<u8> read_all(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

u32 word_at(const std::vector<u8>& b, size_t off) { return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | (u32)b[off + 3] << 24; }

struct Case {
    std::string name;
    u32 first, end;
};

std::vector<Case> cases_of(const std::string& schedule)
{
    std::ifstream f(std::string(SPU_FIXTURE_DIR) + "/cases.txt");
    std::vector<Case> out;
    std::string sched, name;
    u32 first, end;
    while (f >> sched >> first >> end && std::getline(f, name))
        if (sched == schedule)
            out.push_back({name.substr(1), first, end});
    return out;
}

class SpuCases : public SpuTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Plays a schedule's steps, each after its frame count, and returns every frame.
    void play(const std::vector<u8>& steps, const std::vector<u8>& blob)
    {
        for (size_t k = 0; k + 16 <= steps.size(); k += 16) {
            const u32 op = word_at(steps, k), frame = word_at(steps, k + 4), a = word_at(steps, k + 8),
                      b = word_at(steps, k + 12);
            to_frame(frame);
            if (spu_output_available() > 8192)
                drain();
            switch (op) {
            case 2: reg(0x1F801C00u + a, b); break;
            case 3:
                for (u32 w = 0; w < b; w++)
                    spu_dma_write(word_at(blob, a + 4 * w));
                break;
            case 4:
                for (u32 h = 0; h < b; h++)
                    reg(0x1F801DA8u, blob[a + 2 * h] | blob[a + 2 * h + 1] << 8);
                break;
            case 5: reg(0x1F801D8Au, 0x80); break;
            case 6: {
                std::vector<s16> frames(2 * (size_t)b);
                for (u32 i = 0; i < 2 * b; i++)
                    frames[i] = (s16)(blob[a + 2 * i] | blob[a + 2 * i + 1] << 8);
                spu_cd_audio_push(frames.data(), (s32)b);
                break;
            }
            default: drain(); return;
            }
        }
    }
};

TEST_P(SpuCases, FramesEqualTheModel)
{
    const std::string base = std::string(SPU_FIXTURE_DIR) + "/" + GetParam();
    const std::vector<u8> steps = read_all(base + ".steps"), blob = read_all(base + ".blob"),
                          want = read_all(base + ".expected");
    ASSERT_FALSE(steps.empty());
    ASSERT_FALSE(want.empty());
    play(steps, blob);
    ASSERT_GE(out.size() * 2, want.size());
    const std::vector<Case> cases = cases_of(GetParam());
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases)
        for (u32 f = c.first; f < c.end; f++) {
            const s16 wl = (s16)(want[4 * f] | want[4 * f + 1] << 8), wr = (s16)(want[4 * f + 2] | want[4 * f + 3] << 8);
            if (out[2 * f] != wl || out[2 * f + 1] != wr) {
                ADD_FAILURE() << c.name << ": frame " << f - c.first << " is (" << out[2 * f] << ", " << out[2 * f + 1]
                              << "), the model says (" << wl << ", " << wr << ")";
                break;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Schedules, SpuCases, ::testing::Values("main", "cd"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
