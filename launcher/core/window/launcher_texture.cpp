// Images and OpenGL textures for the launcher's pages (see launcher_platform.h).
#include "launcher/core/window/launcher_platform.h"

#include <GL/gl.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

// Decodes images to RGBA, optionally keys out a background colour and uploads the result as an
// OpenGL texture. File loading reads the whole file and hands the bytes to the memory decoder, so
// both share its checks. The texture functions go through one loader, which frees the pixels after
// the upload, leaving the record with just the GL name and size.
uint8_t* launcher_image_decode_rgba(const uint8_t* data, size_t size, int* width, int* height)
{
    *width = *height = 0;
    // stb_image takes the length as an int, so larger sizes are refused before the cast.
    if (!data || size == 0 || size > 0x7FFFFFFF)
        return nullptr;
    int w = 0, h = 0, n = 0;
    // The final 4 forces four channels whatever the file holds; n receives the file's own count
    // and is not used.
    stbi_uc* px = stbi_load_from_memory(data, int(size), &w, &h, &n, 4);
    if (!px)
        return nullptr;
    if (w <= 0 || h <= 0) {
        stbi_image_free(px);
        return nullptr;
    }
    *width = w;
    *height = h;
    return px;
}

uint8_t* launcher_image_load_rgba(const char* path, int* width, int* height)
{
    *width = *height = 0;
    if (!path || !*path)
        return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return launcher_image_decode_rgba(bytes.data(), bytes.size(), width, height);
}

void launcher_image_free(uint8_t* pixels)
{
    if (pixels)
        stbi_image_free(pixels);
}

void launcher_image_colour_key(uint8_t* rgba, int width, int height, int tolerance)
{
    if (!rgba || width <= 0 || height <= 0 || tolerance < 0)
        return;
    // The key is the top-left pixel. With key 255,0,255 and tolerance 10, 250,8,255 becomes
    // transparent but 240,0,255 does not, as red is off by 15. Only alpha is written; colours
    // stay.
    const int kr = rgba[0], kg = rgba[1], kb = rgba[2];
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; i++) {
        uint8_t* p = rgba + i * 4;
        if (std::abs(p[0] - kr) <= tolerance && std::abs(p[1] - kg) <= tolerance && std::abs(p[2] - kb) <= tolerance)
            p[3] = 0;
    }
}

namespace {

// A negative tolerance means no colour key. The record is cleared first, so a failed load returns
// it with id 0; a texture it held before is not deleted, so free that first.
LauncherTexture* load(LauncherTexture* t, const char* path, int tolerance)
{
    *t = LauncherTexture{};
    int w = 0, h = 0;
    uint8_t* px = launcher_image_load_rgba(path, &w, &h);
    if (!px)
        return t;
    if (tolerance >= 0)
        launcher_image_colour_key(px, w, h, tolerance);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Only level 0 is uploaded, and OpenGL's default minifying filter needs mipmaps; without this
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glBindTexture(GL_TEXTURE_2D, 0);
    launcher_image_free(px);
    t->id = id;
    t->width = w;
    t->height = h;
    return t;
}

} // namespace

LauncherTexture* launcher_texture_load(LauncherTexture* t, const char* path) { return load(t, path, -1); }

LauncherTexture* launcher_texture_load_colorkey(LauncherTexture* t, const char* path, int tolerance)
{
    // Raised to at least 0, because a negative value would switch the key off in load.
    return load(t, path, tolerance < 1 ? 0 : tolerance);
}

void launcher_texture_free(LauncherTexture* t)
{
    if (!t || t->id == 0)
        return;
    GLuint id = t->id;
    glDeleteTextures(1, &id);
    // Clearing the id makes a second call do nothing; width and height keep their values.
    t->id = 0;
}
