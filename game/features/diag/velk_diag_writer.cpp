// The writer's row texts and error texts; the ring and its worker are in velk_diag_writer.h.
#include "game/features/diag/velk_diag_writer.h"

#include <charconv>
#include <cstring>

namespace velk_diagnostic {

// Turns one queued Entry into a line of text, and error or mode codes into words. format_row picks
// a layout by kind and appends pieces through the put helpers, each handing back the new end of
// the text. No terminator is added, so the caller must write exactly the returned length. The
// functions keep no state between calls.
uint32_t fnv1a32(const uint8_t* bytes, size_t length) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < length; ++i) {
        h ^= bytes[i];
        h *= 0x01000193u;
    }
    return h;
}

const char* error_text(uint32_t code) {
    switch (code) {
    case queue_full: return "background diagnostic queue full; capture stopped";
    case write_failed: return "diagnostic file write failed";
    case start_failed: return "cannot start diagnostic background writer";
    case invalid_state_size: return "invalid diagnostic state size";
    default: return "";
    }
}

const char* camera_mode_text(int64_t netplay, int64_t coop_enabled, int64_t split) {
    // Tested first, so coop_enabled 0 gives single_player even with netplay set.
    if (coop_enabled == 0) return "single_player";
    if (netplay != 0) return split == 1 ? "netplay_separate" : "netplay_unified";
    return split == 1 ? "local_split_8_3" : "local_unified";
}

const char* campaign_text(int64_t campaign) {
    return campaign == 0 ? "corrick" : campaign == 1 ? "tavish" : "unknown";
}

namespace {

char* put(char* p, const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
}

char* put(char* p, int64_t v) {
    // An int64_t needs at most 20 characters, so 24 always suffice and the error result can go
    // untested.
    return std::to_chars(p, p + 24, v).ptr;
}

} // namespace

size_t format_row(const Entry& e, char* out, bool* to_modes) {
    char* p = out;
    *to_modes = false;
    switch (e.kind) {
    case native_input: {
        p = put(p, "N ");
        // Longest case: 2 + 17 * 21 + 10 hash digits + line feed = 370 bytes, within
        // k_row_capacity.
        for (int i = 0; i <= 16; ++i) {
            p = put(p, e.values[i]);
            *p++ = ',';
        }
        // Keeps the hash inside sample when sample_length is too large.
        const uint32_t length = e.sample_length <= k_sample_bytes ? e.sample_length : k_sample_bytes;
        p = put(p, static_cast<int64_t>(fnv1a32(e.sample, length)));
        break;
    }
    case input_read:
        p = put(p, "C ");
        p = put(p, e.values[0]);
        *p++ = ' ';
        p = put(p, e.values[1]);
        *p++ = ' ';
        p = put(p, e.values[2]);
        break;
    case network_state_load:
        p = put(p, "# network state load");
        break;
    case mode_change: {
        *to_modes = true;
        // Values 120, 4500, 0, 1, 1, 1, 0 give "120,4500,local,local_split_8_3,2,1,corrick".
        const int64_t* v = e.values;
        p = put(p, v[0]);
        *p++ = ',';
        p = put(p, v[1]);
        *p++ = ',';
        p = put(p, v[2] != 0 ? "netplay" : "local");
        *p++ = ',';
        p = put(p, camera_mode_text(v[2], v[3], v[4]));
        *p++ = ',';
        p = put(p, v[3] != 0 ? "2" : "1");
        *p++ = ',';
        p = put(p, v[5] != 0 ? "1" : "0");
        *p++ = ',';
        p = put(p, campaign_text(v[6]));
        break;
    }
    default:
        // An unknown kind yields length 0, so the worker writes no bytes for it.
        return 0;
    }
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

} // namespace velk_diagnostic
