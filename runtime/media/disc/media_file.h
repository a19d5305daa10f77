// Plain file access shared by the disc readers: an owning FILE handle and a positioned
// read whose short result is a failure and which never leaves the stream's error state
// set for the next read.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

namespace PS1 {

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using MediaFile = std::unique_ptr<std::FILE, FileCloser>;

inline bool media_read_at(std::FILE* f, uint64_t offset, void* out, size_t n)
{
    std::clearerr(f);
    if (offset > uint64_t(INT64_MAX) || std::fseek(f, long(offset), SEEK_SET) != 0) {
        std::clearerr(f);
        return false;
    }
    const size_t got = std::fread(out, 1, n, f);
    std::clearerr(f);
    return got == n;
}

} // namespace PS1
