// Capture configuration (set by start-up's overlay worker) and the capture history: one
// compact JSON line per distinct capture appended to "overlay_captures.addendum.jsonl"
// beside the store, with an optional immutable copy of the capture in a folder of its own.
#include "runtime/overlay/overlay_capture_config.h"
#include "runtime/overlay/overlay_capture.h"

#include "platform/plat_dir.h"
#include "platform/plat_file.h"
#include "platform/plat_process.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

// Holds the one configuration shared by the capture code and writes the history. The store path
// has to be set before the history is configured, because the history file is placed beside it.
// Each stored capture then becomes one synced line, which either names an immutable copy of the
// capture or, without such a copy, carries the whole capture as compacted JSON. The commit lock
// guards the history fields, and recording relies on the caller holding it.
CaptureConfig& capture_cfg(void)
{
    static CaptureConfig s_cfg;
    return s_cfg;
}

long capture_pid(void) { return long(plat_process_id()); }

void capture_make_dir(const char* dir) { plat_mkdir(dir); }

// Accepts both kinds of slash; a bare file name yields the current folder.
static std::string folder_of(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos)
        return ".";
    return path.substr(0, cut > 511 ? 511 : cut);
}

// Syncs the folder rather than the file, since a rename changes the folder's entries.
void capture_sync_parent(const char* path) { plat_file_sync(folder_of(path).c_str()); }

const char* overlay_capture_path(void) { return capture_cfg().path.c_str(); }

int overlay_capture_configure_history(int on, const char* immutable_dir, const char* game_id)
{
    CaptureConfig& c = capture_cfg();
    std::lock_guard<std::mutex> lock(c.commit_lock);
    c.history = on != 0;
    c.immutable_dir = immutable_dir && *immutable_dir ? std::string(immutable_dir).substr(0, 599) : "";
    c.game_id.clear();
    for (const char* p = game_id; p && *p && c.game_id.size() < 63; p++) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        // The id becomes part of file names, so whatever is not an ASCII letter, a digit or a
        // hyphen turns into an underscore: "AB 12.3" gives "AB_12_3".
        c.game_id += (std::isalnum(ch) && ch < 0x80) || ch == '-' ? char(ch) : '_';
    }
    if (c.game_id.empty())
        c.game_id = "UNKNOWN";
    c.history_path = folder_of(c.path) + "/overlay_captures.addendum.jsonl";
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    // Time and process id keep the file names of separate runs apart, although the sequence
    // restarts with each configuration.
    c.session = std::string(stamp) + "-p" + std::to_string(capture_pid());
    c.history_seq = 0;
    c.last_sig = 0;
    // Makes the next capture count as new whatever its signature.
    c.last_sig_set = false;
    if (c.history)
        std::printf("corvane: durable overlay capture history enabled (%s%s%s)\n", c.history_path.c_str(),
                    c.immutable_dir.empty() ? "" : "; immutable dir=", c.immutable_dir.c_str());
    return 1;
}

// Tracks just strings and escapes, without checking the JSON otherwise. The character after a
// backslash is copied unseen, so an escaped quote does not end the string. Line breaks between
// tokens vanish, which lets a capture fit on one history line.
bool capture_compact_json(const std::string& in, std::string& out)
{
    out.clear();
    out.reserve(in.size());
    bool str = false, esc = false;
    for (char ch : in) {
        if (str) {
            out += ch;
            if (esc)
                esc = false;
            else if (ch == '\\')
                esc = true;
            else if (ch == '"')
                str = false;
        } else if (ch == '"') {
            str = true;
            out += ch;
        } else if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r' && ch != '\f' && ch != '\v') {
            out += ch;
        }
    }
    return !str;
}

static std::string json_quote(const std::string& s)
{
    std::string out = "\"";
    char buf[8];
    // Unsigned, so bytes from 0x80 up pass through unchanged instead of comparing as negative
    // control characters.
    for (unsigned char ch : s) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += char(ch);
        } else if (ch < 0x20) {
            std::snprintf(buf, sizeof buf, "\\u%04X", ch);
            out += buf;
        } else {
            out += char(ch);
        }
    }
    return out + "\"";
}

static bool append_line(const std::string& path, const std::string& line)
{
    // A last line without its line feed, as an interrupted append leaves it, is ended first so the
    // new record does not run into it. In an empty file the seek fails and nothing is added.
    bool needs_lf = false;
    if (std::FILE* r = std::fopen(path.c_str(), "rb")) {
        if (std::fseek(r, -1, SEEK_END) == 0) {
            const int last = std::fgetc(r);
            needs_lf = last != EOF && last != '\n';
        }
        std::fclose(r);
    }
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f)
        return false;
    bool ok = (!needs_lf || std::fputc('\n', f) != EOF) && std::fwrite(line.data(), 1, line.size(), f) == line.size();
    // The call stands before the flag so that flushing and closing happen even after a failed
    // write.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok && plat_file_sync(path.c_str());
}

void capture_history_record(const std::string& store_name, const std::string& text, u64 sig, const char* reason)
{
    CaptureConfig& c = capture_cfg();
    // Skips immediate repeats only: signatures A, A, B, A give three lines.
    if (c.last_sig_set && c.last_sig == sig)
        return;
    // Advances before anything is written, so a failed append leaves a gap in the numbers.
    c.history_seq++;
    char sigbuf[24];
    std::snprintf(sigbuf, sizeof sigbuf, "%016llX", (unsigned long long)sig);
    const std::string head = ",\"game\":" + json_quote(c.game_id) + ",\"session\":" + json_quote(c.session) +
                             ",\"sequence\":" + std::to_string(c.history_seq) + ",\"reason\":" + json_quote(reason) +
                             ",\"fnv64\":\"" + sigbuf + "\"";
    bool v2 = false, immutable_failed = false;
    std::string line;
    if (!c.immutable_dir.empty()) {
        char seqbuf[16];
        std::snprintf(seqbuf, sizeof seqbuf, "%04u", c.history_seq);
        const std::string name =
            c.immutable_dir + "/" + c.game_id + "_" + c.session + "_" + seqbuf + "_" + sigbuf + ".json";
        const std::string tmp = name + ".tmp-p" + std::to_string(capture_pid());
        if (plat_file_publish_via(name.c_str(), tmp.c_str(), text.data(), text.size()) == PLAT_PUBLISHED) {
            v2 = true;
            line = "{\"schema\":\"corvane overlay capture addendum v2\"" + head + ",\"snapshot\":" + json_quote(name) +
                   "}\n";
        } else {
            std::remove(tmp.c_str());
            std::fprintf(stderr, "corvane: failed to persist overlay capture snapshot %s\n", name.c_str());
            immutable_failed = true;
        }
    }
    bool ok = true;
    // Also taken when the immutable copy failed, so the capture's content still reaches the
    // history.
    if (!v2) {
        std::string compact;
        ok = capture_compact_json(text, compact);
        line = "{\"schema\":\"corvane overlay capture addendum v1\"" + head + ",\"captures\":" + compact + "}\n";
    }
    (void)store_name;
    if (!ok || !append_line(c.history_path, line)) {
        std::fprintf(stderr, "corvane: failed to append overlay capture history %s\n", c.history_path.c_str());
        return;
    }
    // After a failed immutable copy the signature is not remembered, so the same capture coming
    // again gets another attempt at its copy. A failed append has the same effect by returning
    // earlier.
    if (!immutable_failed) {
        c.last_sig = sig;
        c.last_sig_set = true;
    }
}
