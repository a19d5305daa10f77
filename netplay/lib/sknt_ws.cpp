// Frame writer and blocking reader over the platform's TCP calls, and the accept value.
#include "netplay/lib/sknt_ws.h"

#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_sha1.h"
#include "platform/plat_tcp.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// A send that stalls this long on a full socket fails the frame.
constexpr int k_send_wait_ms = 5000;
// The fixed value the WebSocket handshake appends to the client's key. The array counts its
// terminator, hence the sizeof minus 1 below.
const char k_ws_guid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Receives exactly size bytes: 1, or 0 when a receive returned 0 or less.
int recv_full(int64_t sock, uint8_t* p, size_t size)
{
    // TCP may hand over fewer bytes than asked, so reading goes on until all have come; a size of
    // 0 succeeds at once.
    while (size > 0) {
        const long n = plat_tcp_recv_plain(sock, p, size, nullptr);
        if (n <= 0)
            return 0;
        p += n;
        size -= size_t(n);
    }
    return 1;
}

} // namespace

// Writes four characters for each started group of three bytes plus a terminator, so out must hold
// 29 bytes for a 20-byte digest.
void sknt_base64(const uint8_t* bytes, size_t size, char* out)
{
    static const char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t o = 0;
    for (size_t i = 0; i < size; i += 3) {
        // Absent bytes count as zero bits and their characters become padding: the single byte 4D
        // gives "TQ==".
        const uint32_t b = uint32_t(bytes[i]) << 16 | (i + 1 < size ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < size ? bytes[i + 2] : 0);
        out[o++] = k_alphabet[b >> 18 & 63];
        out[o++] = k_alphabet[b >> 12 & 63];
        out[o++] = i + 1 < size ? k_alphabet[b >> 6 & 63] : '=';
        out[o++] = i + 2 < size ? k_alphabet[b & 63] : '=';
    }
    out[o] = 0;
}

// Header and payload go out in separate sends, so two threads must not write to one socket at
// once, or their frames would mix.
int sknt_ws_write_frame(int64_t sock, int opcode, const void* data, size_t len, int mask)
{
    if (len > SKNT_WS_MAX_PAYLOAD || (!data && len))
        return -1;
    // Room for the longest case: two fixed bytes, two of extended length and four of mask key.
    uint8_t header[8];
    size_t hl = 2;
    // The top bit marks the final fragment, so each frame is a whole message.
    header[0] = uint8_t(0x80 | (opcode & 0x0F));
    if (len <= 125) {
        header[1] = uint8_t(len);
    } else {
        // 126 announces a 16-bit big-endian length: 300 bytes are written as 126, 0x01, 0x2C.
        header[1] = 126;
        header[2] = uint8_t(len >> 8);
        header[3] = uint8_t(len);
        hl = 4;
    }
    const void* payload = data;
    std::unique_ptr<uint8_t[]> masked;
    if (mask) {
        header[1] |= 0x80;
        uint8_t key[4];
        if (sknt_os_random_bytes(key, sizeof key) != 0)
            return -1;
        std::memcpy(header + hl, key, 4);
        hl += 4;
        // The caller's data is const, so masking works on a copy that is freed on return.
        masked.reset(new (std::nothrow) uint8_t[len + 1]);
        if (!masked)
            return -1;
        const uint8_t* in = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < len; i++)
            masked[i] = in[i] ^ key[i % 4];
        payload = masked.get();
    }
    if (plat_tcp_send_all(sock, header, hl, k_send_wait_ms) != 0)
        return -1;
    if (len && plat_tcp_send_all(sock, payload, len, k_send_wait_ms) != 0)
        return -1;
    return 0;
}

int sknt_ws_write_text(int64_t sock, const char* text, int mask)
{
    if (!text)
        return -1;
    return sknt_ws_write_frame(sock, 1, text, std::strlen(text), mask);
}

int sknt_ws_read_text(int64_t sock, char* buf, size_t cap, int* closed)
{
    if (closed)
        *closed = 0;
    if (!buf || cap == 0)
        return -1;
    uint8_t h[2];
    int would_block = 0;
    const long n = plat_tcp_recv_plain(sock, h, 2, &would_block);
    if (n == 0) {
        if (closed)
            *closed = 1;
        return -1;
    }
    if (n < 0)
        return would_block ? 0 : -1;
    if (n == 1)
        return 0;
    const int opcode = h[0] & 0x0F;
    if (opcode == 9)
        return 0;
    // A close frame is reported like an orderly end of the connection: -1 with *closed set.
    if (opcode == 8) {
        if (closed)
            *closed = 1;
        return -1;
    }
    if (opcode != 1)
        return -1;
    size_t len = h[1] & 0x7F;
    // 127 would announce a 64-bit length, which this reader refuses.
    if (len == 127)
        return -1;
    if (len == 126) {
        uint8_t ext[2];
        if (!recv_full(sock, ext, 2))
            return -1;
        len = size_t(ext[0]) << 8 | ext[1];
    }
    uint8_t key[4] = {};
    const bool masked = h[1] & 0x80;
    if (masked && !recv_full(sock, key, 4))
        return -1;
    // Refuses rather than cuts a text that leaves no room for the terminator: a 128-byte buffer
    // takes at most 127 bytes.
    if (len >= cap)
        return -1;
    if (len && !recv_full(sock, reinterpret_cast<uint8_t*>(buf), len))
        return -1;
    // Applying the same XOR as the writer restores the text; unmasked frames are accepted as they
    // are.
    if (masked)
        for (size_t i = 0; i < len; i++)
            buf[i] = char(uint8_t(buf[i]) ^ key[i % 4]);
    buf[len] = 0;
    return int(len);
}

int sknt_ws_accept_key(const char* key, char* out)
{
    if (!key || !out)
        return -1;
    const size_t kl = std::strlen(key);
    // The fixed value has 36 characters, so a key may have up to 91: 91 + 36 = 127, plus the
    // terminator, fills the buffer.
    if (kl + sizeof k_ws_guid - 1 > 127)
        return -1;
    char text[128];
    std::memcpy(text, key, kl);
    std::memcpy(text + kl, k_ws_guid, sizeof k_ws_guid);
    uint8_t digest[20];
    // Hashes the text without its terminator, which would change the digest.
    sknt_sha1(text, kl + sizeof k_ws_guid - 1, digest);
    sknt_base64(digest, sizeof digest, out);
    return 0;
}
