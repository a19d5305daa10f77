// The replacement-image decoder against outside encoders and decoders: PNGs (RGBA, RGB, grey,
// grey with alpha, palettes with and without tRNS, 1-bit), JPEGs and WebPs made by Pillow and
// cwebp decode to Pillow's own RGBA (JPEG within 3 levels); every refusal from a crafted
// buffer, with the probe left zero; and a refused header takes no pixel memory, seen in a
// child whose address space has no room for the pixels.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "render/textures/texture_image.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

constexpr size_t k_budget = 67108864;

class TextureImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new ScratchDir();
        const ProcessRun r = run_process(
            {CORVANE_IMAGE_PYTHON, TEXTURE_TEST_SCRIPTS "/images.py", s_dir->path().string()}, 240000);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::vector<u8> file(const std::string& name) { return read_file_bytes(*s_dir / name); }
    static ScratchDir* s_dir;
};
ScratchDir* TextureImageTest::s_dir = nullptr;

void put_be32(std::vector<u8>& b, size_t at, u32 v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = u8(v >> (24 - 8 * i));
}

// A PNG whose header says w x h (stb_image reads the header without checking its CRC).
std::vector<u8> with_size(std::vector<u8> png, u32 w, u32 h)
{
    put_be32(png, 16, w);
    put_be32(png, 20, h);
    return png;
}

// Where the first scan's data begins: behind the first start-of-scan segment.
size_t after_first_scan(const std::vector<u8>& jpeg)
{
    for (size_t i = 2; i + 3 < jpeg.size(); i++)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            return i + 2 + ((size_t(jpeg[i + 2]) << 8) | jpeg[i + 3]);
    ADD_FAILURE() << "no scan";
    return 0;
}

// The JPEG with the 16 code counts of the first Huffman table from byte `from` on rewritten:
// all of them counts[0], the last one counts[1] when given.
std::vector<u8> with_dht_codes(std::vector<u8> jpeg, size_t from, std::vector<u8> counts)
{
    for (size_t i = std::max<size_t>(from, 2); i + 21 < jpeg.size(); i++) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xC4)
            continue;
        for (size_t c = 0; c < 16; c++)
            jpeg[i + 5 + c] = counts[0];
        if (counts.size() > 1)
            jpeg[i + 5 + 15] = counts[1];
        return jpeg;
    }
    ADD_FAILURE() << "no Huffman table";
    return jpeg;
}

// The JPEG with its first Huffman table of class and number `from` renumbered `to`.
std::vector<u8> with_dht_renumbered(std::vector<u8> jpeg, u8 from, u8 to)
{
    for (size_t i = 2; i + 4 < jpeg.size(); i++)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4 && jpeg[i + 4] == from) {
            jpeg[i + 4] = to;
            return jpeg;
        }
    ADD_FAILURE() << "no such Huffman table";
    return jpeg;
}

bool looks_sanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

TEST_F(TextureImageTest, DecodesWhatPillowDecodes)
{
    std::ifstream list(s_dir->path() / "cases.txt");
    std::string line;
    int cases = 0;
    while (std::getline(list, line)) {
        std::istringstream in(line);
        std::string name;
        u32 w = 0, h = 0;
        int tolerance = 0;
        in >> name >> w >> h >> tolerance;
        SCOPED_TRACE(name);
        cases++;
        const std::vector<u8> bytes = file(name);
        const std::vector<u8> want = file(name + ".rgba");
        ASSERT_EQ(want.size(), size_t(w) * h * 4);

        TextureImageProbe probe{};
        std::string error = "stale";
        ASSERT_TRUE(texture_image_probe(bytes.data(), bytes.size(), k_budget, probe, error)) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(probe.width, s32(w));
        EXPECT_EQ(probe.height, s32(h));
        const s32 format = name.find(".png") != std::string::npos   ? TEXTURE_IMAGE_PNG
                           : name.find(".jpg") != std::string::npos ? TEXTURE_IMAGE_JPEG
                                                                    : TEXTURE_IMAGE_WEBP;
        EXPECT_EQ(probe.format, format);

        DecodedTextureImage image{};
        ASSERT_TRUE(texture_image_decode(bytes.data(), bytes.size(), k_budget, image, error)) << error;
        ASSERT_EQ(image.width, w);
        ASSERT_EQ(image.height, h);
        ASSERT_EQ(image.rgba.size(), want.size());
        int worst = 0;
        size_t first_bad = want.size();
        for (size_t i = 0; i < want.size(); i++) {
            const int d = std::abs(int(image.rgba[i]) - int(want[i]));
            if (d > worst)
                worst = d;
            if (d > tolerance && first_bad == want.size())
                first_bad = i;
        }
        EXPECT_LE(worst, tolerance) << "first at pixel " << first_bad / 4 << " channel " << first_bad % 4;
        // Files without alpha are opaque.
        if (name == "rgb.png" || name == "grey.png" || name == "palette.png" || name == "bilevel.png"
            || format == TEXTURE_IMAGE_JPEG) {
            for (size_t i = 3; i < image.rgba.size(); i += 4)
                ASSERT_EQ(image.rgba[i], 255) << "pixel " << i / 4;
        }
    }
    EXPECT_EQ(cases, 13);
}

TEST_F(TextureImageTest, AlphaOfPalettesAndStillWebpIsKept)
{
    // The cases above compare with Pillow; here the files are known to carry see-through pixels.
    for (const char* name : {"palette_trns.png", "grey_alpha.png", "lossy_alpha.webp", "lossless.webp"}) {
        SCOPED_TRACE(name);
        const std::vector<u8> bytes = file(name);
        DecodedTextureImage image{};
        std::string error;
        ASSERT_TRUE(texture_image_decode(bytes.data(), bytes.size(), k_budget, image, error)) << error;
        int below = 0;
        for (size_t i = 3; i < image.rgba.size(); i += 4)
            below += image.rgba[i] < 255;
        EXPECT_GT(below, 0);
    }
}

TEST_F(TextureImageTest, LargestImageWithinTheBudgetDecodes)
{
    const std::vector<u8> bytes = file("big.png");
    DecodedTextureImage image{};
    std::string error;
    ASSERT_TRUE(texture_image_decode(bytes.data(), bytes.size(), k_budget, image, error)) << error;
    ASSERT_EQ(image.width, 8192u);
    ASSERT_EQ(image.height, 2048u);
    ASSERT_EQ(image.rgba.size(), k_budget);
    size_t bad = 0;
    for (u32 y = 0; y < 2048; y++)
        for (u32 x = 0; x < 8192; x++) {
            const u8* p = &image.rgba[(size_t(y) * 8192 + x) * 4];
            bad += p[0] != u8(x) || p[1] != u8(y) || p[2] != u8((x >> 8) + 32 * (y >> 8)) || p[3] != u8(255 - (x & 255));
        }
    EXPECT_EQ(bad, 0u);
    // One byte less of budget refuses it.
    EXPECT_FALSE(texture_image_decode(bytes.data(), bytes.size(), k_budget - 1, image, error));
    EXPECT_EQ(error, "texture image exceeds decoded RGBA budget (maximum 64 MiB)");
    EXPECT_EQ(image.width, 0u);
    EXPECT_TRUE(image.rgba.empty());
}

TEST_F(TextureImageTest, EveryRefusalHasItsMessage)
{
    const std::vector<u8> png = file("rgba.png");
    const std::vector<u8> jpeg = file("photo.jpg");
    const std::vector<u8> webp = file("lossy_alpha.webp");
    std::vector<u8> bad_ihdr_length = png;
    put_be32(bad_ihdr_length, 8, 12);
    std::vector<u8> not_ihdr_first = png;
    not_ihdr_first[12] = 'x';
    const std::vector<u8> png_cut(png.begin(), png.begin() + 60);
    const std::vector<u8> webp_cut(webp.begin(), webp.begin() + webp.size() / 2);
    std::vector<u8> webp_garbage = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', '?'};
    webp_garbage.resize(48, 0x55);
    const std::vector<u8> jpeg_garbage = {0xFF, 0xD8, 0xFF, 0x00, 0x12, 0x34, 0x56};
    const std::vector<u8> anim = file("anim.webp");
    // Huffman tables declaring more codes than a table holds, in the header and behind the
    // first scan of a progressive JPEG; 256 codes is the most, and fails only in the payload.
    const std::vector<u8> progressive = file("progressive.jpg");
    const std::vector<u8> dht_512 = with_dht_codes(jpeg, 0, {0x20});
    const std::vector<u8> dht_257_late = with_dht_codes(progressive, after_first_scan(progressive), {0x10, 0x11});
    const std::vector<u8> dht_256_late = with_dht_codes(progressive, after_first_scan(progressive), {0x10});
    // A scan decoding with tables no segment defined: AC table 0 renumbered 3, DC table 0 2.
    const std::vector<u8> no_ac_table = with_dht_renumbered(jpeg, 0x10, 0x13);
    const std::vector<u8> no_dc_table = with_dht_renumbered(jpeg, 0x00, 0x02);

    struct Case {
        const char* what;
        std::vector<u8> bytes;
        size_t budget;
        const char* message; // null: accepted
    };
    const Case cases[] = {
        {"nothing", {}, k_budget, "texture image is empty"},
        {"one byte", {0x89}, k_budget, "texture image must be PNG, JPEG, or WebP"},
        {"one JPEG byte", {0xFF}, k_budget, "texture image must be PNG, JPEG, or WebP"},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, k_budget,
         "texture image must be PNG, JPEG, or WebP"},
        {"RIFF without WEBP", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, k_budget,
         "texture image must be PNG, JPEG, or WebP"},
        {"IHDR of 12 bytes", bad_ihdr_length, k_budget, "malformed PNG texture image header"},
        {"no IHDR first", not_ihdr_first, k_budget, "malformed PNG texture image header"},
        {"signature alone", std::vector<u8>(png.begin(), png.begin() + 8), k_budget,
         "malformed PNG texture image header"},
        {"zero width", with_size(png, 0, 5), k_budget, "malformed PNG texture image header"},
        {"8193 x 1", with_size(png, 8193, 1), k_budget, "texture image dimensions exceed 8192 pixels per side"},
        {"1 x 8193", with_size(png, 1, 8193), k_budget, "texture image dimensions exceed 8192 pixels per side"},
        {"8192 x 1", with_size(png, 8192, 1), k_budget, nullptr},
        {"4096 x 4096 over the budget", with_size(png, 4096, 4096), k_budget - 1,
         "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"4096 x 4096 at the budget", with_size(png, 4096, 4096), k_budget, nullptr},
        {"8192 x 2048 at the budget", with_size(png, 8192, 2048), k_budget, nullptr},
        {"8192 x 8192, more pixels than any budget", with_size(png, 8192, 8192), ~size_t(0),
         "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"JPEG markers broken", jpeg_garbage, k_budget, "malformed JPEG texture image header"},
        {"JPEG start only", {0xFF, 0xD8}, k_budget, "malformed JPEG texture image header"},
        {"WebP chunk broken", webp_garbage, k_budget, "malformed WebP texture image header"},
        {"animated WebP", anim, k_budget, "animated WebP texture images are unsupported"},
        {"Huffman table of 512 codes", dht_512, k_budget, "malformed JPEG texture image header"},
        {"Huffman table of 257 codes behind a scan", dht_257_late, k_budget, "malformed JPEG texture image header"},
        {"Huffman table of 256 codes behind a scan", dht_256_late, k_budget, nullptr},
        {"scan with an undefined AC table", no_ac_table, k_budget, "malformed JPEG texture image header"},
        {"scan with an undefined DC table", no_dc_table, k_budget, "malformed JPEG texture image header"},
        // A table class the library refuses itself, behind the frame header: its payload fails.
        {"Huffman table of class 2", with_dht_renumbered(jpeg, 0x10, 0x20), k_budget, nullptr},
        {"PNG cut after its header", png_cut, k_budget, nullptr},
        {"WebP cut in half", webp_cut, k_budget, nullptr},
        {"real JPEG, budget 0", jpeg, 0, "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureImageProbe probe{7, 7, 7};
        std::string error = "stale";
        const bool ok = texture_image_probe(c.bytes.data(), c.bytes.size(), c.budget, probe, error);
        if (!c.message) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(error, "");
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(probe.width, 0);
        EXPECT_EQ(probe.height, 0);
        EXPECT_EQ(probe.format, 0);
        DecodedTextureImage image{3, 3, std::vector<u8>(36, 1)};
        error = "stale";
        EXPECT_FALSE(texture_image_decode(c.bytes.data(), c.bytes.size(), c.budget, image, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(image.width, 0u);
        EXPECT_EQ(image.height, 0u);
        EXPECT_TRUE(image.rgba.empty());
    }

    // Past the encoded limit, whatever the bytes.
    std::vector<u8> huge(k_budget + 1, 0);
    std::copy(png.begin(), png.end(), huge.begin());
    TextureImageProbe probe{};
    std::string error;
    EXPECT_FALSE(texture_image_probe(huge.data(), huge.size(), k_budget, probe, error));
    EXPECT_EQ(error, "texture image exceeds 64 MiB encoded limit");
    EXPECT_FALSE(texture_image_probe(nullptr, 10, k_budget, probe, error));
    EXPECT_EQ(error, "texture image is empty");

    // Headers that pass with payloads that do not.
    DecodedTextureImage image{};
    // An image data chunk declaring 2 GiB in a file of a few hundred bytes is refused before
    // stb_image sizes a buffer by it: the library's last failure stays the one measuring left.
    std::vector<u8> huge_idat = png;
    size_t idat = 8;
    while (idat + 8 < huge_idat.size() && std::memcmp(&huge_idat[idat + 4], "IDAT", 4) != 0)
        idat += 12 + ((size_t(huge_idat[idat]) << 24) | (size_t(huge_idat[idat + 1]) << 16)
                      | (size_t(huge_idat[idat + 2]) << 8) | huge_idat[idat + 3]);
    ASSERT_LT(idat + 8, huge_idat.size());
    put_be32(huge_idat, idat, 0x7FFFFFF0);
    ASSERT_TRUE(texture_image_probe(huge_idat.data(), huge_idat.size(), k_budget, probe, error)) << error;
    const char* reason = stbi_failure_reason(); // what measuring it leaves
    EXPECT_FALSE(texture_image_decode(huge_idat.data(), huge_idat.size(), k_budget, image, error));
    EXPECT_EQ(error, "malformed PNG/JPEG texture image payload");
    EXPECT_EQ(stbi_failure_reason(), reason) << stbi_failure_reason();
    EXPECT_FALSE(texture_image_decode(png_cut.data(), png_cut.size(), k_budget, image, error));
    EXPECT_EQ(error, "malformed PNG/JPEG texture image payload");
    const std::vector<u8> jpeg_cut(jpeg.begin(), jpeg.begin() + 200);
    if (texture_image_probe(jpeg_cut.data(), jpeg_cut.size(), k_budget, probe, error)) {
        // stb_image fills a cut JPEG's missing rows rather than failing; the size still holds.
        if (!texture_image_decode(jpeg_cut.data(), jpeg_cut.size(), k_budget, image, error)) {
            EXPECT_EQ(error, "malformed PNG/JPEG texture image payload");
        }
    }
    EXPECT_FALSE(texture_image_decode(dht_256_late.data(), dht_256_late.size(), k_budget, image, error));
    EXPECT_EQ(error, "malformed PNG/JPEG texture image payload");
    EXPECT_FALSE(texture_image_decode(webp_cut.data(), webp_cut.size(), k_budget, image, error));
    EXPECT_EQ(error, "malformed WebP texture image payload");
    EXPECT_TRUE(image.rgba.empty());
}

// The address space the child may still take: a little more than it has, far less than the
// 64 MiB of pixels a 4096 x 4096 image needs.
bool limit_address_space(size_t spare)
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (!f || std::fscanf(f, "%lu", &pages) != 1)
        return false;
    std::fclose(f);
    const rlim_t now = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    const rlimit lim{now + spare, RLIM_INFINITY};
    return setrlimit(RLIMIT_AS, &lim) == 0;
}

TEST_F(TextureImageTest, RefusedHeaderTakesNoPixelMemory)
{
    if (looks_sanitized())
        GTEST_SKIP() << "the sanitizer's allocator cannot be held to an address-space limit";
    const std::vector<u8> png = file("square4096.png");
    const std::vector<u8> webp = file("square4096.webp");
    const int result = in_child(
        [&] {
            if (!limit_address_space(24u << 20))
                return false;
            DecodedTextureImage image{};
            std::string error;
            // Refused on the header: nothing is allocated, so the limit is never met.
            for (const std::vector<u8>* bytes : {&png, &webp})
                if (texture_image_decode(bytes->data(), bytes->size(), k_budget - 1, image, error)
                    || error != "texture image exceeds decoded RGBA budget (maximum 64 MiB)") {
                    std::fprintf(stderr, "refusal: %s\n", error.c_str());
                    return false;
                }
            // Within the budget the pixels are asked for, and the limit bites.
            if (texture_image_decode(png.data(), png.size(), k_budget, image, error)
                || error != "malformed PNG/JPEG texture image payload") {
                std::fprintf(stderr, "png: %s\n", error.c_str());
                return false;
            }
            if (texture_image_decode(webp.data(), webp.size(), k_budget, image, error)
                || error != "texture image allocation failed") {
                std::fprintf(stderr, "webp: %s\n", error.c_str());
                return false;
            }
            return image.rgba.empty();
        },
        false);
    EXPECT_EQ(result, 1);

    // Without the limit both decode.
    DecodedTextureImage image{};
    std::string error;
    ASSERT_TRUE(texture_image_decode(webp.data(), webp.size(), k_budget, image, error)) << error;
    EXPECT_EQ(image.rgba[0], 10);
    EXPECT_EQ(image.rgba[image.rgba.size() - 2], 30);
}

} // namespace
