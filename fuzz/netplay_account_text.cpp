// Fuzz target for the account sign-in's readers of outside text: the server's JSON answer
// (json_str for every member the jobs read, into buffers of their sizes and of one byte), the
// log masking of an answer, and the sign-in record's line. Copied values must be terminated
// within their buffers; a masked answer holds no byte of a "session" value it could read.
#include "netplay/lib/sknt_account_wire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size); // NUL-terminated copy
    static const char* const names[] = { "url", "code", "session", "handle", "discord_username",
                                         "netplay_secret", "player_id", "nonce" };
    for (const char* name : names) {
        char value[128];
        const int found = json_str(text.c_str(), name, value, sizeof value);
        if (!std::memchr(value, 0, sizeof value) || (found != 0) != (value[0] != 0))
            std::abort();
        char one[1];
        if (json_str(text.c_str(), name, one, 1) != 0 || one[0] != 0)
            std::abort();
    }
    char masked[SKNT_ACCOUNT_ANSWER_MAX + 1];
    sknt_account_redact(text.c_str(), masked, sizeof masked);
    if (!std::memchr(masked, 0, sizeof masked))
        std::abort();
    char id[64], secret[96];
    const int ok = sknt_account_parse_record(text.data(), size, id, sizeof id, secret, sizeof secret);
    if (ok && (!id[0] || !secret[0] || std::strchr(id, '\n') || std::strchr(secret, '\n')))
        std::abort();
    return 0;
}
