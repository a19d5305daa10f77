// Small helpers the launcher model's files share: bounded text copies, the "opens for
// reading" test, path components and ASCII case folding. Internal to launcher/core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/plat_dir.h"

// Copies at most max_chars characters of src (null: "") into dst of capacity bytes,
// always terminated.
inline void lm_copy_text(char* dst, size_t capacity, const char* src, size_t max_chars = (size_t)-1)
{
    if (!capacity)
        return;
    size_t n = src ? std::strlen(src) : 0;
    if (n > max_chars)
        n = max_chars;
    if (n > capacity - 1)
        n = capacity - 1;
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = 0;
}

template <size_t N> inline void lm_copy_text(char (&dst)[N], const char* src, size_t max_chars = N - 1)
{
    lm_copy_text(dst, N, src, max_chars);
}

inline bool lm_empty(const char* s) { return !s || !*s; }

// A regular file that can be opened for reading.
inline bool lm_file_opens(const char* path)
{
    if (lm_empty(path) || plat_file_info(path, nullptr, nullptr) != 1)
        return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// The part after the last "/" or backslash.
inline const char* lm_last_component(const char* path)
{
    if (!path)
        return "";
    const char* last = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            last = p + 1;
    return last;
}

inline char lm_ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

inline bool lm_same_ignoring_case(const char* a, const char* b)
{
    for (;; a++, b++) {
        if (lm_ascii_lower(*a) != lm_ascii_lower(*b))
            return false;
        if (!*a)
            return true;
    }
}

inline int lm_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The whole content of a file that opens and reads to its end without an error.
bool lm_read_whole(const char* path, std::vector<uint8_t>& out);
