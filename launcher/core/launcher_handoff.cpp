// The netplay hand-off (see launcher_handoff.h) and its status file.
#include "launcher/core/launcher_handoff.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/core/launcher.h"
#include "platform/plat_file.h"

namespace {

// Takes a match launch record from a file, lets the game's netplay callbacks accept it, and
// reports the outcome through a return code and a status file beside the record.
// launcher_run_handoff drives it: settle performs the steps in order and stops at the first
// failure with a reason, then handoff_status writes the answer. The caller's settings and output
// path are filled after the last step that can fail, so a refused match leaves them as they were.
constexpr size_t k_status_path_limit = 1099;

void copy_text(char* out, size_t size, const char* text)
{
    if (out && size > 0)
        std::snprintf(out, size, "%s", text ? text : "");
}

// The whole record with a terminating NUL, or a failure reason.
bool read_record(const char* path, std::string& text, std::string& why)
{
    const std::string unreadable = std::string("cannot read the launch record ") + path;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        why = unreadable;
        return false;
    }
    // Stays -1 when the seek fails, and ftell also gives -1 on failure, so both end in the "cannot
    // read" message, while 0 or too many bytes gives the size message.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size < 1 || size > k_launcher_handoff_max_bytes) {
        std::fclose(f);
        why = size < 0 ? unreadable : std::string("the launch record ") + path + " is empty or too large";
        return false;
    }
    std::rewind(f);
    text.assign(size_t(size) + 1, '\0');
    const size_t got = std::fread(text.data(), 1, size_t(size), f);
    std::fclose(f);
    // Fewer bytes than measured means a failed read or a file that changed meanwhile; a partial
    // record is not passed on.
    if (got != size_t(size)) {
        why = unreadable;
        return false;
    }
    text.resize(size_t(size)); // the NUL stays as c_str()'s end
    return true;
}

bool settle(const char* path, SkiffLauncherCSettings* settings, const SkiffLauncherCGameInfo* game,
            const char* default_game_path, char* out_path, size_t out_size, std::string& why)
{
    const SkiffLauncherCNetplayCallbacks* np = game ? game->netplay : nullptr;
    // Both callbacks are required and are checked before the record is opened. The other callbacks
    // used below are optional.
    if (!np || !np->ingest_launch || !np->fill_launch) {
        why = "this build of the game cannot start a match it did not negotiate itself; update the game";
        return false;
    }
    std::string record;
    if (!read_record(path, record, why))
        return false;
    char error[512] = {};
    if (np->ingest_launch(np->user, record.c_str(), error, sizeof error) != 0) {
        // Ends the text at the buffer's last byte, even if the callback filled the whole buffer.
        error[sizeof error - 1] = 0;
        why = error[0] ? error : "the game refused the launch record";
        return false;
    }
    SkiffLauncherCNetplayLaunch launch;
    std::memset(&launch, 0, sizeof launch);
    // Success is non-zero here, the reverse of ingest_launch above. The record was zeroed first,
    // so a callback that leaves active unset is treated as a failure too.
    if (np->fill_launch(np->user, &launch) == 0 || launch.active == 0) {
        const char* last = np->last_error ? np->last_error(np->user) : nullptr;
        why = std::string("the game could not settle the match") + (last && *last ? ": " : "") +
              (last && *last ? last : "");
        return false;
    }
    const SkiffLauncherCModProvider* mods = game->mod_provider;
    if (mods && mods->commit_netplay && !mods->commit_netplay(mods->user, default_game_path ? default_game_path : "")) {
        why = "the game's mods could not be cleared for the match";
        return false;
    }
    // Comes after the mods step, so a failure there leaves the pending launch in place.
    if (np->clear_launch_pending)
        np->clear_launch_pending(np->user);
    if (settings)
        settings->netplay_launch = launch;
    copy_text(out_path, out_size, default_game_path);
    std::fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", path, unsigned(launch.session_id),
                 int(launch.local_slot));
    return true;
}

} // namespace

void handoff_status(const char* record_path, int32_t ok, const char* why)
{
    // The status file's name is built from the record's path, so without one there is nowhere to
    // answer.
    if (!record_path || !*record_path)
        return;
    char path[k_status_path_limit + 1];
    std::snprintf(path, sizeof path, "%s.status", record_path);
    std::string text;
    if (ok) {
        text = "{\"ok\":true}\n";
    } else {
        text = "{\"ok\":false,\"why\":\"";
        for (const char* c = why ? why : ""; *c; c++) {
            // Unsigned on purpose: where char is signed, UTF-8 bytes from 0x80 up would be
            // negative, fall below 0x21 and turn into spaces. Control characters do become spaces,
            // so a line break in the reason cannot break the JSON string, and quotes and
            // backslashes get a backslash in front.
            const unsigned char b = static_cast<unsigned char>(*c);
            if (b == '\\' || b == '"')
                text += '\\';
            text += b < 0x21 ? ' ' : char(b);
        }
        text += "\"}\n";
    }
    // Published whole: the process waiting for the answer never reads half of it.
    plat_file_write_atomic(path, text.data(), text.size());
}

int launcher_run_handoff(const char* record_path, SkiffLauncherCSettings* settings, const SkiffLauncherCGameInfo* game,
                         const char* default_game_path, char* out_path, size_t out_size)
{
    std::string why;
    // The status file is written on both outcomes, so a waiting process gets a reason as well as a
    // refusal.
    if (settle(record_path, settings, game, default_game_path, out_path, out_size, why)) {
        handoff_status(record_path, 1, nullptr);
        return SKIFF_LAUNCHER_PLAY;
    }
    std::fprintf(stderr, "netplay handoff: %s\n", why.c_str());
    handoff_status(record_path, 0, why.c_str());
    return SKIFF_LAUNCHER_CLOSED;
}
