// Fuzz target for what a running match takes from the peers and the system: received content
// pieces (seven RB_SYNC fields each) through psx_netplay_content_note against a three-seat
// agreement, and the start-failure sentence over any bind, peer and system texts. The
// agreement's masks must stay inside the occupied seats, a mismatch must stay, and the
// sentence must stay NUL-terminated inside its buffer.
#include "netplay/lobby/netplay_messages.h"
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint32_t word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::memset(&s_content, 0, sizeof s_content);
    s_content.enabled = 1;
    s_content.local_slot = 0;
    s_content.occupied_mask = 0x7;
    s_content.agreed_mask = 0x1;
    for (int i = 0; i < 8; i++)
        s_content.identity[i] = 0x11111111u * uint32_t(i + 1);
    size_t at = 0;
    bool mismatched = false;
    for (; at + 28 <= size && data[at] != 0xFF; at += 28) {
        const uint8_t* p = data + at;
        const uint32_t tag = p[24] & 1 ? 0x504D4431u : word(p);
        psx_netplay_content_note(tag, word(p + 4), word(p + 8), word(p + 12), p[16] % 12, p[17] & 1 ? 4 : p[17],
                                 p[18]);
        if (mismatched && !s_content.mismatch)
            std::abort();
        mismatched = s_content.mismatch != 0;
        if ((s_content.agreed_mask | s_content.complete_mask) & ~s_content.occupied_mask)
            std::abort();
    }
    // The rest: the sentence's inputs, split at NUL bytes (code, step and errno from the first).
    std::string rest(reinterpret_cast<const char*>(data + at), size - at);
    std::string parts[3];
    for (size_t i = 0, p = 0; i < 3 && p <= rest.size(); i++) {
        const size_t z = rest.find('\0', p);
        parts[i] = rest.substr(p, z == std::string::npos ? std::string::npos : z - p);
        p = z == std::string::npos ? rest.size() + 1 : z + 1;
    }
    const int seed = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]);
    const int codes[] = {-3, -4, -2, 7};
    char out[192];
    const size_t cap = 1 + size_t(seed) % sizeof out;
    netplay_start_failure_text(codes[seed & 3], seed & 0x80 ? 0 : 1, parts[0].c_str(), parts[1].c_str(),
                               (seed >> 2) & 7, seed * 131, parts[2].empty() ? nullptr : parts[2].c_str(), out, cap);
    if (!std::memchr(out, 0, cap))
        std::abort();
    return 0;
}
