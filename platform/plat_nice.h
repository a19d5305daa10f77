// libnice as a table of the functions the ICE layer calls, loaded at the first agent instead of
// linked: libnice's dependencies (UPnP, HTTP, TLS, SQLite...) were most of every program's
// start-up symbol binding, and most runs never make an agent. Compiled against libnice's own
// headers, so each entry has the declared type. Only plat_ice.cpp and its tests include this.
#pragma once

#include <agent.h>

#include <string>

// X(name) for every nice_<name> the ICE layer calls.
#define PLAT_NICE_FUNCTIONS(X)                                                                           \
    X(address_set_from_string)                                                                           \
    X(address_ip_version)                                                                                \
    X(address_to_string)                                                                                 \
    X(address_get_port)                                                                                  \
    X(candidate_free)                                                                                    \
    X(agent_new_full)                                                                                    \
    X(agent_add_local_address)                                                                           \
    X(agent_add_stream)                                                                                  \
    X(agent_set_stream_name)                                                                             \
    X(agent_set_port_range)                                                                              \
    X(agent_set_relay_info)                                                                              \
    X(agent_attach_recv)                                                                                 \
    X(agent_close_async)                                                                                 \
    X(agent_gather_candidates)                                                                           \
    X(agent_generate_local_sdp)                                                                          \
    X(agent_generate_local_candidate_sdp)                                                                \
    X(agent_get_local_candidates)                                                                        \
    X(agent_parse_remote_stream_sdp)                                                                     \
    X(agent_parse_remote_candidate_sdp)                                                                  \
    X(agent_set_remote_credentials)                                                                      \
    X(agent_set_remote_candidates)                                                                       \
    X(agent_peer_candidate_gathering_done)                                                               \
    X(agent_send)                                                                                        \
    X(agent_get_selected_pair)

struct PlatNice {
#define PLAT_NICE_ENTRY(name) decltype(&::nice_##name) name;
    PLAT_NICE_FUNCTIONS(PLAT_NICE_ENTRY)
#undef PLAT_NICE_ENTRY
};

// The soname the ICE layer loads.
constexpr const char* k_plat_nice_library = "libnice.so.10";

// Opens library and resolves every entry into *table: true, or false with the reason in
// *error (the library or the first missing function) and *table untouched. The library stays
// loaded for the process (GObject types it registers cannot be unloaded).
bool plat_nice_load(const char* library, PlatNice* table, std::string* error);

// k_plat_nice_library's table, loaded once for the process on the first call from any
// thread: null with the reason in *error (the same on every call) when it cannot be loaded.
const PlatNice* plat_nice(std::string* error);
