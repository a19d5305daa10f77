// The child's output as lines (assembly, the result-line test, module reports), the status
// object the debug server embeds, and the JSON string escaping it uses.
#include "runtime/overlay/autocompile_state.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Turns the raw bytes of the child's output into run state, then renders that state as JSON.
// autocompile_feed joins chunks into lines and passes each to a callback shaped like
// autocompile_take_line, which either stores a run result or queues a published path and wakes a
// waiter on the condition variable. A partial line stays in the reader between calls, so chunks
// may split anywhere, but text with no final newline is not delivered. autocompile_take_line
// expects the lock to be held already, while autocompile_status_json takes it itself and must be
// called without it.
void autocompile_feed(AutocompileLineReader* r, const char* data, size_t n,
                      void (*fn)(void* ctx, const char* line, size_t len, bool overflowed), void* ctx)
{
    for (size_t i = 0; i < n; i++) {
        const char ch = data[i];
        if (ch == '\r')
            continue;
        if (ch == '\n') {
            // len is at most 1023 here, so the terminator needs a 1,024th byte. The buffer is
            // reused for the next line, so a callback must copy what it keeps.
            r->line[r->len] = 0;
            fn(ctx, r->line, r->len, r->overflow);
            r->len = 0;
            r->overflow = false;
        } else if (r->len < 1023) {
            r->line[r->len++] = ch;
        } else {
            r->overflow = true;
        }
    }
}

// Returns 1 only if the whole line parses; otherwise *out is left untouched.
int autocompile_result_line(const char* line, AutocompileResult* out)
{
    AutocompileResult r{};
    int used = -1;
    if (std::sscanf(line, "PSX_SHARD_RESULT ok=%u failed=%u skipped=%u%n", &r.ok, &r.failed, &r.skipped, &used) < 3 ||
        used < 0)
        return 0;
    const char* p = line + used;
    // Whatever follows the three counts must be name=digits fields: after "skipped=0", " ms=250"
    // is accepted and " ms=fast" rejects the line.
    while (*p) {
        if (*p == ' ' || *p == '\t' || *p == '\r') {
            p++;
            continue;
        }
        const char* q = p;
        while (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')
            q++;
        if (q == p || *q != '=')
            return 0;
        const char* d = ++q;
        while (*q >= '0' && *q <= '9')
            q++;
        if (q == d)
            return 0;
        p = q;
    }
    *out = r;
    return 1;
}

void autocompile_take_line(const char* line, size_t len, bool overflowed)
{
    AutocompileState& s = ac();
    // A cut line is counted before any parsing, since its first 1,023 bytes could still look like
    // a valid report.
    if (overflowed) {
        s.parse_failures++;
        return;
    }
    AutocompileResult r{};
    if (autocompile_result_line(line, &r)) {
        s.result = r;
        s.result_seen = true;
        return;
    }
    static const char k_prefix[] = "PSX_SHARD_PUBLISHED ";
    // The prefix is 20 bytes with its space, so a report with an empty path is ignored like
    // ordinary output and not counted as a failure.
    if (len <= 20 || std::memcmp(line, k_prefix, 20) != 0)
        return;
    if (len - 20 > 767) {
        s.parse_failures++;
        return;
    }
    PublishItem* item = new (std::nothrow) PublishItem;
    if (!item) {
        s.publish_drops++;
        return;
    }
    item->path.assign(line + 20, len - 20);
    // The queue holds plain pointers: whoever removes an item must delete it.
    s.raw.push_back(item);
    s.cv.notify_one();
}

void json_escape_into(char* dst, size_t cap, const char* src, size_t n)
{
    if (!dst || cap == 0)
        return;
    size_t o = 0;
    for (size_t i = 0; i < n; i++) {
        // The longest escape takes 6 bytes and the terminator 1, so stopping 8 short keeps both
        // inside. With cap 720 the last write starts at 711 at most. The cap < 8 test stops the
        // subtraction from wrapping.
        if (cap < 8 || o >= cap - 8)
            break;
        const unsigned char ch = static_cast<unsigned char>(src[i]);
        if (ch == '\t') {
            dst[o++] = '\\';
            dst[o++] = 't';
        } else if (ch == '\n') {
            dst[o++] = '\\';
            dst[o++] = 'n';
        } else if (ch == '\r') {
        } else if (ch == '"' || ch == '\\') {
            dst[o++] = '\\';
            dst[o++] = char(ch);
        } else if (ch < 0x20 || ch >= 0x80) {
            // Bytes from 0x80 up are escaped singly, so the output stays ASCII even if the input
            // starts in the middle of a multi-byte character.
            o += size_t(std::snprintf(dst + o, cap - o, "\\u%04x", ch));
        } else {
            dst[o++] = char(ch);
        }
    }
    dst[o] = 0;
}

int autocompile_status_json(char* buf, size_t size)
{
    AutocompileState& s = ac();
    static const char* const k_states[] = {"idle", "running", "done"};
    char tail[2048] = "", reason[720] = "";
    unsigned ok = 0, fail = 0, skipped = 0, seen = 0, ready = 0, high = 0, preparing = 0;
    unsigned pc = 0, pf = 0, pr = 0, pg = 0;
    uint64_t tot = 0, mx = 0, last = 0;
    if (s.have_lock) {
        // Copied out under the lock so that the long formatting below runs without holding up the
        // other threads.
        std::lock_guard<std::mutex> lock(s.lock);
        // Only the last 900 bytes are shown. They fit in tail even if each doubles to 1,800, but
        // six-byte escapes fill it after 340.
        const size_t from = s.tail.size() > 900 ? s.tail.size() - 900 : 0;
        json_escape_into(tail, sizeof tail, s.tail.data() + from, s.tail.size() - from);
        ok = s.result.ok;
        fail = s.result.failed;
        skipped = s.result.skipped;
        seen = s.result_seen;
        ready = unsigned(s.ready.size());
        high = s.ready_highwater;
        preparing = unsigned(s.preparing);
        pc = s.prepare_count;
        pf = s.prepare_fail;
        pr = s.prepare_retry;
        pg = s.prepare_giveup;
        tot = s.prepare_total_us;
        mx = s.prepare_max_us;
        last = s.prepare_last_us;
    }
    json_escape_into(reason, sizeof reason, s.degraded.data(), s.degraded.size());
    // Loaded once, so the range test and the array index below see the same value.
    const int state = s.run_state.load();
    const uint64_t deadline = s.retry_deadline.load(), now = autocompile_now_ms();
    const int n = std::snprintf(
        buf, size,
        "{\"degraded\":%d,\"degraded_reason\":\"%s\",\"configured\":%d,\"state\":\"%s\",\"runs\":%u,\"fails\":%u,"
        "\"rescans\":%u,\"last_exit\":%d,\"consecutive_fails\":%u,\"retry_ms\":%llu,\"shard_ok\":%u,"
        "\"shard_fail\":%u,\"shard_skipped\":%u,\"shard_fail_total\":%llu,\"shard_result_seen\":%u,"
        "\"publish_ready\":%u,\"publish_ready_highwater\":%u,\"publish_preparing\":%u,\"publish_prepare_count\":%u,"
        "\"publish_prepare_fail\":%u,\"publish_prepare_retry\":%u,\"publish_prepare_giveup\":%u,"
        "\"publish_prepare_total_us\":%llu,\"publish_prepare_max_us\":%llu,\"publish_prepare_last_us\":%llu,"
        "\"output_tail\":\"%s\"}",
        s.degraded.empty() ? 0 : 1, reason, autocompile_configured(), state >= 0 && state <= 2 ? k_states[state] : "idle",
        s.runs, s.failed_runs, s.rescans, s.exit_code.load(), s.consecutive,
        (unsigned long long)(deadline > now ? deadline - now : 0), ok, fail, skipped, (unsigned long long)s.fail_total,
        seen, ready, high, preparing, pc, pf, pr, pg, (unsigned long long)tot, (unsigned long long)mx,
        (unsigned long long)last, tail);
    // snprintf returns the length it wanted, so n equal to size already means a cut object; 0
    // tells the caller not to use the buffer.
    return n < 0 || size_t(n) >= size ? 0 : n;
}
