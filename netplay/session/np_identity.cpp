// The build identity and the execution digest peers must agree on, and the content fingerprint.
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"

#include "runtime/core/util/psx_hex.h"
#include "runtime/core/util/psx_sha256.h"

#include <cstring>

// Supplies the build identity, checks and lowercases a content fingerprint, and hashes prefix,
// identity and fingerprint into one hex digest. Lowercasing comes first, because the hash would
// differ between "AB" and "ab".
const char* psx_netplay_build_identity(void) { return CORVANE_BUILD_IDENTITY; }

int np_content_fp_lower(const char* fp, char* out)
{
    const std::size_t n = std::strlen(fp);
    // Empty is accepted as well as 64 digits, so out needs room for 65 characters.
    if (n != 0 && n != 64)
        return -1;
    for (std::size_t i = 0; i < n; i++) {
        if (psx_hex_digit(fp[i]) < 0)
            return -1;
        out[i] = fp[i] >= 'A' && fp[i] <= 'F' ? char(fp[i] | 0x20) : fp[i];
    }
    out[n] = 0;
    return 0;
}

void np_execution_digest(const char* fp_lowered, char out[65])
{
    static const char k_prefix[] = "psx-session-execution-v1:";
    // The -1 drops the prefix's terminator; identity and fingerprint may take 64 bytes each, and
    // the hash gets an explicit length.
    char text[sizeof k_prefix - 1 + 64 + 64];
    std::size_t n = 0;
    for (const char* part : {k_prefix, psx_netplay_build_identity(), fp_lowered}) {
        const std::size_t len = std::strlen(part);
        std::memcpy(text + n, part, len);
        n += len;
    }
    u8 digest[32];
    psx_sha256_compute(text, n, digest);
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 32; i++) {
        // High nibble first: 0xA7 becomes "a7".
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    out[64] = 0;
}
