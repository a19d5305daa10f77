// What the folder-layout pack tests share: a pack opened on a scratch tree (closed with the
// object), names formatted from keys, and VRAM images with chosen contents.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/textures/folder_texture_pack.h"
#include "tests/support/files.h"

struct OpenedPack {
    FolderTexturePack* pack = nullptr;
    std::string error;
    explicit OpenedPack(const std::string& root)
    {
        char message[512] = "";
        folder_texture_pack_create(root.c_str(), &pack, message, sizeof message);
        error = message;
    }
    ~OpenedPack() { folder_texture_pack_destroy(pack); }
    OpenedPack(const OpenedPack&) = delete;
    OpenedPack& operator=(const OpenedPack&) = delete;
    FolderTexturePackInfo info() const
    {
        FolderTexturePackInfo i{};
        folder_texture_pack_get_info(pack, &i);
        return i;
    }
};

inline FolderTextureKey upload_key(u8 format, u64 texture_hash, u64 palette_hash, u16 sw, u16 sh, u16 ox, u16 oy,
                                   u16 w, u16 h, u8 pmin = 0, u8 pmax = 0)
{
    FolderTextureKey k{};
    k.kind = FOLDER_TEXTURE_KIND_UPLOAD;
    k.format = format;
    k.texture_hash = texture_hash;
    k.palette_hash = palette_hash;
    k.source_width = sw;
    k.source_height = sh;
    k.offset_x = ox;
    k.offset_y = oy;
    k.width = w;
    k.height = h;
    k.palette_min = pmin;
    k.palette_max = format == FOLDER_TEXTURE_C16 ? 0 : pmax;
    return k;
}

inline std::string name_of(const FolderTextureKey& k)
{
    const std::string s = folder_texture_stem(k);
    EXPECT_FALSE(s.empty());
    return s;
}

inline void touch(const std::filesystem::path& p, const std::string& text = "x") { write_file(p, text); }

// A pack on its own scratch root with the given config.yaml and replacement files.
struct ScratchPack {
    ScratchDir dir;
    std::unique_ptr<OpenedPack> opened;
    explicit ScratchPack(const std::string& config = "", const std::vector<std::string>& replacement_names = {})
    {
        if (!config.empty())
            write_file(dir / "config.yaml", config);
        for (const std::string& name : replacement_names)
            touch(dir / "replacements" / name);
        opened = std::make_unique<OpenedPack>(dir.path().string());
        EXPECT_TRUE(opened->pack) << opened->error;
    }
    FolderTexturePack* operator->() const { return opened->pack; }
    FolderTexturePack* get() const { return opened->pack; }
};

// 1024 x 512 words, every word its own position mixed so that rectangles hash apart.
inline std::vector<u16> patterned_vram(u32 salt = 0)
{
    std::vector<u16> v(1024 * 512);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = u16((i * 2654435761u + salt) >> 7);
    return v;
}
