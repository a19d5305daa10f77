// The resident module's reports: the status records, the ring of the loader's events and
// the two JSON texts the debug server asks for.
#include "mods/runtime/resident/resident_records.h"

#include "host/host_shell.h"
#include "runtime/core/cpu/psx_clock.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>

namespace {

// psx_resident_events_json writes this number out as a literal, so the two must change together.
constexpr uint32_t k_ring = 8192;

struct Event {
    uint64_t seq, frame, cycle;
    // Only the pointer is kept, not the text: the caller's string must outlive the event's stay in
    // the ring, as a literal does.
    const char* op;
    int32_t file;
    uint32_t lba, bytes, served;
};

std::deque<ResidentRecord> s_records; // a deque keeps references across appends
Event g_events[k_ring];
// Counts every event since start, not just those held. Taken modulo k_ring it is the next slot, so
// event 8192 overwrites slot 0.
uint64_t g_event_total;

void json_string(std::string& out, const std::string& s)
{
    out += '"';
    for (const char c : s) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", b);
            out += esc;
        } else {
            out += c;
        }
    }
    out += '"';
}

void append_u64(std::string& out, uint64_t v)
{
    char b[24];
    std::snprintf(b, sizeof b, "%" PRIu64, v);
    out += b;
}

// All or nothing: a text of 10 characters needs a capacity of 11 for its terminator, and when it
// does not fit the buffer is left untouched and 0 returned.
int copy_out(const std::string& text, char* buffer, uint32_t capacity)
{
    if (!buffer || text.size() >= capacity)
        return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

} // namespace

// A linear search over the pairs. psx_resident_prepare holds the returned reference through a
// whole build, which the deque allows even if another record is appended meanwhile.
ResidentRecord& resident_record_of(const char* title, const char* format)
{
    for (ResidentRecord& r : s_records)
        if (r.title == title && r.format == format)
            return r;
    s_records.emplace_back();
    s_records.back().title = title;
    s_records.back().format = format;
    return s_records.back();
}

// Overwrites the oldest slot once the ring is full. A null or empty op is stored as "?", so the
// report can always print it.
void psx_resident_record(const char* op, int32_t file, uint32_t lba, uint32_t bytes, int served)
{
    Event& e = g_events[g_event_total % k_ring];
    e.seq = g_event_total++;
    e.frame = s_frame_count;
    e.cycle = psx_get_cycle_count();
    e.op = op && *op ? op : "?";
    e.file = file;
    e.lba = lba;
    e.bytes = bytes;
    e.served = served ? 1 : 0;
}

int psx_resident_status_json(char* buffer, uint32_t capacity)
{
    std::string out = "[";
    for (const ResidentRecord& r : s_records) {
        // A length of 1 means only the opening bracket is there, so the first record gets no
        // comma.
        if (out.size() > 1)
            out += ',';
        out += "{\"title\":";
        json_string(out, r.title);
        out += ",\"format\":";
        json_string(out, r.format);
        out += ",\"state\":";
        json_string(out, r.state);
        out += ",\"error\":";
        json_string(out, r.error);
        out += ",\"path\":";
        json_string(out, r.path);
        const PSXResidentPack* p = r.pack.get();
        // A record whose prepare failed has no pack and reports 0 for all five numbers; its error
        // text tells why. The order must match keys below.
        const uint64_t numbers[] = {p ? p->files.size() : 0, p ? p->modified : 0, p ? p->derived.size() : 0,
                                    p ? p->blobs.size() : 0, p ? p->data.size() : 0};
        const char* const keys[] = {"files", "modified", "derived", "blobs", "bytes"};
        for (int i = 0; i < 5; i++) {
            out += ",\"";
            out += keys[i];
            out += "\":";
            append_u64(out, numbers[i]);
        }
        char ms[48];
        std::snprintf(ms, sizeof ms, ",\"ms\":%.1f}", r.ms);
        out += ms;
    }
    out += ']';
    return copy_out(out, buffer, capacity);
}

// Picks the newest count events whose frame lies in the inclusive range, then prints them oldest
// first. With 10 events that all match and a count of 2, slots 9 and 8 are picked and come out as
// 8, 9.
int psx_resident_events_json(char* buffer, uint32_t capacity, uint64_t frame_lo, uint64_t frame_hi, uint32_t count)
{
    std::vector<const Event*> picked;
    // Until the ring has filled once, only the first g_event_total slots hold events.
    const uint64_t walk = g_event_total < k_ring ? g_event_total : k_ring;
    for (uint64_t i = 0; i < walk && picked.size() < count; i++) {
        const Event& e = g_events[(g_event_total - 1 - i) % k_ring];
        if (e.frame >= frame_lo && e.frame <= frame_hi)
            picked.push_back(&e);
    }
    std::string out = "{\"total\":";
    append_u64(out, g_event_total);
    out += ",\"capacity\":8192,\"entries\":[";
    // The condition tests i before lowering it, so the unsigned index ends at 0 without wrapping
    // in the body.
    for (size_t i = picked.size(); i-- > 0;) {
        const Event& e = *picked[i];
        if (i + 1 != picked.size())
            out += ',';
        out += "{\"seq\":";
        append_u64(out, e.seq);
        out += ",\"frame\":";
        append_u64(out, e.frame);
        out += ",\"cycle\":";
        append_u64(out, e.cycle);
        out += ",\"op\":";
        json_string(out, e.op);
        char rest[96];
        std::snprintf(rest, sizeof rest, ",\"file\":%" PRId32 ",\"lba\":%" PRIu32 ",\"bytes\":%" PRIu32
                      ",\"served\":%" PRIu32 "}", e.file, e.lba, e.bytes, e.served);
        out += rest;
    }
    out += "]}";
    return copy_out(out, buffer, capacity);
}
