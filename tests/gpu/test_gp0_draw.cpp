// GP0 drawing commands through the CPU port: each packet family produces the expected
// renderer calls (coordinates with the drawing offset, 15-bit or 24-bit colours, texture
// fields), and the rejection rules drop what the console would not draw.
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/recording_backend.h"

namespace {

// Each coordinate is cut to 11 bits, so negatives travel as two's complement: V(-5, -5) is
// 0x07FB07FB. V(1024, 0) carries 0x400, which reads back as -1024 when sign-extended; the span is
// 1024 pixels either way, so the rejection cases still hold.
constexpr u32 V(int x, int y) { return (u32)(y & 0x7FF) << 16 | (u32)(x & 0x7FF); }
// Texture word: u, v and the CLUT (x in VRAM columns) or texture page in the upper half.
constexpr u32 T(int u, int v, u32 upper) { return upper << 16 | (u32)v << 8 | (u32)u; }
// The column must be a multiple of 16, as the division drops the rest. CLUT(32, 5) is 5 << 6 | 2 =
// 322, and the expected calls show it unpacked again as "32 5".
constexpr u32 CLUT(int x, int y) { return (u32)y << 6 | (u32)x / 16; }
// The value is 5 + 32 + 256 = 293, the number that ends many of the expected textured calls.
constexpr u32 kTpage = 5 | 1 << 5 | 2 << 7; // page 5, mode 1, 15-bit

// The words go to GP0 in order and may begin with state commands. The calls must match the
// filtered log exactly, order included; an empty list means that nothing may be drawn.
struct DrawCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::vector<u32> words;
    std::vector<std::string> calls;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DrawCase. Failures then show the case's name instead of its contents.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class GpuDraw : public GpuTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(GpuDraw, ProducesRendererCalls)
{
    // Opened before the log is cleared, so that the area's own state calls stay out of it and the
    // power-on area does not reject the cases.
    open_draw_area();
    g_rec_log.clear();
    for (u32 w : GetParam().words)
        gpu_write_gp0(w);
    // State calls are left out, so a case that sets the offset or area lists just its drawing.
    // "tri", "rect" and "line" match anywhere because of prefixed names such as shaded_line, while
    // "fill" and "copy" must start the entry.
    std::vector<std::string> got;
    for (const auto& s : g_rec_log)
        if (s.find("tri") != std::string::npos || s.find("rect") != std::string::npos ||
            s.find("line") != std::string::npos || s.rfind("fill", 0) == 0 ||
            s.rfind("copy", 0) == 0)
            got.push_back(s);
    EXPECT_EQ(got, GetParam().calls);
    // A rejected packet must still take all its words, or the next command would be read as the
    // rest of it.
    EXPECT_EQ(gp0_state, 0) << "packet left the intake mid-command";
}

// Flat and Gouraud colours keep the top five bits of each channel: 0x0000FF gives 31, 0x00FF00
// gives 31 << 5 = 992 and 0xFF0000 gives 31 << 10 = 31744. Shaded textured calls keep 24 bits, so
// 0x112233 is logged as 1122867. A quad's second triangle is listed as vertices 2, 1, 3. In the
// first polyline, 0x55555555 comes before any segment exists and is taken as a vertex: 0x555 is
// 1365, less 2048 gives -683. The next one ends the line.
const DrawCase kDrawCases[] = {
    {"FlatTriangle", {0x200000FF, V(0, 0), V(10, 0), V(0, 10)}, {"flat_tri 0 0 10 0 0 10 31"}},
    {"FlatTriangleWithOffset",
     {0xE5000000 | (u32)(-3 & 0x7FF) << 11 | 5, 0x200000FF, V(0, 0), V(10, 0), V(0, 10)},
     {"flat_tri 5 -3 15 -3 5 7 31"}},
    {"GouraudTriangle", {0x300000FF, V(0, 0), 0x0000FF00, V(10, 0), 0x00FF0000, V(0, 10)},
     {"gouraud_tri 0 0 31 10 0 992 0 10 31744"}},
    {"TexturedTriangle",
     {0x24808080, V(0, 0), T(1, 2, CLUT(32, 5)), V(10, 0), T(3, 4, kTpage), V(0, 10), T(5, 6, 0)},
     {"tex_tri 0 0 1 2 10 0 3 4 0 10 5 6 32 5 293"}},
    {"ShadedTexturedTriangleRaw",
     {0x35112233, V(0, 0), T(1, 2, CLUT(16, 1)), 0x445566, V(10, 0), T(3, 4, kTpage), 0x778899,
      V(0, 10), T(5, 6, 0)},
     {"shaded_tex_tri 0 0 1 2 1122867 10 0 3 4 4478310 0 10 5 6 7833753 16 1 293 1"}},
    {"OpaqueFlatQuadIsTwoTriangles", {0x280000FF, V(0, 0), V(10, 0), V(0, 10), V(10, 10)},
     {"flat_tri 0 0 10 0 0 10 31", "flat_tri 0 10 10 0 10 10 31"}},
    {"SemiTransparentAxisAlignedQuadIsOneRect",
     {0x2A0000FF, V(0, 0), V(10, 0), V(0, 10), V(10, 10)}, {"flat_rect 0 0 10 10 31"}},
    {"FullScreenFlatQuadIsOneRect", {0x280000FF, V(0, 0), V(256, 0), V(0, 240), V(256, 240)},
     {"flat_rect 0 0 256 240 31"}},
    {"QuadSecondHalfTooTall", {0x280000FF, V(0, 0), V(10, 0), V(0, 10), V(10, 600)},
     {"flat_tri 0 0 10 0 0 10 31"}},
    {"TriangleSpanning1023Drawn", {0x200000FF, V(0, 0), V(1023, 0), V(0, 10)},
     {"flat_tri 0 0 1023 0 0 10 31"}},
    {"TriangleSpanning1024Rejected", {0x200000FF, V(0, 0), V(1024, 0), V(0, 10)}, {}},
    {"TriangleLeftOfDrawAreaDropped",
     {0xE3000000 | 10, 0x200000FF, V(0, 0), V(9, 0), V(0, 9)}, {}},
    {"TriangleTouchingDrawAreaEdgeDrawn",
     {0xE3000000 | 10, 0x200000FF, V(0, 0), V(10, 0), V(0, 9)}, {"flat_tri 0 0 10 0 0 9 31"}},
    {"TexturedQuadSprite",
     {0x2C808080, V(0, 0), T(0, 0, CLUT(0, 2)), V(16, 0), T(16, 0, kTpage), V(0, 16),
      T(0, 16, 0), V(16, 16), T(16, 16, 0)},
     {"tex_rect 0 0 16 16 0 0 0 2 293"}},
    {"MirroredSpriteIsScaled",
     {0x2C808080, V(0, 0), T(16, 0, 0), V(16, 0), T(0, 0, kTpage), V(0, 16), T(16, 16, 0),
      V(16, 16), T(0, 16, 0)},
     {"tex_rect_scaled 0 0 16 16 16 0 0 16 0 0 293"}},
    {"RotatedTexturedQuadIsTriangles",
     {0x2C808080, V(5, 0), T(0, 0, 0), V(20, 5), T(16, 0, kTpage), V(0, 15), T(0, 16, 0),
      V(15, 20), T(16, 16, 0)},
     {"tex_tri 5 0 0 0 20 5 16 0 0 15 0 16 0 0 293",
      "tex_tri 0 15 0 16 20 5 16 0 15 20 16 16 0 0 293"}},
    {"GouraudQuad",
     {0x380000FF, V(0, 0), 0x00FF00, V(10, 0), 0xFF0000, V(0, 10), 0x0000FF, V(10, 10)},
     {"gouraud_tri 0 0 31 10 0 992 0 10 31744", "gouraud_tri 0 10 31744 10 0 992 10 10 31"}},
    {"Line", {0x400000FF, V(0, 0), V(100, 50)}, {"line 0 0 100 50 31"}},
    {"LineTooLong", {0x400000FF, V(0, 0), V(1024, 0)}, {}},
    {"ShadedLine", {0x500000FF, V(0, 0), 0x00FF00, V(100, 50)}, {"shaded_line 0 0 31 100 50 992"}},
    {"FlatPolylineTerminatorNeedsASegment",
     {0x480000FF, V(-600, -600), 0x55555555, 0x55555555}, {"line -600 -600 -683 -683 31"}},
    {"FlatPolylineSkipsLongSegment",
     {0x480000FF, V(-1000, 0), V(100, 0), V(100, 50), 0x50005000}, {"line 100 0 100 50 31"}},
    {"ShadedPolyline",
     {0x580000FF, V(0, 0), 0x00FF00, V(10, 0), 0xFF0000, V(10, 10), 0x50005000},
     {"shaded_line 0 0 31 10 0 992", "shaded_line 10 0 992 10 10 31744"}},
    {"VariableRectClampsSize", {0x600000FF, V(0, 0), 600u << 16 | 0x400},
     {"flat_rect 0 0 1023 511 31"}},
    {"TexturedVariableRectMasksSize", {0x64808080, V(0, 0), T(0, 0, 0), 0x400}, {}},
    {"TexturedVariableRectUsesDrawMode",
     {0xE1000000 | kTpage, 0x64808080, V(10, 20), T(3, 4, CLUT(48, 7)), 8u << 16 | 16},
     {"tex_rect 10 20 16 8 3 4 48 7 293"}},
    {"Dot", {0x680000FF, V(3, 4)}, {"flat_rect 3 4 1 1 31"}},
    {"TexturedSprite8", {0x74808080, V(3, 4), T(8, 9, CLUT(0, 1))},
     {"tex_rect 3 4 8 8 8 9 0 1 0"}},
    {"FlatSprite16", {0x780000FF, V(-5, -5)}, {"flat_rect -5 -5 16 16 31"}},
    {"FillAlignsToSixteen", {0x020000FF, 7u << 16 | 5, 2u << 16 | 1}, {"fill 0 7 16 2 31"}},
    {"FillWidth1023Is1024", {0x020000FF, 0x3FF, 1u << 16 | 1023}, {"fill 1008 0 1024 1 31"}},
    {"FillIgnoresOffsetAndArea",
     {0xE5000000 | 100, 0xE4000000, 0x020000FF, 0, 1u << 16 | 16}, {"fill 0 0 16 1 31"}},
    {"CopyZeroSizeIsWholeVram", {0x80000000, 1u << 16 | 2, 3u << 16 | 4, 0},
     {"copy 2 1 4 3 1024 512"}},
};

INSTANTIATE_TEST_SUITE_P(Families, GpuDraw, ::testing::ValuesIn(kDrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpuTest, DotOutsideDrawAreaIsDropped)
{
    // The corners are packed as y << 10 | x and both belong to the area, so a dot at (10, 20), on
    // the left and bottom edges, is still drawn.
    gp0({0xE3000000 | 10 << 10 | 10, 0xE4000000 | 20 << 10 | 20});
    EXPECT_TRUE(draws({0x680000FF, V(5, 5)}).empty());
    EXPECT_EQ(draws({0x680000FF, V(10, 20)}), std::vector<std::string>{"flat_rect 10 20 1 1 31"});
}

TEST_F(GpuTest, TexturedPolygonsSetModulationThenSemiTransparency)
{
    open_draw_area();
    g_rec_log.clear();
    // The low colour byte is red, so 0x102030 is logged as 48 32 16. The blend mode 1 comes from
    // the page word in this same packet, which must therefore be taken in before the
    // semi-transparency call is made.
    gp0({0x26102030, V(0, 0), T(0, 0, 0), V(10, 0), T(0, 0, kTpage), V(0, 10), T(0, 0, 0)});
    auto calls = g_rec_log;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "mod 48 32 16 0");
    EXPECT_EQ(calls[1], "semi 1 1");
    EXPECT_EQ(calls.back().rfind("tex_tri", 0), 0u);
}

TEST_F(GpuTest, TexturePageLoadsBeforeRejection)
{
    // Drawing area stays at its power-on 0..0, so the triangle is dropped; the page sticks.
    gp0({0x24808080, V(100, 100), T(0, 0, 0), V(110, 100), T(0, 0, kTpage), V(100, 110),
         T(0, 0, 0)});
    EXPECT_TRUE(rec_calls("tex_tri").empty());
    // The low nine bits of GPUSTAT mirror the texture page, and 293 fits within them.
    EXPECT_EQ(gpu_read_gpustat() & 0x1FF, kTpage);
}

TEST_F(GpuTest, StateCommandsReachRendererAndGpustat)
{
    g_rec_log.clear();
    // Each corner command reports the whole area, hence the zeros in the first area call. The
    // window argument 0x12345 is 74565, and the offset's x of 0x7FF is -1.
    gp0({0xE1000000 | 0xFFF, 0xE2012345, 0xE3000000 | 600 << 10 | 7,
         0xE4000000 | 700 << 10 | 900, 0xE50007FF, 0xE6000003});
    EXPECT_EQ(g_rec_log, (std::vector<std::string>{"window 74565", "area 7 600 0 0",
                                                   "area 7 600 900 700", "offset -1 0",
                                                   "mask 1 1"}));
    // Bit 15 stays clear without GP1 0x09's permission; bit 13 is 1 without interlace.
    EXPECT_EQ(gpu_read_gpustat() & 0xFFFF, 0x3FFFu);
    // Six values are written: left, top, right, bottom, then the offset's x and y.
    s32 area[6];
    gpu_get_draw_area(area);
    EXPECT_EQ(std::vector<s32>(area, area + 6), (std::vector<s32>{7, 600, 900, 700, -1, 0}));
    // Bit 21 is the sign bit of the 11-bit y offset, so 0x400 is read as -1024.
    gp0({0xE5200000});
    gpu_get_draw_area(area);
    EXPECT_EQ(area[5], -1024);
}

TEST_F(GpuTest, NoOpCommandsAcceptOneWord)
{
    g_rec_log.clear();
    gp0({0x00000000, 0x01000000, 0x1E000000, 0xE0000000, 0xE7000000, 0xEF000000, 0xFF000000});
    EXPECT_TRUE(g_rec_log.empty());
    EXPECT_EQ(gp0_state, 0);
    // The counter is compared with its earlier value, not with a fixed number. Reading it back as
    // 0x1E2 also checks that the index is reduced to its low byte, 0xE2.
    const u32 before = gpu_get_opcode_count(0xE2);
    gp0({0xE2000000});
    EXPECT_EQ(gpu_get_opcode_count(0x1E2), before + 1);
}

TEST(GpuFatal, UnknownCommandsStopWithTheirMessage)
{
    struct Case {
        int port;
        u32 word;
        // A regular expression matched against the child's error output, which is why the brackets
        // are escaped.
        const char* message;
    };
    // GP1 decodes six command bits, so 0xE0 is reported as 0x20 while the word is printed whole.
    const Case cases[] = {
        {0, 0xF0123456, "GPU GP0 unknown command 0xF0 \\(word 0xF0123456\\)"},
        {0, 0xFE000000, "GPU GP0 unknown command 0xFE \\(word 0xFE000000\\)"},
        {0, 0x1F000001, "GPU GP0 unimplemented command 0x1F \\(word 0x1F000001\\)"},
        {1, 0x0A000000, "GPU GP1 unknown command 0x0A \\(word 0x0A000000\\)"},
        {1, 0xE0000005, "GPU GP1 unknown command 0x20 \\(word 0xE0000005\\)"},
    };
    // In this style the child runs the test binary afresh instead of continuing from a plain fork,
    // which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        // The statement runs in the child process, so it sets up the GPU itself and its exit
        // leaves the parent free to go on to the next case.
        EXPECT_EXIT(
            {
                gpu_init();
                c.port ? gpu_write_gp1(c.word) : gpu_write_gp0(c.word);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

} // namespace
