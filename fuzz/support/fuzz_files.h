// Files for the targets whose parsers read and rewrite several files by path: a private
// folder per process, on tmpfs where there is one (every rewrite syncs, which a disk makes
// slow), removed at exit; an input written whole and a file read whole.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The folder's path with a trailing "/"; tag names it (made at the first call).
inline const std::string& fuzz_folder(const char* tag)
{
    // Never destroyed, so the exit handler still finds it.
    static const std::string* const dir = [tag] {
        struct stat st;
        const std::string base = stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
        const std::string d = base + "/fuzz_" + tag + "." + std::to_string(getpid());
        mkdir(d.c_str(), 0700);
        return new std::string(d + "/");
    }();
    static const int cleanup = std::atexit([] { std::filesystem::remove_all(*dir); });
    (void)cleanup;
    return *dir;
}

inline void fuzz_put(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

inline std::string fuzz_get(const std::string& path)
{
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0)
            out.append(block, n);
        std::fclose(f);
    }
    return out;
}
