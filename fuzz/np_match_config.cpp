// Fuzz target for what a match start reads from outside: the PSX_NET_* texts (split at '\n'
// over the variables in order) through psx_netplay_apply_env, the tuning switches' strict
// reading, the content fingerprint and the lobby's hub seats through the seat map. The record's
// texts must stay NUL-terminated, a tuning value in 0..64, an accepted fingerprint lower-case
// hexadecimal, a mapped slot in range and unique.
#include "netplay/lobby/lobby_transport.h"
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const k_vars[] = {"PSX_NETPLAY", "PSX_NET_SLOT", "PSX_NET_SLOTS", "PSX_NET_INPUT_PLAYER",
                              "PSX_NET_DELAY", "PSX_NET_PREDICTION", "PSX_NET_SESSION_ID", "PSX_NET_BIND",
                              "PSX_NET_PEER", "PSX_NET_TRANSPORT", "PSX_NET_FORCE_TURN", "PSX_NET_MODE",
                              "PSX_NET_GUEST_MEMCARD", "PSX_NET_HOST_SPECTATES", "PSX_NET_STARVATION_ENTER_FRAMES"};

bool terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t nl = text.find('\n', at);
        parts.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    for (size_t i = 0; i < sizeof k_vars / sizeof k_vars[0]; i++)
        i < parts.size() ? setenv(k_vars[i], parts[i].c_str(), 1) : unsetenv(k_vars[i]);
    psx_switches_reset_for_tests();

    PsxNetplayConfig cfg;
    psx_netplay_config_defaults(&cfg);
    psx_netplay_apply_env(&cfg);
    if (!terminated(cfg.bind, sizeof cfg.bind) || !terminated(cfg.peer, sizeof cfg.peer) ||
        (cfg.enabled != 0 && cfg.enabled != 1) || cfg.transport < 0 || cfg.transport > 2 ||
        (cfg.mode != 0 && cfg.mode != 1))
        std::abort();
    const int enter = np_starv_env_int("PSX_NET_STARVATION_ENTER_FRAMES", 4);
    if (enter < 0 || enter > 64)
        std::abort();

    const std::string fp = parts.back().substr(0, 67);
    char lowered[65];
    if (np_content_fp_lower(fp.c_str(), lowered) == 0) {
        if (std::strlen(lowered) != fp.size() || std::strspn(lowered, "0123456789abcdef") != fp.size())
            std::abort();
    }

    // The seat map over the input's last bytes as seats and a table.
    int seats[8], table[32], slots[8];
    const int count = int(size % 9);
    for (int i = 0; i < 8; i++)
        seats[i] = i < int(size) ? int(int8_t(data[size - 1 - size_t(i)])) : 0;
    for (int j = 0; j < 32; j++)
        table[j] = j < int(size) ? int(data[size_t(j)] % 12) - 1 : -1;
    const int slot_count = size ? int(data[0] % 40) : 0;
    const int use_table = size > 1 ? data[1] & 1 : 0;
    const int shift = size > 1 ? data[1] & 2 : 0;
    int error = -1;
    if (psx_ice_hub_map_seats(table, use_table, slot_count, shift, seats, count, slots, &error) == 0) {
        unsigned taken = 0;
        for (int i = 0; i < count; i++) {
            if (slots[i] < 1 || slots[i] >= slot_count || (taken >> slots[i] & 1))
                std::abort();
            taken |= 1u << slots[i];
        }
        if (error != 0 || int(__builtin_popcount(taken)) != slot_count - 1)
            std::abort();
    } else if (error < 1 || error > 4) {
        std::abort();
    }
    return 0;
}
