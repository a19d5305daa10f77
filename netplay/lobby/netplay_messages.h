// The sentences a player sees when a match cannot start or ends early: the exit reasons'
// texts, the start failure explained from the step that failed and its system error, the
// kind of a bind error, and when a boot-state mismatch has lasted long enough to end a match.
#pragma once

#include <cstddef>
#include <cstdint>

// The text of an exit reason code ("netplay_peer_disconnect", ...); null for null or an
// unknown code.
const char* netplay_exit_reason_text(const char* code);

// Steps of a failed start: 1 binding the UDP port, 2 parsing the bind address, 3 creating the
// socket, 4 using the peer address; anything else is an unnamed step.
enum NetplayStartStep : int {
    NETPLAY_STEP_BIND = 1,
    NETPLAY_STEP_PARSE_BIND = 2,
    NETPLAY_STEP_SOCKET = 3,
    NETPLAY_STEP_PEER = 4,
};

// A start refused because ICE was asked for outside a lobby, which alone carries its signals.
constexpr int NETPLAY_START_NO_SIGNALLING = -7;

// The sentence for a failed start into out (emptied first; nothing without a buffer). code -3:
// a socket step failed, -4: the online connection could not start, -7 no signalling path. bind is "host:port" and
// either text may be null; sys_text is the system's message of sys_errno (left out when it
// is long, empty or not printable ASCII).
void netplay_start_failure_text(int code, int netplay_built_in, const char* bind, const char* peer, int step,
                                int sys_errno, const char* sys_text, char* out, std::size_t cap);

// 1 address in use, 2 access denied, 3 address not available, 0 anything else.
int bind_error_kind(int sys_errno);

// 1 when a mismatch is recorded (since_ms not 0) and has lasted hold_ms (unsigned 32-bit).
int netplay_boot_mismatch_final(uint32_t since_ms, uint32_t now_ms, uint32_t hold_ms);
