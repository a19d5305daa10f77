// CRC-32, reflected polynomial 0xEDB88320: carry-less multiplication folding 64 bytes per
// step where the CPU has it (chosen once from cpuid), else sliced by eight bytes per step;
// the tail below 16 bytes always goes through the tables. Called from everywhere a fast
// checksum is wanted; owns only its tables, which a one-time initialisation builds before
// any thread can read them.
#include "runtime/core/util/psx_crc32.h"

#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

static uint32_t s_table[256];
static uint32_t s_table8[8][256];
static bool s_table_ready = false;
static bool s_table8_ready = false;
static std::once_flag s_tables_once;

static void crc32_build_tables()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        s_table[i] = c;
    }
    s_table_ready = true;
    for (int i = 0; i < 256; ++i)
        s_table8[0][i] = s_table[i];
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i)
            s_table8[k][i] = (s_table8[k - 1][i] >> 8) ^ s_table[s_table8[k - 1][i] & 0xFF];
    s_table8_ready = true;
}

#if defined(__x86_64__)
// Folding constants of the reflected polynomial: x^(k) mod P for the distances of a fold by
// four blocks (k1, k2), by one block (k3, k4), the last 64 and 32 bits (k5), then the
// Barrett reduction's polynomial and quotient.
constexpr uint64_t k_fold4_lo = 0x154442BD4ull, k_fold4_hi = 0x1C6E41596ull;
constexpr uint64_t k_fold1_lo = 0x1751997D0ull, k_fold1_hi = 0x0CCAA009Eull;
constexpr uint64_t k_fold32 = 0x163CD6124ull;
constexpr uint64_t k_poly = 0x1DB710641ull, k_mu = 0x1F7011641ull;

__attribute__((target("pclmul,sse4.1"))) static inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The register after `size` bytes (at least 64, a multiple of 16).
__attribute__((target("pclmul,sse4.1"))) static uint32_t crc32_fold(uint32_t crc, const uint8_t* p, size_t size)
{
    const auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    size -= 64;
    const __m128i k4 = _mm_set_epi64x(int64_t(k_fold4_hi), int64_t(k_fold4_lo));
    while (size >= 64) {
        x1 = fold(x1, k4, load(p));
        x2 = fold(x2, k4, load(p + 16));
        x3 = fold(x3, k4, load(p + 32));
        x4 = fold(x4, k4, load(p + 48));
        p += 64;
        size -= 64;
    }
    const __m128i k1 = _mm_set_epi64x(int64_t(k_fold1_hi), int64_t(k_fold1_lo));
    x1 = fold(x1, k1, x2);
    x1 = fold(x1, k1, x3);
    x1 = fold(x1, k1, x4);
    for (; size >= 16; p += 16, size -= 16)
        x1 = fold(x1, k1, load(p));
    // 128 -> 64 bits, then 64 -> 32, then the Barrett reduction to the register.
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k1, 0x10), _mm_srli_si128(x1, 8));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), _mm_cvtsi64_si128(int64_t(k_fold32)), 0x00),
                       _mm_srli_si128(x1, 4));
    const __m128i pm = _mm_set_epi64x(int64_t(k_mu), int64_t(k_poly));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), pm, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), pm, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(t, x1), 1));
}

static bool fold_supported()
{
    static const bool ok = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return ok;
}
#endif

uint32_t crc32_update(uint32_t crc, const void* data, size_t size)
{
    std::call_once(s_tables_once, crc32_build_tables);
    const uint8_t* p = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
    if (size >= 64 && fold_supported()) {
        const size_t folded = size & ~size_t(15);
        crc = crc32_fold(crc, p, folded);
        p += folded;
        size -= folded;
    }
#endif
    while (size >= 8) {
        uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        crc = s_table8[7][lo & 0xFF] ^ s_table8[6][(lo >> 8) & 0xFF] ^ s_table8[5][(lo >> 16) & 0xFF]
            ^ s_table8[4][lo >> 24] ^ s_table8[3][p[4]] ^ s_table8[2][p[5]] ^ s_table8[1][p[6]] ^ s_table8[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size--)
        crc = (crc >> 8) ^ s_table[(crc ^ *p++) & 0xFF];
    return crc;
}

uint32_t crc32_compute(const void* data, size_t size) { return ~crc32_update(0xFFFFFFFFu, data, size); }
