// The texture-replacement session's tests: a VRAM image handed to the session, pack folders
// of PNGs named by the CRC-32 keys of what the test uploads, and the session closed after
// each test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "render/textures/gpu_hd_textures.h"
#include "render/textures/gpu_hd_textures_internal.h"
#include "render/textures/hd_texture_pack.h"
#include "render/textures/hd_texture_pack_internal.h"
#include "tests/render/textures/png_write.h"
#include "tests/support/files.h"

inline std::string hd_key_name(u32 t, u32 p)
{
    char b[32];
    std::snprintf(b, sizeof b, "%08X-%08X.png", t, p);
    return b;
}

// The seeded pixels of an upload, as the session reads them back out of VRAM.
inline std::vector<u16> hd_test_pixels(size_t n, u16 seed)
{
    std::vector<u16> p(n);
    for (size_t i = 0; i < n; i++)
        p[i] = u16(seed * 977 + i * 13 + 1);
    return p;
}

inline u32 hd_test_crc(u32 w, u32 h, u16 seed)
{
    const std::vector<u16> p = hd_test_pixels(size_t(w) * h, seed);
    return hd_texture_crc32_words_le(p.data(), p.size());
}

class HdSessionTest : public testing::Test {
protected:
    std::vector<u16> vram = std::vector<u16>(1024 * 512, 0);
    ScratchDir dir;

    void SetUp() override
    {
        gpu_hd_textures_shutdown();
        gpu_hd_textures_set_vram(vram.data());
    }
    void TearDown() override
    {
        gpu_hd_textures_shutdown();
        gpu_hd_textures_set_vram(nullptr);
        gpu_hd_textures_suppress_dumps(0);
    }
    HdSession& session() { return *g_hd.session; }

    // Writes the seeded pixels into VRAM (wrapping) and notes the upload as a renderer does.
    void upload(int x, int y, int w, int h, u16 seed)
    {
        gpu_hd_textures_begin_upload(x, y, w, h);
        const std::vector<u16> p = hd_test_pixels(size_t(w) * h, seed);
        for (int i = 0; i < h; i++)
            for (int j = 0; j < w; j++)
                vram[size_t((y + i) % 512) * 1024 + size_t((x + j) % 1024)] = p[size_t(i) * w + j];
        gpu_hd_textures_track_upload(x, y, w, h);
    }
    // A folder with one PNG per key (palette 0 unless given).
    std::string pack_folder(const std::string& name, const std::vector<std::pair<u32, u32>>& keys, u32 image_w = 4,
                            u32 image_h = 4)
    {
        const auto d = dir / name;
        std::filesystem::create_directories(d);
        u8 seed = 1;
        for (const auto& [t, p] : keys)
            write_file(d / hd_key_name(t, p), png_pattern(image_w, image_h, seed++));
        return d.string();
    }
    void configure(const std::string& root, int replacements = 1, int dumps = 0)
    {
        char error[256];
        ASSERT_EQ(gpu_hd_textures_configure(root.c_str(), replacements, dumps, error, sizeof error), 1) << error;
    }
    size_t tracked() { return hd_texture_pack_tracking_upload_count(session().hd_pack); }
};

template <class Pred>
bool hd_wait_for(Pred pred, int ms = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
