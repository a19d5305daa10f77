// A translated guest program sends one GP0 stream per primitive family through the CPU port,
// a DMA linked list and a DMA block transfer; every way must give the family's table of
// renderer calls (drawing calls with their offsets and texture fields, state calls,
// uploads), and VRAM reads must return the uploaded pixels through GPUREAD and DMA alike.
#include <map>

#include "tests/gpu/gpu_guest_fixture.h"

namespace {

// Per-draw state calls: which of them repeat depends on what the renderer last saw.
bool per_draw_state(const std::string& s)
{
    for (const char* k : {"mod ", "semi ", "precise ", "persp "})
        if (s.rfind(k, 0) == 0)
            return true;
    return false;
}

const std::map<std::string, std::vector<std::string>> k_tables = {
    {"state",
     {"window 74565", "area 7 600 1023 511", "area 7 600 900 700", "offset -1 0", "mask 1 1",
      "window 0", "area 0 0 900 700", "area 0 0 1023 511", "offset 0 0", "mask 0 0"}},
    {"polygons",
     {"flat_tri 0 0 10 0 0 10 31",
      "flat_tri 0 0 10 0 0 10 31", "flat_tri 0 10 10 0 10 10 31",
      "gouraud_tri 0 0 31 10 0 992 0 10 31744",
      "gouraud_tri 0 0 31 10 0 992 0 10 31744", "gouraud_tri 0 10 31744 10 0 992 10 10 31",
      "tex_tri 0 0 1 2 10 0 3 4 0 10 5 6 32 5 293",
      "tex_tri 5 0 0 0 20 5 16 0 0 15 0 16 0 0 293", "tex_tri 0 15 0 16 20 5 16 0 15 20 16 16 0 0 293",
      "shaded_tex_tri 0 0 1 2 1122867 10 0 3 4 4478310 0 10 5 6 7833753 16 1 293 1",
      "offset 5 -3", "flat_tri 5 -3 15 -3 5 7 31",
      "offset 0 0"}},
    {"lines",
     {"line 0 0 100 50 31", "shaded_line 0 0 31 100 50 992", "line 100 0 100 50 31",
      "shaded_line 0 0 31 10 0 992", "shaded_line 10 0 992 10 10 31744"}},
    {"rects",
     {"flat_rect 1 2 16 8 31", "flat_rect 3 4 1 1 31", "flat_rect 5 6 8 8 31", "flat_rect -5 -5 16 16 31",
      "tex_rect 10 20 16 8 3 4 48 7 293", "tex_rect 3 4 1 1 8 9 16 1 293", "tex_rect 3 4 8 8 8 9 0 1 293",
      "tex_rect 30 40 16 16 0 16 32 2 293", "flat_rect 0 0 1023 511 31"}},
    {"fills", {"fill 0 7 16 2 31", "fill 1008 500 32 16 992", "offset 100 0", "fill 0 0 1024 1 31744"}},
    {"copies", {"copy 0 0 100 200 16 8", "copy 1020 508 2 3 8 8", "copy 2 1 4 3 1024 512"}},
    {"transfers",
     {"upload_open 1", "transfer_in 1022 100 5 1", "upload_open 0",
      "# ready 00000001 read 00020001 00040003 then 00000000"}},
};

class GpuStreams : public GpuGuestTest {};

TEST_F(GpuStreams, EveryWayGivesTheFamilyTable)
{
    const GuestRun& r = run_guest("gpu_streams", &guest_gpu_streams::k_psx_game_tables);
    ASSERT_TRUE(r.exited) << r.out;
    EXPECT_EQ(r.exit_code, 0);
    // A section runs from "# FAMILY WAY" to "# end".
    std::map<std::string, std::vector<std::string>> sections;
    std::vector<std::string>* cur = nullptr;
    for (const std::string& s : g_rec_log) {
        if (s == "# end") {
            cur = nullptr;
            continue;
        }
        if (!cur && s.rfind("# ", 0) == 0) {
            cur = &sections[s.substr(2)];
            continue;
        }
        if (cur && !per_draw_state(s))
            cur->push_back(s);
    }
    ASSERT_EQ(sections.size(), 3 * k_tables.size()) << r.out;
    for (const auto& [family, table] : k_tables)
        for (const char* way : {"cpu", "list", "block"}) {
            const std::string key = family + " " + way;
            const std::vector<std::string>& got = sections[key];
            EXPECT_EQ(got, table) << key;
        }
    EXPECT_EQ(g_rec_last_transfer, (std::vector<u16>{1, 2, 3, 4, 5}));
}

} // namespace
