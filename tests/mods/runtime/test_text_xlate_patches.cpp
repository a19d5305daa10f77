// The address-bound patches: glyph labels, in-place messages and separators written once
// their untranslated bytes are in RAM (on the first and every 512th dispatch), and again after
// a reload, with the cases of each record driven by direct calls; then the translated guest
// program xlate_patches copies its text late and uploads pictures with GP0 0xA0 through the
// software renderer: its label is blessed into the reference text while the run stays native,
// and VRAM read back through the renderer matches a numpy model (xlate_vram_model.py).
#include "tests/mods/runtime/xlate_fixture.h"
#include "tests/support/guest_runner.h"
#include "tests/support/machine_fixture.h"

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/sw/sw_renderer.h"

#include <cstring>

GUEST_TRANSLATION(xlate_patches)

namespace {

using namespace CorvaneV4::xlate;
using nlohmann::json;
using Bytes = std::vector<uint8_t>;

constexpr u32 k_label = 0x80120000, k_msg = 0x80121000, k_msg0 = 0x80121100, k_sep = 0x80121200;

Bytes b(std::initializer_list<int> v) { return Bytes(v.begin(), v.end()); }

class XlatePatches : public MachineTest, public XlateFiles {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        reset_module();
    }
    void TearDown() override
    {
        reset_module();
        MachineTest::TearDown();
    }
    static u8* ram(u32 a) { return memory_get_ram_ptr() + (a & 0x1FFFFF); }
    static void put(u32 a, const Bytes& v) { std::memcpy(ram(a), v.data(), v.size()); }
    static Bytes at(u32 a, size_t n) { return Bytes(ram(a), ram(a) + n); }
    // n dispatches with no text in a0-a3.
    void dispatch(int n)
    {
        for (int i = 0; i < 4; i++)
            cpu.gpr[4 + i] = 0x1F801810;
        for (int i = 0; i < n; i++)
            text_xlate_on_dispatch(&cpu, 0x80010000);
    }
};

// "AB" in full-width codes, low byte first, as labels and messages store them.
const Bytes k_ab = b({0x60, 0x82, 0x61, 0x82});
const Bytes k_space = b({0x40, 0x81});
const Bytes k_src6 = b({0x82, 0xA0, 0x82, 0xA1, 0x82, 0xA2});
const Bytes k_src10 = b({0x83, 0x41, 0x83, 0x43, 0x83, 0x65, 0x83, 0x80, 0x82, 0xA0});

TEST_F(XlatePatches, LabelsAndMessagesAreWrittenOnceTheirBytesAppearAndOnlyOnce)
{
    write("bound.toml", R"(
[[glyph_label]]
addr = 0x80120000
width = 7
src_hex = "82a082a182a2"
en = "AB"
[[glyph_label]]
addr = 0x80120010
width = 4
src_hex = "82a082a1"
en = "Longer than the field"
[[entry]]
src_hex = "834183438365838082a0"
en = "AB"
ram_addr = 0x80121000
[[entry]]
src_hex = "834183438365838082a0"
en = "Sevench"
ram_addr = 0x80121040
[[entry]]
src_hex = "834183438365838082a0"
en = "AB"
term = "none"
ram_addr = 0x80121100
[[entry]]
src_hex = "834183438365838082a0"
en = "\n"
term = "ffff"
ram_addr = 0x80121140
[[msg_sep]]
addr = 0x80121006
[[msg_sep]]
addr = 0x80121200
)");
    load("en");
    const Bytes before = b({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC});
    put(k_label, before);
    dispatch(1);
    EXPECT_EQ(at(k_label, 12), before) << "not the label's bytes: pending";
    EXPECT_EQ(g_glyph_pending.load(), 2);
    EXPECT_EQ(g_msg_inplace_pending.load(), 4);
    EXPECT_EQ(g_msg_sep_pending.load(), 2);

    // The game's table and messages arrive; the next pass is 512 calls after the first.
    put(k_label, k_src6);
    put(k_label + 6, b({0x77}));
    put(0x80120010, b({0x82, 0xA0, 0x82, 0xA1, 0x99}));
    for (u32 m : {k_msg, k_msg + 0x40, k_msg0, k_msg + 0x140}) {
        put(m, k_src10);
        put(m + 10, b({0x5A, 0x5B}));
    }
    put(k_sep, b({0x40, 0x82}));
    dispatch(511);
    EXPECT_EQ(at(k_label, 6), k_src6) << "no pass before the 513th call";
    dispatch(1);
    Bytes label = k_ab;
    label.insert(label.end(), k_space.begin(), k_space.end());
    label.push_back(0x77);
    EXPECT_EQ(at(k_label, 7), label) << "two codes, one full-width space, the odd byte left";
    EXPECT_EQ(at(0x80120010, 5), b({0x6B, 0x82, 0x8F, 0x82, 0x99})) << "cut to the field: \"Lo\"";
    EXPECT_EQ(g_glyph_pending.load(), 0);

    Bytes msg = k_ab;
    for (int i = 0; i < 3; i++)
        msg.insert(msg.end(), k_space.begin(), k_space.end());
    msg.push_back(0x00);
    msg[6] = msg[7] = 0xFF; // the separator inside it, set after the message
    msg.push_back(0x5B);
    EXPECT_EQ(at(k_msg, 12), msg);
    EXPECT_EQ(at(k_msg + 0x40, 12),
              b({0x72, 0x82, 0x85, 0x82, 0x96, 0x82, 0x85, 0x82, 0x8E, 0x82, 0x00, 0x5B}))
        << "seven letters cut to the ten bytes";
    Bytes none = k_ab;
    none.insert(none.end(), k_src10.begin() + 4, k_src10.end());
    EXPECT_EQ(at(k_msg0, 10), none) << "no padding, no terminator";
    EXPECT_EQ(at(k_msg + 0x140, 12), b({0xFE, 0xFF, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0xFF, 0xFF}));
    EXPECT_EQ(at(k_sep, 2), b({0x40, 0x82})) << "not a full-width space: pending";
    EXPECT_EQ(g_msg_inplace_pending.load(), 0);
    EXPECT_EQ(g_msg_sep_pending.load(), 1);

    // The game writes its bytes again: patched records stay done.
    put(k_label, k_src6);
    put(k_msg, k_src10);
    dispatch(512);
    EXPECT_EQ(at(k_label, 6), k_src6);
    EXPECT_EQ(at(k_msg, 10), k_src10);
    // A reload makes them pending again.
    ASSERT_GT(text_xlate_debug_json("reload", std::vector<char>(64).data(), 64), 0);
    EXPECT_EQ(g_glyph_pending.load(), 2);
    dispatch(512);
    EXPECT_EQ(at(k_label, 4), k_ab);
    EXPECT_EQ(at(k_msg, 4), k_ab);
}

// The program xlate_patches: its label field (in its image), the message it copies, what it
// kept after each step, and the pictures it uploads.
class XlateGuestPatches : public DispatchTest, public XlateFiles {
protected:
    static constexpr u32 k_seen = 0x80130000, k_pics = 0x80140000;
    json model;
    u32 label = 0;

    void SetUp() override
    {
        DispatchTest::SetUp();
        reset_module();
        const ProcessRun r =
            run_process({CORVANE_NUMPY_PYTHON, CORVANE_SOURCE_DIR "/tests/mods/runtime/xlate_vram_model.py"});
        ASSERT_EQ(r.status, 0) << r.err;
        model = json::parse(r.out);
        label = guest_symbol("xlate_patches", "s_label_field");
    }
    void TearDown() override
    {
        reset_module();
        DispatchTest::TearDown();
    }
    static u8* ram(u32 a) { return memory_get_ram_ptr() + (a & 0x1FFFFF); }
    static Bytes at(u32 a, size_t n) { return Bytes(ram(a), ram(a) + n); }

    std::string tables() const
    {
        char head[512];
        std::snprintf(head, sizeof head,
                      "[[glyph_label]]\naddr = 0x%08x\nwidth = 7\nsrc_hex = \"82a082a182a2\"\nen = \"AB\"\n"
                      "[[entry]]\nsrc_hex = \"834183438365838082a0\"\nen = \"AB\"\nram_addr = 0x80121000\n"
                      "[[msg_sep]]\naddr = 0x80121006\n",
                      label);
        std::string toml = head;
        for (const json& p : model["patches"])
            toml += "[[vram_patch]]\nx = " + std::to_string(p["x"].get<int>()) +
                    "\ny = " + std::to_string(p["y"].get<int>()) + "\nw = " + std::to_string(p["w"].get<int>()) +
                    "\nh = " + std::to_string(p["h"].get<int>()) + "\nsrc_hex = \"" +
                    p["src_hex"].get<std::string>() + "\"\nen_hex = \"" + p["en_hex"].get<std::string>() + "\"\n";
        return toml;
    }

    // The model's uploads where the program reads them: a count, then x, y, w, h and the pixels.
    void put_pictures() const
    {
        std::vector<u32> words = {u32(model["uploads"].size())};
        for (const json& u : model["uploads"]) {
            const std::vector<uint16_t> px = hex_to_halfwords(u["hex"]);
            words.insert(words.end(), {u["x"].get<u32>(), u["y"].get<u32>(), u["w"].get<u32>(), u["h"].get<u32>()});
            for (size_t i = 0; i < px.size(); i += 2)
                words.push_back(u32(px[i]) | u32(i + 1 < px.size() ? px[i + 1] : 0) << 16);
        }
        std::memcpy(ram(k_pics), words.data(), words.size() * 4);
    }

    void run_program()
    {
        put_pictures();
        std::memset(ram(0x80121000), 0, 16);
        run = GuestRun{};
        run_guest_way("xlate_patches", &guest_xlate_patches::k_psx_game_tables, true);
        EXPECT_EQ(run.out, "patches done\n");
    }

    // What the program kept after step k: the label field, then the message.
    static Bytes seen(int step, bool message) { return at(k_seen + u32(step) * 32 + (message ? 16 : 0), 12); }

    void expect_vram_as_modelled() const
    {
        std::vector<uint16_t> vram(1024 * 512);
        gr_vram_transfer_out(0, 0, 1024, 512, vram.data());
        const std::vector<uint16_t> want = hex_to_halfwords(model["vram"]);
        ASSERT_EQ(vram.size(), want.size());
        size_t diff = 0;
        for (size_t i = 0; i < vram.size(); i++)
            diff += vram[i] != want[i];
        EXPECT_EQ(diff, 0u) << "pixels unlike the numpy model's";
        for (size_t i = 0; i < model["patches"].size(); i++)
            EXPECT_EQ(g_tables.vram_patches[i].applied, model["patches"][i]["applied"].get<uint64_t>()) << i;
    }
};

TEST_F(XlateGuestPatches, LateTextIsPatchedOnceAndBlessedAndPicturesOnlyInsideUploads)
{
    write("game.toml", tables());
    load("en");
    ASSERT_EQ(g_vram_patch_n.load(), 4);
    g_b = &SW_BACKEND;
    gpu_init();
    run_program();

    const Bytes label_src = b({0x82, 0xA0, 0x82, 0xA1, 0x82, 0xA2, 0x77, 0, 0, 0, 0, 0});
    const Bytes msg_src = b({0x83, 0x41, 0x83, 0x43, 0x83, 0x65, 0x83, 0x80, 0x82, 0xA0, 0x5A, 0x5B});
    const Bytes label_done = b({0x60, 0x82, 0x61, 0x82, 0x40, 0x81, 0x77, 0, 0, 0, 0, 0});
    // Two codes, a separator where the first of three full-width spaces was, the terminator.
    const Bytes msg_done = b({0x60, 0x82, 0x61, 0x82, 0x40, 0x81, 0xFF, 0xFF, 0x40, 0x81, 0x00, 0x5B});
    EXPECT_EQ(seen(0, false), label_src) << "copied after the last pass";
    EXPECT_EQ(seen(0, true), msg_src);
    EXPECT_EQ(seen(1, false), label_done) << "patched by the next pass";
    EXPECT_EQ(seen(1, true), msg_done);
    EXPECT_EQ(seen(2, false), label_src) << "copied again: not patched again";
    EXPECT_EQ(seen(2, true), msg_src);
    ASSERT_NE(text_ref_image, nullptr);
    const u32 off = (label & 0x1FFFFF) - text_ref_lo;
    EXPECT_EQ(Bytes(text_ref_image + off, text_ref_image + off + 6), Bytes(label_done.begin(), label_done.begin() + 6))
        << "the label's bytes are blessed into the reference text";
    const u32 page = (label & 0x1FFFFF) >> 12;
    EXPECT_FALSE(dirty_ram_get_bitmap_word(page >> 5) >> (page & 31) & 1) << "and its page is not marked changed";
    expect_vram_as_modelled();

    // The debug command applies every patch now, wherever it is: none matches any more; with the
    // untranslated pixels back without an upload, the first one applies.
    char buf[2048];
    text_xlate_debug_json("vpatch", buf, sizeof buf);
    EXPECT_EQ(json::parse(buf)["applied_now"], 0);
    const VramPatch& first = g_tables.vram_patches[0];
    for (int i = 0; i < first.h; i++)
        for (int j = 0; j < first.w; j++)
            gr_vram_write(first.x + j, first.y + i, first.src[size_t(i * first.w + j)]);
    text_xlate_debug_json("vpatch", buf, sizeof buf);
    EXPECT_EQ(json::parse(buf)["applied_now"], 1);
    EXPECT_EQ(gr_vram_read(first.x, first.y), first.dst[0]);

    // A reload makes every record pending again: the next run patches as the first did.
    ASSERT_GT(text_xlate_debug_json("reload", buf, sizeof buf), 0);
    EXPECT_EQ(g_glyph_pending.load(), 1);
    run_program();
    EXPECT_EQ(seen(1, false), label_done);
    EXPECT_EQ(seen(1, true), msg_done);
    EXPECT_EQ(seen(2, false), label_src);
    expect_vram_as_modelled();
}

} // namespace
