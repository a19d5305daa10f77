// The screenshot hand-off (see present.h): a requester (debug server, mods, tests; any
// thread) queues a file name, the software present takes it and writes the frame, and the
// requester polls the sequence and the outcome. Names are confined to the screenshots
// folder, so a request cannot write anywhere else; the file is published whole. Owns the
// hand-off state and the folder.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/host_png.h"
#include "host/host_settings.h"
#include "host/present/present.h"
#include "platform/plat_dir.h"
#include "platform/plat_exe_dir.h"
#include "platform/plat_file.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "runtime/gpu/gpu_frontend.h"

namespace {

std::mutex s_present_shot_mtx;
char s_present_shot_path[512];
int s_present_shot_pending;
std::atomic<int> s_present_shot_ok;
std::atomic<u32> s_present_shot_seq;
std::string s_shot_folder; // empty: "screenshots" beside the executable

// A name inside the folder: not empty, not absolute, no ".." part.
bool shot_name_allowed(const char* path)
{
    if (!path || !path[0] || path[0] == '/' || path[0] == '\\')
        return false;
    if (((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':')
        return false;
    for (const char* p = path; *p;) {
        const char* q = p;
        while (*q && *q != '/' && *q != '\\')
            q++;
        if (q - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *q ? q + 1 : q;
    }
    return true;
}

std::string shot_folder(void)
{
    std::lock_guard<std::mutex> lock(s_present_shot_mtx);
    if (!s_shot_folder.empty())
        return s_shot_folder;
    return plat_executable_dir() + "/screenshots";
}

// The folders of name below the screenshots folder, made as needed.
bool make_parents(const std::string& folder, const std::string& name)
{
    if (!plat_mkdir(folder.c_str()))
        return false;
    for (size_t i = name.find('/'); i != std::string::npos; i = name.find('/', i + 1))
        if (!plat_mkdir((folder + "/" + name.substr(0, i)).c_str()))
            return false;
    return true;
}

} // namespace

int present_shot_request(const char* path)
{
    if (!shot_name_allowed(path) || g_headless || gr_backend() == 2)
        return 0;
    std::lock_guard<std::mutex> lock(s_present_shot_mtx);
    std::snprintf(s_present_shot_path, sizeof s_present_shot_path, "%s", path);
    s_present_shot_pending = 1;
    return 1;
}

int present_shot_take(char* buffer, int size)
{
    if (!buffer || size < 1)
        return 0;
    std::lock_guard<std::mutex> lock(s_present_shot_mtx);
    if (!s_present_shot_pending)
        return 0;
    std::snprintf(buffer, size_t(size), "%s", s_present_shot_path);
    s_present_shot_pending = 0;
    return 1;
}

void present_shot_done(int ok)
{
    s_present_shot_ok.store(ok ? 1 : 0);
    s_present_shot_seq.fetch_add(1);
}

u32 present_shot_seq(void) { return s_present_shot_seq.load(); }
int present_shot_ok(void) { return s_present_shot_ok.load(); }

void present_shot_set_folder(const char* folder)
{
    std::lock_guard<std::mutex> lock(s_present_shot_mtx);
    s_shot_folder = folder ? folder : "";
}

int present_shot_write_output(SDL_Renderer* renderer, const char* path)
{
    if (!shot_name_allowed(path))
        return 0;
    int w = 0, h = 0;
    if (!plat_sdl_render_output_size(renderer, &w, &h) || w < 1 || h < 1)
        return 0;
    std::vector<u8> rgb(size_t(w) * size_t(h) * 3);
    if (!plat_sdl_render_read_output_rgb(renderer, rgb.data(), w, h))
        return 0;
    // The PNG is made in an unnamed temporary file, then published whole under its name.
    std::FILE* tmp = std::tmpfile();
    if (!tmp)
        return 0;
    int ok = png_write_rgb(tmp, rgb.data(), u32(w), u32(h));
    std::vector<u8> png;
    if (ok) {
        png.resize(size_t(std::ftell(tmp)));
        std::rewind(tmp);
        ok = std::fread(png.data(), 1, png.size(), tmp) == png.size();
    }
    std::fclose(tmp);
    const std::string folder = shot_folder();
    return ok && make_parents(folder, path)
        && plat_file_write_atomic((folder + "/" + path).c_str(), png.data(), png.size());
}
