// The netplay hand-off query (see startup_handoff.h). The answer is published with a
// temporary file, a sync and a rename, so the process that asked never reads half of one.
#include "host/startup/startup_handoff.h"

#include "host/startup/startup_disc.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_json.h"
#include "platform/plat_file.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Size of the zeroed buffer a lobby message is built in. The text is read back up to its first
// zero, so message and terminator must both fit.
constexpr size_t k_message_max = 9647;
constexpr size_t k_error_max = 256;

// The record's text, ending within its array.
template <size_t N> std::string text_of(const char (&src)[N])
{
    size_t n = 0;
    // Stopping at N - 1 keeps the scan inside the array even without a terminator: a char[4]
    // filled with "abcd" gives "abc".
    while (n < N - 1 && src[n])
        n++;
    return std::string(src, n);
}

// Adds the "start" member only when the builder returns 0; otherwise the answer goes without it.
// The message is itself JSON, so it is spliced in unquoted, and its leading comma needs an earlier
// member in the answer.
void append_start(std::string& answer, const PsxLobbyMatchCaps& caps)
{
    std::vector<char> message(k_message_max, 0);
    if (psx_lobby_start_message(&caps, message.data(), message.size()) == 0)
        answer += ",\"start\":" + std::string(message.data());
}

void answer_identity(std::string& answer, const std::string& query_disc, const SkiffLauncherCSettings& rec,
                     const std::string& disc)
{
    // The disc named in the query wins over the launcher's. With neither, verify stays zeroed, so
    // the fingerprint and the detail come out empty and disc_ok is false.
    const std::string text = !query_disc.empty() ? query_disc : disc;
    SkiffLauncherCDiscVerify verify{};
    if (!text.empty())
        ae_disc_verify(text.c_str(), &verify);
    // The record's ok flag: the disc is the one the match expects.
    const bool ok = verify.expected_match != 0;
    answer += ",\"join_fields\":{\"disc_fp\":" + handoff_json_string(text_of(verify.fingerprint)) + "}";
    answer += ok ? ",\"disc_ok\":true" : ",\"disc_ok\":false";
    answer += ",\"disc_detail\":" + handoff_json_string(text_of(verify.note));
    std::vector<char> message(k_message_max, 0);
    if (psx_lobby_ready_message(1, message.data(), message.size()) == 0)
        answer += ",\"ready\":" + std::string(message.data());
    append_start(answer, ae_netplay_caps_from_settings(&rec));
}

void answer_settle(std::string& answer, const std::string& query, const SkiffLauncherCSettings& rec)
{
    char error[k_error_max] = {};
    PsxLobbyMatchCaps caps{};
    // The room must be replayed before its start can be settled, and && stops at the first
    // failure, so the second step cannot overwrite the first one's error text.
    if (psx_lobby_replay_room(query.c_str(), error, sizeof error) == 0 &&
        ae_np_settle_start_caps(&rec, &caps, error, sizeof error) == 0) {
        append_start(answer, caps);
        return;
    }
    error[sizeof error - 1] = 0;
    answer += ",\"error\":" + handoff_json_string(error[0] ? error : "the match cannot be settled");
}

} // namespace

std::string handoff_json_string(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and UTF-8 text would turn into spaces.
        out += (unsigned char)c < 0x21 ? ' ' : c;
    }
    return out + "\"";
}

std::string handoff_answer(const std::string& query, const SkiffLauncherCSettings& rec, const std::string& disc)
{
    char kind[33] = {}, query_disc[1025] = {};
    psx_lobby_json_str(query.c_str(), "handoff_query", kind, sizeof kind);
    psx_lobby_json_str(query.c_str(), "handoff_disc", query_disc, sizeof query_disc);
    // The object stays open here: each branch appends members that begin with a comma, and the
    // return closes it.
    std::string answer = "{\"v\":1,\"engine\":\"corvane\",\"handoff\":1";
    const std::string bios = text_of(rec.bios_path);
    ae_np_refresh_bios_offer(bios.empty() ? nullptr : bios.c_str());
    const std::string_view what = kind;
    if (what == "identity")
        answer_identity(answer, query_disc, rec, disc);
    else if (what == "settle")
        answer_settle(answer, query, rec);
    else
        answer += ",\"error\":" + handoff_json_string("unknown query");
    return answer + "}\n";
}

int handoff_query_file(const char* query_path, const SkiffLauncherCSettings& rec, const std::string& disc)
{
    std::string query, answer;
    std::ifstream in(query_path, std::ios::binary);
    if (in) {
        // One byte past the limit tells a file too large from one exactly at it.
        query.resize(HANDOFF_QUERY_MAX_BYTES + 1);
        in.read(query.data(), std::streamsize(query.size()));
        // A short file ends the read early, yet gcount still tells what arrived: a 10-byte query
        // shrinks the buffer to 10, while an oversized one keeps 4194305 bytes and is refused
        // below.
        query.resize(size_t(in.gcount()));
    }
    if (query.size() > HANDOFF_QUERY_MAX_BYTES)
        answer = "{\"v\":1,\"engine\":\"corvane\",\"handoff\":1,\"error\":" +
                 handoff_json_string("the query file is too large") + "}\n";
    else
        answer = handoff_answer(query, rec, disc);
    const std::string target = std::string(query_path) + ".answer";
    return plat_file_write_atomic(target.c_str(), answer.data(), answer.size()) ? 0 : 1;
}
