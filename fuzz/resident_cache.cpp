// The resident pack's cache-file look-up over arbitrary file bytes: the first input byte
// chooses digest repairs (bit 0: each blob's digest over the bytes it names, bit 1: the
// table digest), so that inputs get past the digests to the checks behind them; the key and
// file count the look-up expects are the file's own. A pack that loads must be consistent
// and no larger than its file.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_disc_file.h"
#include "mods/runtime/resident/resident_internal.h"
#include "runtime/core/util/psx_sha256.h"

namespace {

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

void repair(std::vector<uint8_t>& v, uint8_t how)
{
    if (v.size() < 64)
        return;
    const uint64_t f = get32(&v[12]), d = get32(&v[16]), b = get32(&v[20]), t = 20 * f + 28 * d + 48 * b;
    if (96 + t > v.size())
        return;
    const uint64_t area = 96 + t, s = v.size() - area;
    if (how & 1)
        for (uint64_t i = 0; i < b; i++) {
            uint8_t* e = &v[64 + 20 * f + 28 * d + 48 * i];
            const uint64_t off = get64(e), size = get32(e + 8);
            if (off <= s && size <= s - off)
                psx_sha256_compute(&v[area + off], size_t(size), e + 16);
        }
    if (how & 2)
        psx_sha256_compute(v.data(), size_t(64 + t), &v[64 + t]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<uint8_t> file(data + 1, data + size);
    repair(file, data[0]);
    ResidentDigest key{};
    uint32_t count = 0;
    if (file.size() >= 64) {
        std::memcpy(key.data(), &file[24], 32);
        count = get32(&file[12]);
    }
    const std::string path = fuzz_input_file(file.data(), file.size(), ".pack");
    const std::unique_ptr<PSXResidentPack> pack = resident_cache_load(path, key, count);
    if (!pack)
        return 0;
    if (pack->data.size() > file.size() || pack->files.size() != count)
        std::abort();
    for (const PSXResidentPack::Blob& b : pack->blobs)
        if (b.offset > pack->data.size() || b.size > pack->data.size() - b.offset)
            std::abort();
    for (const PSXResidentPack::FileRec& f : pack->files)
        if (f.blob >= pack->blobs.size() || pack->blobs[f.blob].size != f.stored)
            std::abort();
    return 0;
}
