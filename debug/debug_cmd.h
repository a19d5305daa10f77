// What every command family of the debug server uses: the command table's row, the reply
// writers, the request readers, the files requests name, and the shared reply builders and
// request parsers. Every handler runs on the emulation thread inside debug_server_poll, so
// it reads and changes machine state without locks.
//
// Words: a request is one line of at most 8,191 characters; a line beginning with "{" is a
// JSON object whose top-level keys the readers below see (a line that is not one is refused
// as "malformed request" before any handler runs), any other line is a bare command name
// with no keys. A reply is the text the handler appends, piece by piece, each piece ending
// with a line feed: a success object begins with `id` and `ok` true, a failure is exactly
// {"id":N,"ok":false,"error":"..."}.
#pragma once

#include <cstdio>

#include "runtime/core/cpu/cpu_state.h"

// One row of the command table: the handler gets the request id and the whole line.
typedef void (*DebugCommandHandler)(int id, const char* line);
struct DebugCommand {
    const char* name;
    DebugCommandHandler handler;
};
// Each family has its table (ended by a null name); debug_commands.cpp lists the tables in
// search order. The handler of a name (exact, case-sensitive), or null: "unknown command".
const DebugCommand* debug_command_find(const char* name);

// Reply text: appended only while a handler runs; a piece that would take the reply past
// 64 MiB turns the whole reply into the failure "reply too large". send_fmt returns the
// formatted length (0 when nothing was appended).
int debug_server_send_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug_server_send_line(const char* text);
void send_ok(int id); // {"id":N,"ok":true}
void debug_send_error(int id, const char* message); // the failure reply; message is ours

// Request readers. A key is its name in double quotes anywhere in the line (the first
// occurrence wins, nesting is ignored); its value follows after spaces and colons. A quoted
// value is copied up to the next double quote (no escapes), any other up to a space, comma or
// closing brace, cut to size - 1; an unquoted value made only of decimal digits is given as
// its "0x%llX" text, so an address key reads the same for 4096 and "0x1000"; a quoted text is
// never converted. Returns out when the key is present, null (out untouched) when absent.
char* json_get_str(const char* line, const char* key, char* out, u32 size);
// An integer key: after an optional opening double quote, a value beginning with a minus
// sign or a digit, converted with C rules (decimal, 0x hexadecimal, leading-0 octal); anything
// else, or no key, gives def.
int json_read_int(const char* line, const char* key, int def);

// A file a request names: a relative name inside the working folder (absolute names, ".."
// parts and links leading out are refused: null). Opened for binary writing.
std::FILE* debug_open_request_file(const char* path);
// What a command says when that open failed: "path outside the working folder" for a
// refused name, else its own open-failure text.
const char* debug_request_file_failure(const char* open_failure);
// 1 when a name a request gives plainly leaves the working folder (absolute, a drive, a ".."
// part), for the commands whose files other modules open.
int debug_request_path_outside(const char* path);
// A folder a request names for a renderer to write into later: 1 for a relative name without
// ".." parts whose canonical form, when it exists, lies inside the working folder.
int debug_request_folder_ok(const char* path);
// Appends text as the inside of a JSON string: escapes, invalid UTF-8 as \u00XX.
void debug_json_escape(char* out, u32 size, const char* text);
// The plainer escape of texts the renderers and texture packs hand over: a control character
// as \u00XX (upper-case digits), a quote or backslash after a backslash, other bytes as they
// are; at most size - 1 characters, an escape never cut.
void debug_json_escape_cut(char* out, u32 size, const char* text);

// A reply line built in one buffer whose size the command fixes from the request before a
// walk, so the walk never grows it; a piece that does not fit is dropped whole. A buffer that
// could not be had leaves ok() false (the command answers its allocation failure).
struct DebugText {
    explicit DebugText(u64 size);
    ~DebugText();
    DebugText(const DebugText&) = delete;
    DebugText& operator=(const DebugText&) = delete;
    bool ok() const { return data != nullptr; }
    bool add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void hex(const u8* bytes, u32 n, bool upper); // two digits a byte, while they fit
    // The formatted pieces of the largest dumps, written without printf: a literal text, a
    // decimal number, and "0x" with digits upper-case hexadecimal digits. Each is dropped when
    // it does not fit.
    void text(const char* literal);
    void dec(s64 v);
    void hex_word(u32 v, int digits);
    // The head of a ring dump: {"id":N,"ok":true,"total":T,"oldest":O,"entries":[
    void ring_head(int id, u64 total, u64 oldest);
    void send(void) { debug_server_send_line(data); }
    char* data;
    u64 size, len;
};
// A ring's oldest held sequence number: total - capacity once it has wrapped, else 0.
inline u64 debug_ring_oldest(u64 total, u64 capacity) { return total > capacity ? total - capacity : 0; }
inline int debug_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// A count key whose values below 2 become 1, clamped to [1, hi]; def when absent.
int debug_count_key(const char* line, const char* key, int def, int hi);
// The records a tail request lists: the smaller of the total, the ring's capacity and tail.
inline u64 debug_tail_count(u64 total, u64 capacity, int tail)
{
    const u64 n = total < capacity ? total : capacity;
    return tail < 1 ? 0 : n < u64(tail) ? n : u64(tail);
}
// A hexadecimal text key: an optional 0x or 0X, then hexadecimal digits; def when absent.
u32 debug_hex_key(const char* line, const char* key, u32 def);
// The same key into out: true when present (out untouched when absent).
bool debug_hex_text(const char* line, const char* key, u32* out);
// The failure form of the families that name their message "err".
void debug_send_err(int id, const char* message);

// Shared reply builders and request parsers.
// "[\"0x%08X\",...]" at *pos of buf (size bytes): words stop once *pos reaches size - 16,
// the closing bracket is always written. Returns the length of the bracket's write.
int append_word_array(char* buf, u64 size, u64* pos, const u32* words, u32 count);
// One memory-card transaction as a reply object (several pieces).
struct DebugCardTxn {
    u32 txn_seq, start_byte_seq, end_byte_seq, start_func, end_func;
    u8 slot, cmd;
    u16 sector, acks;
    u8 terminal_state, end_reason;
    u16 bytes;
    u8 tx[256], rx[256];
};
void emit_card_txn_json(const DebugCardTxn* txn, int live);
const char* debug_card_end_reason_name(u32 index);
// The function-trace dumps' filter keys: seq_lo, seq_hi (C numbers), addr_lo, addr_hi (hex,
// optional 0x; addr_hi 0xFFFFFFFF by default), count (default 256, stored clamped to
// 1..2048). Returns the count clamped below at 1 only.
int fn_dump_parse(const char* line, u64* seq_lo, u64* seq_hi, u32* addr_lo, u32* addr_hi, int* count);
// "lo,hi;lo,hi..." (C numbers, white space around tokens) into ranges masked to physical
// addresses: the count, 0 for blank text, -1 for bad arguments or syntax, -2 when more than
// capacity ranges are given.
struct DebugAddrRange {
    u32 lo, hi;
};
int psx_debug_parse_trace_ranges(const char* text, DebugAddrRange* out, u32 capacity);
