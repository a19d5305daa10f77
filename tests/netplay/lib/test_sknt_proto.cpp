// The datagram format against proto_model.py, a model written from the format's definition:
// every type with random fields built by Python decodes to the same values and our encoders
// give the same bytes; the model's hand-built edge datagrams get the model's answer; every
// single-byte change of a valid datagram is refused; the encoders refuse what the format
// cannot carry.
#include "netplay/lib/sknt_proto.h"

#include "tests/support/hex.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using Bytes = std::vector<uint8_t>;

// The model runs on the first call, and its parsed output is kept for the rest of the process, so
// the tests share one set of cases. It costs one Python run however many tests ask.
const json& model()
{
    static const json j = [] {
        const ProcessRun r = run_process({"python3", CORVANE_SOURCE_DIR "/tests/netplay/lib/proto_model.py", "91"});
        // EXPECT and not ASSERT, because a fatal assertion returns void and this lambda returns a
        // value. After a failed run the parse still goes ahead; if it throws, the static stays
        // uninitialised and the next call runs the script again.
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(r.out);
    }();
    return j;
}

// Two lowercase digits per byte, high half first: the byte 0x5A gives "5a". The result is compared
// as text with the model's hex, so the case of the digits matters.
std::string hex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// The decoded record's scalar fields by the model's names.
const std::map<std::string, std::function<int64_t(const SkntMsg&)>>& scalars()
{
// The name serves twice: #name makes it the JSON key and m.name reads the member, so the model and
// SkntMsg must spell a field alike. int64_t holds signed fields and the whole uint32_t range:
// 0xFFFFFFFF stays 4294967295 and does not turn into -1.
#define F(name) {#name, [](const SkntMsg& m) { return int64_t(m.name); }}
    static const std::map<std::string, std::function<int64_t(const SkntMsg&)>> t = {
        F(type),          F(session),        F(slot),           F(player_count),  F(input_delay),
        F(wire_version),  F(start_tick),     F(highest_tick),   F(ack_count),     F(new_delay),
        F(delay_tick),    F(confirm_tick),   F(confirm_hash),   F(rb_epoch),      F(input_count),
        F(state_kind),    F(state_flags),    F(transfer_id),    F(state_size),    F(state_checksum),
        F(chunk_offset),  F(chunk_length),   F(ack_received),   F(has_blob),      F(answered_mask),
        F(rb_a),          F(rb_b),           F(rb_c),           F(rb_d),          F(rb_corrected_slot),
        F(rb_kind),       F(rb_flags),       F(seal_seat),      F(seal_first),    F(seal_count),
        F(rb_e),          F(rb_f),           F(rb_g),           F(rb_h),          F(post_second),
        F(post_agree),    F(commit_tick),    F(commit_digest),  F(resolved_tick), F(text_length),
        F(modset_ack_status), F(sio_a),      F(sio_b),          F(sio_c),         F(sio_d),
    };
#undef F
    return t;
}

// The fields the model gave, checked on the decoded record (arrays and texts included).
void expect_fields(const json& f, const SkntMsg& m)
{
    // The loop is driven by the model's keys, so a member the model leaves out is not checked
    // here.
    for (const auto& [key, value] : f.items()) {
        // These two are not members of the record. The tag is an argument of the encoders, and
        // "tagged" tells the round-trip test to add the epoch suffix; without this skip both would
        // fail as unknown fields.
        if (key == "tag" || key == "tagged")
            continue;
        SCOPED_TRACE(key);
        if (key == "inputs") {
            // The counts must match before the loop, which indexes the decoded array by the
            // model's size. A failed ASSERT leaves only this function; the calling test goes on.
            ASSERT_EQ(m.input_count, value.size());
            for (size_t i = 0; i < value.size(); i++) {
                const Bytes p = unhex(value[i]["payload"]);
                EXPECT_EQ(m.inputs[i].tick, value[i]["tick"].get<uint32_t>());
                // Fatal, because the comparison below reads p.size() bytes of the decoded payload.
                ASSERT_EQ(m.inputs[i].length, p.size());
                // An empty vector may give a null data pointer, which memcmp must not get even for
                // zero bytes, hence the test for empty first.
                EXPECT_TRUE(p.empty() || std::memcmp(m.inputs[i].payload, p.data(), p.size()) == 0);
                EXPECT_EQ(m.inputs[i].valid, 1);
            }
        } else if (key == "acks") {
            ASSERT_EQ(m.ack_count, value.size());
            for (size_t i = 0; i < value.size(); i++)
                EXPECT_EQ(m.acks[i], value[i].get<uint32_t>());
        } else if (key == "seal_rows") {
            ASSERT_EQ(m.seal_count, value.size());
            for (size_t i = 0; i < value.size(); i++) {
                const SkntInputFrame& r = m.seal_rows[i];
                const json& w = value[i];
                // The model's rows have no tick. The decoder numbers them from seal_first, so with
                // seal_first 100 the row at index 2 must say 102; the cast makes the sum wrap as a
                // 32-bit tick does.
                EXPECT_EQ(r.tick, uint32_t(m.seal_first + i));
                EXPECT_EQ(r.buttons, w["buttons"].get<int>());
                EXPECT_EQ(r.lx, w["lx"].get<int>());
                EXPECT_EQ(r.ly, w["ly"].get<int>());
                EXPECT_EQ(r.pad_type, w["pad_type"].get<int>());
                EXPECT_EQ(r.predicted, w["predicted"].get<int>());
                EXPECT_EQ(r.present, w["present"].get<int>());
                EXPECT_EQ(r.rx, w["rx"].get<int>());
                EXPECT_EQ(r.ry, w["ry"].get<int>());
            }
        } else if (key == "chunk") {
            const Bytes c = unhex(value);
            // The length is settled first, so the memcmp below stays inside the bytes that were
            // decoded.
            ASSERT_EQ(m.chunk_length, c.size());
            EXPECT_EQ(std::memcmp(m.chunk, c.data(), c.size()), 0);
        } else if (key == "modset" || key == "modset_ack") {
            const Bytes t = unhex(value);
            const char* got = key == "modset" ? m.modset : m.modset_ack;
            EXPECT_EQ(m.text_length, t.size());
            // Building the string from a plain pointer stops at the first zero byte, so this also
            // proves that the decoder ended the text at the right place. text_length alone would
            // not show a missing terminator.
            EXPECT_EQ(std::string(got), std::string(t.begin(), t.end()));
        } else {
            // A key that is in neither the branches above nor the table is a failure, so a field
            // added to the model cannot pass unchecked. Being fatal, it also keeps at() below from
            // throwing.
            ASSERT_TRUE(scalars().count(key)) << "no such field";
            EXPECT_EQ(scalars().at(key)(m), value.get<int64_t>());
        }
    }
}

// Our encoder of the type fed the model's fields.
int encode(const json& f, uint8_t* out, size_t cap)
{
    const uint32_t tag = f["tag"], s = f["session"];
    // START and DELAY_SYNC have encoders without a slot argument, so the key may be missing; the 0
    // is then not used.
    const uint8_t slot = f.value("slot", 0);
    // Reads a field that must be there: operator[] on a const json object does not add a missing
    // key, and asking for one is undefined. The uint32_t is narrowed to the encoder's own
    // parameter type at the call.
    auto u = [&](const char* k) { return f[k].get<uint32_t>(); };
    switch (f["type"].get<int>()) {
    case SKNT_MSG_HELLO:
        return sknt_proto_encode_hello(out, cap, tag, s, slot, u("player_count"), u("input_delay"));
    case SKNT_MSG_READY:
        return sknt_proto_encode_ready(out, cap, tag, s, slot);
    case SKNT_MSG_START:
        return sknt_proto_encode_start(out, cap, tag, s, u("start_tick"));
    case SKNT_MSG_INPUT: {
        std::vector<SkntInput> in;
        for (const json& e : f["inputs"]) {
            // Zeroed first, so the payload bytes past the length have a known value.
            SkntInput x{};
            x.tick = e["tick"];
            const Bytes p = unhex(e["payload"]);
            x.length = uint16_t(p.size());
            // The same guard as for memcmp: memcpy must not get the null pointer an empty vector
            // may hold.
            if (!p.empty())
                std::memcpy(x.payload, p.data(), p.size());
            x.valid = 1;
            in.push_back(x);
        }
        const std::vector<uint32_t> acks = f["acks"];
        // Two encoders produce this one message type. An empty ack list goes to the plain one; the
        // other takes the list with its count, and refuses a count of 2, as a later test shows.
        if (acks.empty())
            return sknt_proto_encode_input(out, cap, tag, s, slot, u("rb_epoch"), u("highest_tick"), in.data(),
                                           int(in.size()));
        return sknt_proto_encode_input_acks(out, cap, tag, s, slot, u("rb_epoch"), u("highest_tick"), in.data(),
                                            int(in.size()), acks.data(), int(acks.size()));
    }
    case SKNT_MSG_DELAY_SYNC:
        return sknt_proto_encode_delay_sync(out, cap, tag, s, u("new_delay"), u("delay_tick"));
    case SKNT_MSG_INPUT_CONFIRM:
        return sknt_proto_encode_input_confirm(out, cap, tag, s, slot, u("rb_epoch"), u("confirm_tick"),
                                               u("confirm_hash"));
    case SKNT_MSG_BYE:
        return sknt_proto_encode_bye(out, cap, tag, s, slot);
    case SKNT_MSG_STATE_BEGIN:
        return sknt_proto_encode_state_begin(out, cap, tag, s, slot, u("state_kind"), u("state_flags"),
                                             u("transfer_id"), u("state_size"), u("state_checksum"));
    case SKNT_MSG_STATE_CHUNK: {
        const Bytes c = unhex(f["chunk"]);
        return sknt_proto_encode_state_chunk(out, cap, tag, s, slot, u("transfer_id"), u("chunk_offset"), c.data(),
                                             int(c.size()));
    }
    case SKNT_MSG_STATE_ACK:
        return sknt_proto_encode_state_ack(out, cap, tag, s, slot, u("transfer_id"), u("ack_received"));
    case SKNT_MSG_STATE_PROBE:
        // The _ex form is the one that takes answered_mask. The plain probe encoder is exercised
        // only by the small-buffer test.
        return sknt_proto_encode_state_probe_ex(out, cap, tag, s, slot, u("state_kind"), u("state_flags"),
                                                u("state_size"), u("state_checksum"), u("answered_mask"));
    case SKNT_MSG_STATE_PROBE_REPLY:
        return sknt_proto_encode_state_probe_reply(out, cap, tag, s, slot, u("state_kind"), u("state_flags"),
                                                   u("has_blob"), u("state_size"), u("state_checksum"));
    case SKNT_MSG_SIO_MULTI_XFER:
        return sknt_proto_encode_sio_multi_xfer(out, cap, tag, s, slot, u("sio_a"), u("sio_b"), u("sio_c"),
                                                u("sio_d"));
    case SKNT_MSG_STATE_PROBE_DONE:
        return sknt_proto_encode_state_probe_done(out, cap, tag, s, slot, u("state_kind"), u("state_flags"),
                                                  u("state_size"), u("state_checksum"));
    case SKNT_MSG_RB_SYNC:
        return sknt_proto_encode_rb_sync(out, cap, tag, s, slot, u("rb_a"), u("rb_b"), u("rb_c"), u("rb_d"),
                                         u("rb_corrected_slot"), u("rb_kind"), u("rb_flags"));
    case SKNT_MSG_RB_SEAL_ROWS: {
        std::vector<SkntInputFrame> rows;
        for (const json& w : f["seal_rows"]) {
            SkntInputFrame r{};
            // A conspicuous value: if the encoder did write the tick, the bytes would differ from
            // the model's.
            r.tick = 0xDEADBEEF; // not carried
            r.buttons = w["buttons"];
            // The two signed axes are read as int and then narrowed explicitly, so a value such as
            // -5 keeps its sign; the other members take the JSON number directly.
            r.lx = int8_t(w["lx"].get<int>());
            r.ly = int8_t(w["ly"].get<int>());
            r.pad_type = w["pad_type"];
            r.predicted = w["predicted"];
            r.present = w["present"];
            r.rx = w["rx"];
            r.ry = w["ry"];
            rows.push_back(r);
        }
        // The arguments are rb_a, rb_b and rb_d; rb_c is not among them. The general fields are
        // picked per type, so the order here has to follow the encoder's parameters and not the
        // alphabet.
        return sknt_proto_encode_rb_seal_rows(out, cap, tag, s, slot, u("rb_a"), u("rb_b"), u("rb_d"), u("seal_seat"),
                                              u("seal_first"), rows.data(), int(rows.size()));
    }
    case SKNT_MSG_RB_BASELINE:
        // Here rb_b and rb_d are the ones left out: the call goes from rb_a to rb_c and then takes
        // rb_e to rb_h.
        return sknt_proto_encode_rb_baseline(out, cap, tag, s, slot, u("rb_a"), u("rb_c"), u("rb_e"), u("rb_f"),
                                             u("rb_g"), u("rb_h"));
    case SKNT_MSG_RB_POST:
        return sknt_proto_encode_rb_post(out, cap, tag, s, slot, u("rb_a"), u("rb_d"), u("rb_e"), u("post_second"),
                                         u("post_agree"));
    case SKNT_MSG_RB_FRAME_COMMIT:
        return sknt_proto_encode_rb_frame_commit(out, cap, tag, s, slot, u("commit_tick"), u("commit_digest"));
    case SKNT_MSG_RB_RESOLVED:
        return sknt_proto_encode_rb_resolved(out, cap, tag, s, slot, u("resolved_tick"));
    case SKNT_MSG_MODSET: {
        // The encoder takes a C string, so the bytes are copied into a std::string for its
        // terminator. A zero byte inside the text would end it early.
        const Bytes t = unhex(f["modset"]);
        const std::string text(t.begin(), t.end());
        return sknt_proto_encode_modset(out, cap, tag, s, slot, text.c_str());
    }
    case SKNT_MSG_MODSET_ACK: {
        const Bytes t = unhex(f["modset_ack"]);
        const std::string text(t.begin(), t.end());
        return sknt_proto_encode_modset_ack(out, cap, tag, s, slot, u("modset_ack_status"), text.c_str());
    }
    }
    // Reached only by a type without a case above. The -1 then stops the round-trip test at its
    // check for a positive length.
    ADD_FAILURE() << "no encoder for type " << f["type"];
    return -1;
}

// Each case is checked in both directions: the model's bytes are decoded and compared with its
// fields, then the fields are encoded and compared with its bytes. A mistake made alike in our
// encoder and decoder therefore still shows, which a round trip through our own code would miss.
TEST(SkntProto, EveryTypeDecodesThePythonBytesAndEncodesThemAgain)
{
    std::set<int> types;
    for (const json& c : model()["cases"]) {
        const json& f = c["fields"];
        // A failure is labelled with the type and the first 64 hex digits, which are the first 32
        // bytes of the datagram.
        SCOPED_TRACE("type " + std::to_string(f["type"].get<int>()) + " " + c["hex"].get<std::string>().substr(0, 64));
        const Bytes d = unhex(c["hex"]);
        types.insert(f["type"].get<int>());
        SkntMsg m;
        ASSERT_EQ(sknt_proto_decode(d.data(), d.size(), SKNT_PROTO_TAG, &m), 0);
        expect_fields(f, m);
        // A datagram for which the model names no epoch must decode with epoch 0, not with
        // something left in the uninitialised m.
        if (!f.contains("rb_epoch")) {
            EXPECT_EQ(m.rb_epoch, 0);
        }
        uint8_t out[SKNT_PROTO_MAX_DATAGRAM];
        int n = encode(f, out, sizeof out);
        // Fatal, because n is turned into a size_t next, where -1 would become a huge length.
        ASSERT_GT(n, 0);
        // The encoders do not write the epoch suffix. It is added in a second step to the finished
        // datagram, which grows by two bytes and gets a new trailer, so this must come after
        // encode.
        if (f.contains("tagged"))
            n = sknt_proto_tag_rb_epoch(out, size_t(n), sizeof out, f["rb_epoch"].get<uint16_t>());
        EXPECT_EQ(hex(out, size_t(n)), c["hex"].get<std::string>());
        EXPECT_LE(n, SKNT_PROTO_MAX_DATAGRAM);
    }
    // One for each case label in encode. If the model stopped producing a type, or gave no cases
    // at all, the loop above would pass without noticing; this count does not.
    EXPECT_EQ(types.size(), 22u);
}

TEST(SkntProto, EdgeDatagramsGetTheModelsAnswer)
{
    // Keeps the test from passing on an empty or badly shortened list.
    ASSERT_GT(model()["edges"].size(), 50u);
    for (const json& e : model()["edges"]) {
        SCOPED_TRACE(e["name"].get<std::string>());
        const Bytes d = unhex(e["hex"]);
        SkntMsg m;
        const int rc = sknt_proto_decode(d.data(), d.size(), SKNT_PROTO_TAG, &m);
        // The decoder has two answers, 0 for accepted and -1 for refused, and the refusal is
        // compared exactly, not just as nonzero.
        EXPECT_EQ(rc, e["accept"].get<bool>() ? 0 : -1);
        // The fields are compared only after a successful decode; for a refused datagram there is
        // nothing to compare.
        if (rc == 0)
            expect_fields(e["expect"], m);
    }
}

// Any one byte changed, trailer included, breaks the tag or the FNV-1a trailer; every value of
// every byte for the shortest datagram of each type, three values per byte for all the others.
TEST(SkntProto, EverySingleByteChangeIsRefused)
{
    std::map<int, Bytes> shortest;
    // A fixed seed, so a failing byte and value come up again on the next run.
    std::mt19937 rng(7);
    SkntMsg m;
    size_t tried = 0;
    for (const json& c : model()["cases"]) {
        Bytes d = unhex(c["hex"]);
        const int type = c["fields"]["type"];
        // The count is asked first, so a type seen for the first time is stored without comparing
        // its size with an empty entry.
        if (!shortest.count(type) || d.size() < shortest[type].size())
            shortest[type] = d;
        for (size_t i = 0; i < d.size(); i++) {
            const uint8_t was = d[i];
            // No mask is ever zero, so the byte really changes: the third is 1 plus 0 to 254. With
            // a byte of 0x53 the first two give 0x52 and 0xD3, the lowest and the highest bit
            // flipped.
            for (uint8_t x : {uint8_t(1), uint8_t(0x80), uint8_t(1 + rng() % 255)}) {
                d[i] = uint8_t(was ^ x);
                // FNV-1a cannot miss such a change. Each step is an xor followed by a
                // multiplication by an odd number, both reversible in 32 bits, so two states that
                // differ after the changed byte still differ after the equal bytes that follow.
                ASSERT_EQ(sknt_proto_decode(d.data(), d.size(), SKNT_PROTO_TAG, &m), -1) << "type " << type << " byte " << i;
                tried++;
            }
            // Put back before moving on, or the next position would be tested with two bytes
            // changed.
            d[i] = was;
        }
    }
    for (auto& [type, d] : shortest) {
        for (size_t i = 0; i < d.size(); i++) {
            const uint8_t was = d[i];
            for (int v = 0; v < 256; v++) {
                // The byte's own value would leave a valid datagram, which is accepted; the other
                // 255 must be refused.
                if (v == was)
                    continue;
                d[i] = uint8_t(v);
                ASSERT_EQ(sknt_proto_decode(d.data(), d.size(), SKNT_PROTO_TAG, &m), -1) << "type " << type << " byte " << i;
            }
            d[i] = was;
        }
    }
    // Counts the first loop only, at three tries per byte, so the model's cases must add up to at
    // least 33,334 bytes. It fails if the set of cases shrinks so far that the test proves little.
    EXPECT_GT(tried, 100000u);
}

TEST(SkntProto, TrailerAndVersion)
{
    // With no bytes the result is FNV-1a's 32-bit starting value. A null pointer is accepted as
    // long as the length is 0.
    EXPECT_EQ(sknt_proto_checksum(nullptr, 0), 0x811C9DC5u);
    EXPECT_EQ(sknt_proto_checksum("", 0), 0x811C9DC5u);
    EXPECT_EQ(sknt_checksum("a", 1), 0xE40C292Cu); // FNV-1a's published value for "a"
    EXPECT_EQ(sknt_checksum("foobar", 6), 0xBF9CF968u);
    uint8_t d[20];
    // The encoder is given 20 bytes and returns 18: 14 of content and a 4-byte trailer. It needs
    // the larger capacity all the same, as the small-buffer table shows.
    ASSERT_EQ(sknt_proto_encode_hello(d, sizeof d, SKNT_PROTO_TAG, 9, 1, 2, 3), 18);
    // The opening bytes are pinned as a literal, so a change of the tag or of its byte order fails
    // here even if the encoder and decoder still agree with each other.
    EXPECT_EQ(hex(d, 4), "544e4b53");
    // Put together byte by byte, lowest first, so the check does not depend on the byte order of
    // the machine. The trailer covers the 14 bytes before it and not itself.
    const uint32_t trailer = uint32_t(d[14]) | uint32_t(d[15]) << 8 | uint32_t(d[16]) << 16 | uint32_t(d[17]) << 24;
    EXPECT_EQ(trailer, sknt_proto_checksum(d, 14));
    EXPECT_STREQ(sknt_version_string(), "0.1.0");
    // Runs past both ends of the range, so 19 and 26 are checked as well as 20 and 25.
    for (int t = 0; t < 40; t++)
        EXPECT_EQ(sknt_proto_is_rb_control(uint16_t(t)), t >= 20 && t <= 25) << t;
}

TEST(SkntProto, EpochTagging)
{
    uint8_t d[22];
    ASSERT_EQ(sknt_proto_encode_ready(d, sizeof d, SKNT_PROTO_TAG, 1, 0), 18);
    // The two epoch bytes go where the trailer was, and a new trailer follows them: 14 bytes of
    // content, the epoch at 14 and 15 with the low byte first, the trailer from 16, 20 bytes in
    // all.
    ASSERT_EQ(sknt_proto_tag_rb_epoch(d, 18, sizeof d, 5), 20);
    EXPECT_EQ(d[14], 5);
    EXPECT_EQ(d[15], 0);
    const uint32_t trailer = uint32_t(d[16]) | uint32_t(d[17]) << 8 | uint32_t(d[18]) << 16 | uint32_t(d[19]) << 24;
    // The new trailer covers 16 bytes, so the epoch is protected too.
    EXPECT_EQ(trailer, sknt_proto_checksum(d, 16));
    EXPECT_EQ(sknt_proto_tag_rb_epoch(d, 13, sizeof d, 5), -1) << "below 14 bytes";
    EXPECT_EQ(sknt_proto_tag_rb_epoch(d, 18, 19, 5), -1) << "no room for the suffix";
    // The capacity is an exact fit: 18 bytes and the suffix of 2 make 20, where the 19 above was
    // one short. The length comes from the argument, although d already holds a tagged datagram of
    // 20 bytes.
    EXPECT_EQ(sknt_proto_tag_rb_epoch(d, 18, 20, 5), 20);
    EXPECT_EQ(sknt_proto_tag_rb_epoch(nullptr, 18, 20, 5), -1);
}

// Each encoder's smallest capacity: one byte less is refused and writes nothing.
TEST(SkntProto, EncodersRefuseASmallBuffer)
{
    const SkntInput in{1, 2, {7, 8}, 1};
    const uint32_t acks[3] = {1, 2, 3};
    const SkntInputFrame row{};
    const uint8_t chunk[5] = {1, 2, 3, 4, 5};
    const uint32_t T = SKNT_PROTO_TAG;
    // The middle value is the smallest capacity accepted, which can be more than the length
    // written: a hello needs 20 and fills 18, a probe reply needs 28 and fills 26. For the list
    // and text messages here it can be exact, as with one seal row, 34 + 9 = 43, or the text
    // "abc", 18 + 3 = 21. A null MODSET text is accepted and needs 18, the size with no text.
    const struct {
        const char* name;
        size_t least;
        // The wrapper leaves just the buffer and its capacity open, so encoders with different
        // parameters run through the same loop.
        std::function<int(uint8_t*, size_t)> f;
    } cases[] = {
        {"hello", 20, [&](uint8_t* o, size_t c) { return sknt_proto_encode_hello(o, c, T, 1, 0, 2, 2); }},
        {"ready", 18, [&](uint8_t* o, size_t c) { return sknt_proto_encode_ready(o, c, T, 1, 0); }},
        {"start", 20, [&](uint8_t* o, size_t c) { return sknt_proto_encode_start(o, c, T, 1, 0); }},
        {"input", 32, [&](uint8_t* o, size_t c) { return sknt_proto_encode_input(o, c, T, 1, 0, 0, 0, &in, 1); }},
        {"input acks", 43,
         [&](uint8_t* o, size_t c) { return sknt_proto_encode_input_acks(o, c, T, 1, 0, 0, 0, &in, 1, acks, 3); }},
        {"delay sync", 24, [&](uint8_t* o, size_t c) { return sknt_proto_encode_delay_sync(o, c, T, 1, 3, 9); }},
        {"input confirm", 28,
         [&](uint8_t* o, size_t c) { return sknt_proto_encode_input_confirm(o, c, T, 1, 0, 0, 1, 2); }},
        {"bye", 18, [&](uint8_t* o, size_t c) { return sknt_proto_encode_bye(o, c, T, 1, 0); }},
        {"state begin", 32,
         [&](uint8_t* o, size_t c) { return sknt_proto_encode_state_begin(o, c, T, 1, 0, 1, 0, 1, 2, 3); }},
        {"state chunk", 35,
         [&](uint8_t* o, size_t c) { return sknt_proto_encode_state_chunk(o, c, T, 1, 0, 1, 0, chunk, 5); }},
        {"state ack", 26, [&](uint8_t* o, size_t c) { return sknt_proto_encode_state_ack(o, c, T, 1, 0, 1, 2); }},
        {"probe ex", 28,
         [&](uint8_t* o, size_t c) { return sknt_proto_encode_state_probe_ex(o, c, T, 1, 0, 1, 0, 1, 2, 3); }},
        {"probe", 28, [&](uint8_t* o, size_t c) { return sknt_proto_encode_state_probe(o, c, T, 1, 0, 1, 0, 1, 2); }},
        {"probe reply", 28,
         [&](uint8_t* o, size_t c) { return sknt_proto_encode_state_probe_reply(o, c, T, 1, 0, 1, 0, 1, 1, 2); }},
        {"probe done", 28,
         [&](uint8_t* o, size_t c) { return sknt_proto_encode_state_probe_done(o, c, T, 1, 0, 1, 0, 1, 2); }},
        {"sio", 24, [&](uint8_t* o, size_t c) { return sknt_proto_encode_sio_multi_xfer(o, c, T, 1, 0, 1, 2, 3, 4); }},
        {"rb sync", 36,
         [&](uint8_t* o, size_t c) { return sknt_proto_encode_rb_sync(o, c, T, 1, 0, 1, 2, 3, 4, 5, 6, 7); }},
        {"rb seal rows", 43,
         [&](uint8_t* o, size_t c) { return sknt_proto_encode_rb_seal_rows(o, c, T, 1, 0, 1, 2, 3, 4, 5, &row, 1); }},
        {"rb baseline", 40,
         [&](uint8_t* o, size_t c) { return sknt_proto_encode_rb_baseline(o, c, T, 1, 0, 1, 2, 3, 4, 5, 6); }},
        {"rb post", 32, [&](uint8_t* o, size_t c) { return sknt_proto_encode_rb_post(o, c, T, 1, 0, 1, 2, 3, 4, 1); }},
        {"rb frame commit", 24,
         [&](uint8_t* o, size_t c) { return sknt_proto_encode_rb_frame_commit(o, c, T, 1, 0, 1, 2); }},
        {"rb resolved", 20, [&](uint8_t* o, size_t c) { return sknt_proto_encode_rb_resolved(o, c, T, 1, 0, 1); }},
        {"modset", 21, [&](uint8_t* o, size_t c) { return sknt_proto_encode_modset(o, c, T, 1, 0, "abc"); }},
        {"modset null", 18, [&](uint8_t* o, size_t c) { return sknt_proto_encode_modset(o, c, T, 1, 0, nullptr); }},
        {"modset ack", 20, [&](uint8_t* o, size_t c) { return sknt_proto_encode_modset_ack(o, c, T, 1, 0, 3, "ok"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t buf[256];
        // Filled with a marker, so a write before the capacity check would show in the first byte.
        std::memset(buf, 0xAA, sizeof buf);
        EXPECT_EQ(c.f(buf, c.least - 1), -1);
        EXPECT_EQ(buf[0], 0xAA) << "a refused encoding wrote nothing";
        const int n = c.f(buf, c.least);
        // Only a positive length is asked for, since it may be below the capacity; the decoder
        // then judges whether the datagram is complete.
        ASSERT_GT(n, 0);
        SkntMsg m;
        EXPECT_EQ(sknt_proto_decode(buf, size_t(n), SKNT_PROTO_TAG, &m), 0);
        // The capacity is sufficient here, so it is the null buffer that gets refused.
        EXPECT_EQ(c.f(nullptr, c.least), -1);
    }
}

TEST(SkntProto, EncodersRefuseWhatTheFormatCannotCarry)
{
    uint8_t o[SKNT_PROTO_MAX_DATAGRAM];
    const size_t C = sizeof o;
    const uint32_t T = SKNT_PROTO_TAG;
    std::vector<SkntInput> in(22, SkntInput{5, 4, {1, 2, 3, 4}, 1});
    const uint32_t acks[9] = {};
    // The limit is on the number of entries, not on the space: 21 entries of 4 bytes take 22 + 21
    // x 10 = 232 bytes and a 22nd would bring it to 242, far below this buffer's size.
    EXPECT_GT(sknt_proto_encode_input(o, C, T, 1, 0, 0, 0, in.data(), 21), 0);
    EXPECT_EQ(sknt_proto_encode_input(o, C, T, 1, 0, 0, 0, in.data(), 22), -1);
    EXPECT_EQ(sknt_proto_encode_input(o, C, T, 1, 0, 0, 0, in.data(), 0), -1);
    EXPECT_EQ(sknt_proto_encode_input(o, C, T, 1, 0, 0, 0, nullptr, 1), -1);
    // One entry over the 32-byte payload limit refuses the whole datagram, even with valid entries
    // around it.
    in[3].length = 33;
    EXPECT_EQ(sknt_proto_encode_input(o, C, T, 1, 0, 0, 0, in.data(), 5), -1);
    in[3].length = 32;
    EXPECT_GT(sknt_proto_encode_input(o, C, T, 1, 0, 0, 0, in.data(), 5), 0);
    // Three entries of 32 bytes take 22 + 3 x 38 bytes with the trailer.
    std::vector<SkntInput> full(3, SkntInput{1, 32, {}, 1});
    // Each entry is 6 bytes and its payload, so the total is 22 + 114 = 136, and one byte less is
    // refused.
    EXPECT_EQ(sknt_proto_encode_input(o, 135, T, 1, 0, 0, 0, full.data(), 3), -1);
    EXPECT_EQ(sknt_proto_encode_input(o, 136, T, 1, 0, 0, 0, full.data(), 3), 136);
    // An ack list holds at least 3 and at most 8 entries. The array has nine, so even the refused
    // count of 9 would stay inside it.
    for (int k : {2, 9})
        EXPECT_EQ(sknt_proto_encode_input_acks(o, C, T, 1, 0, 0, 0, in.data(), 1, acks, k), -1) << k;
    for (int k : {3, 8})
        EXPECT_GT(sknt_proto_encode_input_acks(o, C, T, 1, 0, 0, 0, in.data(), 1, acks, k), 0) << k;
    EXPECT_EQ(sknt_proto_encode_input_acks(o, C, T, 1, 0, 0, 0, in.data(), 1, nullptr, 3), -1);

    std::vector<uint8_t> data(1121, 0x5A);
    EXPECT_EQ(sknt_proto_encode_state_chunk(o, C, T, 1, 0, 1, 0, data.data(), 0), -1);
    EXPECT_EQ(sknt_proto_encode_state_chunk(o, C, T, 1, 0, 1, 0, data.data(), 1121), -1);
    EXPECT_EQ(sknt_proto_encode_state_chunk(o, C, T, 1, 0, 1, 0, nullptr, 10), -1);
    // The largest chunk: 1,120 bytes of data and 30 around them. The vector is one byte longer, so
    // the refusal of 1,121 above is not a case of reading past its end.
    EXPECT_EQ(sknt_proto_encode_state_chunk(o, C, T, 1, 0, 1, 0, data.data(), 1120), 1150);

    // A MODSET text of 2,000 bytes goes as its first 1,023 and decodes.
    std::string text(2000, 'x');
    // A running alphabet in place of equal letters, so a text copied from the wrong offset would
    // differ.
    for (size_t i = 0; i < text.size(); i++)
        text[i] = char('a' + i % 26);
    const int n = sknt_proto_encode_modset(o, C, T, 1, 0, text.c_str());
    ASSERT_EQ(n, 18 + 1023);
    SkntMsg m;
    ASSERT_EQ(sknt_proto_decode(o, size_t(n), T, &m), 0);
    EXPECT_EQ(m.text_length, 1023);
    EXPECT_EQ(std::string(m.modset), text.substr(0, 1023));
    // The reply's text has a much lower limit and is cut to 95 bytes without an error, which gives
    // 113 bytes with the 18 around it.
    ASSERT_EQ(sknt_proto_encode_modset_ack(o, C, T, 1, 0, 2, text.c_str()), 18 + 95);
    ASSERT_EQ(sknt_proto_decode(o, 18 + 95, T, &m), 0);
    EXPECT_EQ(std::string(m.modset_ack), text.substr(0, 95));

    // Rows: more than 24 are cut to 24; a count without rows is refused.
    std::vector<SkntInputFrame> rows(30);
    // The vector really has 30 rows, and the length proves the cut: 34 + 9 x 24 = 250, where 30
    // rows would take 304.
    EXPECT_EQ(sknt_proto_encode_rb_seal_rows(o, C, T, 1, 0, 1, 2, 3, 0, 4, rows.data(), 30), 34 + 9 * 24);
    EXPECT_EQ(sknt_proto_encode_rb_seal_rows(o, C, T, 1, 0, 1, 2, 3, 0, 4, nullptr, 1), -1);
    // No rows at all is a valid message of 34 bytes, and the pointer may then be null.
    EXPECT_EQ(sknt_proto_encode_rb_seal_rows(o, C, T, 1, 0, 1, 2, 3, 0, 4, nullptr, 0), 34);

    // Flags go as 0 or 1.
    ASSERT_EQ(sknt_proto_encode_rb_post(o, C, T, 1, 0, 1, 2, 3, 4, 7), 32);
    EXPECT_EQ(o[11], 1);
    ASSERT_EQ(sknt_proto_encode_state_probe_reply(o, C, T, 1, 0, 1, 0, 5, 1, 2), 26);
    EXPECT_EQ(o[13], 1);
}

TEST(SkntProto, DecoderRefusesMissingAndShortInput)
{
    uint8_t d[32];
    const int n = sknt_proto_encode_bye(d, sizeof d, SKNT_PROTO_TAG, 3, 2);
    SkntMsg m;
    EXPECT_EQ(sknt_proto_decode(nullptr, size_t(n), SKNT_PROTO_TAG, &m), -1);
    EXPECT_EQ(sknt_proto_decode(d, size_t(n), SKNT_PROTO_TAG, nullptr), -1);
    // Cuts the valid BYE short, while the tag at its start is still right.
    EXPECT_EQ(sknt_proto_decode(d, 9, SKNT_PROTO_TAG, &m), -1);
    // The datagram is intact here; only the tag the caller expects differs, and that is enough for
    // a refusal.
    EXPECT_EQ(sknt_proto_decode(d, size_t(n), SKNT_PROTO_TAG + 1, &m), -1);
    // The record is cleared on every call: a BYE after a HELLO keeps nothing of it.
    uint8_t h[20];
    sknt_proto_encode_hello(h, sizeof h, SKNT_PROTO_TAG, 3, 2, 4, 5);
    // The same m is used for both decodes on purpose. The HELLO sets a player count of 4, which
    // would still be there after the BYE if the decoder wrote only the fields of the new type.
    ASSERT_EQ(sknt_proto_decode(h, 18, SKNT_PROTO_TAG, &m), 0);
    ASSERT_EQ(sknt_proto_decode(d, size_t(n), SKNT_PROTO_TAG, &m), 0);
    EXPECT_EQ(m.type, SKNT_MSG_BYE);
    EXPECT_EQ(m.player_count, 0);
    EXPECT_EQ(m.wire_version, 0);
    EXPECT_EQ(m.slot, 2);
    EXPECT_EQ(m.session, 3u);
}

} // namespace
