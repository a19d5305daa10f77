// The WebSocket (RFC 6455) pieces the lobby client uses: the text-frame writer every op goes
// out through, a blocking text-frame reader, the upgrade's accept value and base64. Frames
// are single text frames of at most 65,535 payload bytes (no 64-bit lengths, no
// fragmentation). Sockets are the platform's TCP descriptors; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest payload a frame of the 16-bit length form carries.
inline constexpr size_t SKNT_WS_MAX_PAYLOAD = 65535;
// Length of an accept value (28 characters) with its NUL.
inline constexpr size_t SKNT_WS_ACCEPT_SIZE = 29;

// One final frame of the opcode with len payload bytes (masked with a fresh random key when
// mask is not 0): 0, or -1 for a payload over 65,535 bytes or a failed send.
int sknt_ws_write_frame(int64_t sock, int opcode, const void* data, size_t len, int mask);
// One text frame of text (masked with a fresh random key when mask is not 0): 0, or -1 for a
// null text, a payload over 65,535 bytes or a failed send.
int sknt_ws_write_text(int64_t sock, const char* text, int mask);
// Reads one text frame into buf (NUL-terminated): the payload length; 0 when nothing usable
// came (would-block, a lone byte, a ping); -1 on failure. closed (may be null) is set to 1
// when the peer closed or sent a close frame.
int sknt_ws_read_text(int64_t sock, char* buf, size_t cap, int* closed);
// The Sec-WebSocket-Accept value of key into out (29 bytes): 0, or -1 for a null pointer or a
// key that with the GUID would not fit in 127 characters.
int sknt_ws_accept_key(const char* key, char* out);
// Standard base64 (with padding) of size bytes into out, which takes 4 * ceil(size / 3) + 1.
void sknt_base64(const uint8_t* bytes, size_t size, char* out);
