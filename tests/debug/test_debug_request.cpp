// The request readers and the reply conventions, run as the poll runs a line, and the reply
// builders and parsers the command families share.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/dispatch/lockstep.h"
#include "tests/debug/debug_test_util.h"

namespace {

// One call of json_get_str(line, key, out, size). A null want means the reader returns null and
// leaves the buffer alone; an empty want means the key was found and its text is empty, so the two
// must not be merged.
struct TextCase {
    const char* line;
    const char* key;
    const char* want; // null: absent
    u32 size;
};

// Only a bare run of digits is rewritten: 4096 comes back as 0x1000, while -5, 1.5 and true keep
// their spelling. The size counts the terminator, so size 4 leaves three characters of "abcdefgh"
// and size 1 leaves room for the terminator alone.
const TextCase k_text_cases[] = {
    { R"({"addr":4096})", "addr", "0x1000", 32 },           // digits alone become hexadecimal
    { R"({"addr":"0x1000"})", "addr", "0x1000", 32 },
    { R"({"addr":"1000"})", "addr", "1000", 32 },           // a quoted text is never converted
    { R"({"addr":-5})", "addr", "-5", 32 },
    { R"({"addr":1.5})", "addr", "1.5", 32 },
    { R"({"addr":true})", "addr", "true", 32 },
    { R"({"path":""})", "path", "", 32 },                   // present even when empty
    { R"({"path":"abcdefgh"})", "path", "abc", 4 },         // cut to the size minus one
    { R"({"path":"abcdefgh"})", "path", "", 1 },
    { R"({"note":"\"addr\":7","addr":"9"})", "addr", "9", 32 }, // "addr\" is not the quoted name
    { R"({"inner":{"addr":"1"}})", "addr", "1", 32 },       // nesting is ignored
    { R"({"addr":"1","x":{"addr":"2"},"addr":"3"})", "addr", "1", 32 }, // the first occurrence wins
    { R"({"a":"x\"y"})", "a", "x\\", 32 },                 // up to the next quote: no escapes
    { R"({"addr" : : "7"})", "addr", "7", 32 },             // spaces and colons before the value
    { R"({"addr":0x80010000})", "addr", "0x80010000", 32 }, // unquoted hexadecimal
    { R"({"path":"open)", "path", "open", 32 },             // a quote left open ends at the line's end
    { R"({"note":"cmd","addr":"5"})", "cmd", "", 32 },     // a value that is a quoted key name is taken for it
    { R"({"note":"cmdx","addr":"5"})", "cmd", nullptr, 32 }, // only the whole quoted name is a key
    { "addr 4096", "addr", nullptr, 32 },                   // a bare line has no keys
    { R"({"addr":4096)", "addr", "0x1000", 32 },            // a broken object still gives its keys
};

// The expected result of json_read_int for the key "id" with the default -1. A want of -1
// therefore covers both a missing key and a value that cannot be read as a number.
struct IntCase {
    const char* line;
    int want;
};

const IntCase k_int_cases[] = {
    { R"({"id":12})", 12 }, { R"({"id":"12"})", 12 }, { R"({"id":"0x0C"})", 12 }, { R"({"id":"014"})", 12 },
    { R"({"id":-3})", -3 }, { R"({"id":"abc"})", -1 }, { R"({"id":null})", -1 }, { R"({"id":[1]})", -1 },
    { R"({"id":"12abc"})", 12 }, { R"({"x":1})", -1 }, { "id 12", -1 }, { R"({"id":7.9})", 7 },
    { R"({"id":0x1F})", 31 }, { R"({"id" :: 5)", 5 }, { R"({"id":+5})", -1 }, { R"({"id":"-0x10"})", -16 },
};

} // namespace

TEST(DebugRequest, TextAndIntegerReaders)
{
    for (const TextCase& c : k_text_cases) {
        SCOPED_TRACE(c.line);
        char out[64];
        // A known text in the buffer makes it visible that a missing key writes nothing, not even
        // a terminator.
        std::strcpy(out, "untouched");
        const char* got = json_get_str(c.line, c.key, out, c.size);
        if (!c.want) {
            EXPECT_EQ(got, nullptr);
            EXPECT_STREQ(out, "untouched");
        } else {
            // This compares pointers, not texts: on success the reader returns the caller's own
            // buffer.
            ASSERT_EQ(got, out);
            EXPECT_STREQ(out, c.want);
        }
    }
    for (const IntCase& c : k_int_cases)
        EXPECT_EQ(json_read_int(c.line, "id", -1), c.want) << c.line;
}

TEST(DebugRequest, ConventionsOfTheLoop)
{
    EXPECT_EQ(run_line(""), "") << "an empty line makes no reply";
    // Comparing parsed objects instead of text keeps the order of the members out of the test.
    EXPECT_EQ(run_json(R"({"cmd":"no_such","id":5})"),
        nlohmann::json::parse(R"({"id":5,"ok":false,"error":"unknown command"})"));
    EXPECT_EQ(run_json(R"({"cmd":"history","id":5)")["id"], 5) << "a broken object is still read by its keys";
    // Neither 0x2A nor the open brace is valid JSON, so the id can only come from the key scan;
    // 0x2A is 42.
    EXPECT_EQ(run_json(R"({"cmd":"no_such","id":0x2A,"x":{)"),
        nlohmann::json::parse(R"({"id":42,"ok":false,"error":"unknown command"})"))
        << "an error reply keeps the request's id";
    EXPECT_EQ(run_json("history  \r")["ok"], true) << "a bare name with trailing spaces";
    EXPECT_EQ(run_json("History")["error"], "unknown command") << "names are case-sensitive";
    EXPECT_EQ(run_json(R"({"cmd":"history","id":"0x0C"})")["id"], 12);
    EXPECT_TRUE(run_json(R"({"id":3,"cmd":"ping"})").contains("dispatch_miss_total"))
        << "the pong is the io thread's; a ping that reaches the emulation thread is its own";
    EXPECT_EQ(debug_request_is_ping(R"({"id":3,"cmd":"ping"})"), 1);
    // The word stands inside the note, so a plain search of the line for it would wrongly give 1.
    EXPECT_EQ(debug_request_is_ping(R"({"cmd":"history","note":"\"ping\""})"), 0) << "ping inside a value";
    EXPECT_EQ(debug_request_is_ping("ping"), 0);
}

namespace {

// Builds one reply from many sends: the head, mib pieces of 1 MiB, then the closing quote and
// brace. The tests take it as raw text through run_line because what matters is its size and its
// two ends.
void handle_huge(int id, const char* line)
{
    const int mib = json_read_int(line, "mib", 1);
    // Static, so that the 1 MiB text is built once and reused by later requests.
    static std::string piece(1 << 20, 'x');
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"data\":\"", id);
    for (int i = 0; i < mib; i++)
        debug_server_send_line(piece.c_str());
    debug_server_send_line("\"}");
}

// The request chooses only the byte count and the end reason, for example bytes 600 with reason 9;
// the rest of the transaction is fixed. The id is not used, so the test looks only at the
// transaction's own members.
void handle_card(int, const char* line)
{
    DebugCardTxn t = {};
    t.txn_seq = 3;
    t.bytes = u16(json_read_int(line, "bytes", 0));
    t.end_reason = u8(json_read_int(line, "reason", 1));
    // tx counts up and rx counts down, so the first rx byte is 255. A reply that mixed up the two
    // arrays would show 0x00 there instead of 0xFF.
    for (int i = 0; i < 256; i++)
        t.tx[i] = u8(i), t.rx[i] = u8(255 - i);
    emit_card_txn_json(&t, 1);
}

// Starts at -1, which shows that the handler has not run.
int s_suppressed_in_handler = -1;

// Copies the suppression count while the handler is running, since the test can otherwise see it
// only before and after the request.
void handle_suppressed(int id, const char*)
{
    s_suppressed_in_handler = g_ls_suppress_record;
    send_ok(id);
}

// The pair of nulls ends the table; it is registered by pointer alone, without a length.
const DebugCommand k_test_commands[] = {
    { "test_huge", handle_huge },
    { "test_suppressed", handle_suppressed },
    { "test_card", handle_card },
    { nullptr, nullptr },
};

// Registers the extra commands for one test at a time and removes them afterwards, so that tests
// outside this fixture do not see them.
struct ExtraCommands : ::testing::Test {
    void SetUp() override { debug_command_set_extra(k_test_commands); }
    void TearDown() override { debug_command_set_extra(nullptr); }
};

} // namespace

TEST_F(ExtraCommands, AReplyPast64MiBBecomesOneFailure)
{
    // Three pieces are 3,145,728 bytes, and the text around them makes the reply strictly longer.
    const std::string fits = run_line(R"({"cmd":"test_huge","id":4,"mib":3})");
    EXPECT_GT(fits.size(), 3u << 20);
    // The whole reply is compared, so nothing of the 70 MiB already handed over may come out
    // before the failure, which still carries the request's id.
    EXPECT_EQ(run_line(R"({"cmd":"test_huge","id":4,"mib":70})"),
        "{\"id\":4,\"ok\":false,\"error\":\"reply too large\"}\n");
    EXPECT_EQ(run_json(R"({"cmd":"history","id":6})")["id"], 6) << "the next reply starts afresh";
}

TEST_F(ExtraCommands, AReplyBetween32And64MiBIsWhole)
{
    const std::string reply = run_line(R"({"cmd":"test_huge","id":4,"mib":40})");
    EXPECT_GT(reply.size(), 40u << 20);
    // Checking the head and the tail as well as the size shows that the reply was neither cut nor
    // replaced.
    EXPECT_EQ(reply.substr(0, 12), "{\"id\":4,\"ok\"");
    EXPECT_EQ(reply.substr(reply.size() - 3), "\"}\n");
}

TEST_F(ExtraCommands, EachHandlerRunsWithTheLockstepRecordingSuppressed)
{
    const int before = g_ls_suppress_record;
    // Reset first, so that a value left by an earlier run cannot pass for this one.
    s_suppressed_in_handler = -1;
    EXPECT_EQ(run_json(R"({"cmd":"test_suppressed","id":8})")["id"], 8);
    // The suppression is a count that is raised by one, not a flag that is set, so a caller that
    // had already raised it keeps its own share.
    EXPECT_EQ(s_suppressed_in_handler, before + 1);
    EXPECT_EQ(g_ls_suppress_record, before) << "raised for the handler only";
    // An unknown command has no handler to run, and the count must be balanced on that path too.
    run_line(R"({"cmd":"no_such","id":8})");
    EXPECT_EQ(g_ls_suppress_record, before);
}

TEST_F(ExtraCommands, CardTransactionObjects)
{
    // The bytes shown are the smaller of the byte count and 256, the length filled in by the
    // handler: 600 shows 256. Reasons 7 and 9 both read "unknown", while 6 still has a name.
    struct {
        int bytes, reason;
        size_t shown;
        const char* name;
    } const cases[] = { { 0, 1, 0, "success" }, { 1, 0, 1, "open" }, { 2, 6, 2, "abort_other" },
        { 2, 7, 2, "unknown" }, { 600, 9, 256, "unknown" } };
    for (const auto& c : cases) {
        const nlohmann::json j = run_json("{\"cmd\":\"test_card\",\"bytes\":" + std::to_string(c.bytes) +
                                          ",\"reason\":" + std::to_string(c.reason) + "}");
        EXPECT_EQ(j["tx"].size(), c.shown);
        EXPECT_EQ(j["rx"].size(), c.shown);
        EXPECT_EQ(j["end_reason"], c.name);
        EXPECT_EQ(j["live"], true);
        // With no bytes the array is empty, and indexing a const json array past its end is
        // undefined.
        if (c.shown)
            EXPECT_EQ(j["rx"][0], "0xFF");
    }
}

// The reply text's printf-free pieces write what printf writes, and drop a piece that does
// not fit whole.
TEST(DebugShared, ReplyTextPieces)
{
    // The 32-bit limits catch a value narrowed on the way. INT64_MIN has no positive counterpart
    // in 64 bits, so a writer that simply negates it would overflow.
    const s64 numbers[] = { 0, 7, -1, 4294967295LL, -2147483648LL, INT64_MIN, INT64_MAX };
    const u32 words[] = { 0, 0xA5, 0xDEADBEEFu, 0xFFFFFFFFu };
    DebugText t(4096);
    std::string want;
    char piece[64];
    for (s64 v : numbers) {
        t.dec(v);
        std::snprintf(piece, sizeof piece, "%lld,", (long long)v);
        t.text(",");
        want += piece;
    }
    for (u32 v : words) {
        // hex_word adds the 0x itself and pads to the given digits: 0xA5 gives 0x000000A5 and then
        // 0xA5.
        t.hex_word(v, 8);
        t.hex_word(v & 0xFF, 2);
        std::snprintf(piece, sizeof piece, "0x%08X0x%02X", v, v & 0xFF);
        want += piece;
    }
    EXPECT_EQ(std::string(t.data), want);
    // Eight bytes hold seven characters and the terminator. After "abc", 12345 would need eight
    // and is dropped; "0x01" then fits exactly, making seven, and nothing more can follow. A
    // dropped piece does not block a later, shorter one.
    DebugText small(8);
    small.text("abc");
    small.dec(12345);
    small.hex_word(1, 2);
    small.text("xyzw");
    EXPECT_EQ(std::string(small.data), "abc0x01") << "12345 and xyzw do not fit";
}

TEST(DebugShared, WordArrays)
{
    char buf[64];
    u64 pos = 0;
    const u32 words[] = { 1, 0xDEADBEEF, 3, 4, 5 };
    append_word_array(buf, sizeof buf, &pos, words, 0);
    EXPECT_EQ(std::string(buf, pos), "[]");
    pos = 0;
    append_word_array(buf, sizeof buf, &pos, words, 2);
    EXPECT_EQ(std::string(buf, pos), R"(["0x00000001","0xDEADBEEF"])");
    // Words stop once the position reaches size - 16: after "[" and two words it is 26.
    for (const auto& [size, shown] : { std::pair<u64, size_t>{ 42, 2 }, { 43, 3 } }) {
        // The function appends at pos, so it must be set back for each run. Size 42 puts the limit
        // at 26, which two words reach; size 43 puts it at 27, so a third is still written.
        pos = 0;
        append_word_array(buf, size, &pos, words, 5);
        const nlohmann::json j = nlohmann::json::parse(std::string(buf, pos), nullptr, false);
        ASSERT_TRUE(j.is_array()) << size;
        EXPECT_EQ(j.size(), shown) << size;
    }
    pos = 0;
    // Here the limit is 64 - 16 = 48. The position goes 1, 13, 26, 39, 52, so four words are
    // written and the fifth is not.
    append_word_array(buf, sizeof buf, &pos, words, 5); // stops 16 short of the end, still closed
    EXPECT_LE(pos, sizeof buf - 1);
    EXPECT_EQ(buf[pos - 1], ']');
    EXPECT_FALSE(nlohmann::json::parse(std::string(buf, pos), nullptr, false).is_discarded());
}

TEST(DebugShared, FunctionDumpKeys)
{
    u64 lo, hi;
    u32 alo, ahi;
    int count;
    // A count of 0 is raised to 1, in the return value as well as in count. Without address keys
    // the upper bound is the highest 32-bit address.
    EXPECT_EQ(fn_dump_parse(R"({"count":0})", &lo, &hi, &alo, &ahi, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ahi, 0xFFFFFFFFu);
    // The upper limit of 2048 applies to count only; the return value still tells the caller that
    // 5000 were asked for. Addresses are read as hexadecimal with or without 0x, and a missing
    // seq_hi gives 0.
    EXPECT_EQ(fn_dump_parse(R"({"count":5000,"addr_lo":"0x80010000","addr_hi":"80020000","seq_lo":"0x10"})", &lo,
                  &hi, &alo, &ahi, &count),
        5000);
    EXPECT_EQ(count, 2048);
    EXPECT_EQ(alo, 0x80010000u);
    EXPECT_EQ(ahi, 0x80020000u);
    EXPECT_EQ(lo, 16u);
    EXPECT_EQ(hi, 0u);
}

TEST(DebugShared, TraceRangeLists)
{
    // A result of 0 or more is the number of ranges, -1 means malformed text and -2 more ranges
    // than the capacity. Blank text is a valid empty list, but a semicolon must be followed by
    // another range. Bounds may carry a plus sign, not a minus, and must fit in 32 bits.
    struct {
        const char* text;
        u32 capacity;
        int want;
    } const cases[] = {
        { "0x80010000,0x80020000; 0x1000,0x2000", 4, 2 }, { "", 4, 0 }, { "  \t", 4, 0 },
        { "0x1000,0x2000;", 4, -1 }, { "0x1000,0x2000; ", 4, -1 }, { "1,2;3,4;5,6", 2, -2 },
        { "2,1", 4, -1 }, { "-1,5", 4, -1 }, { "1 2", 4, -1 }, { "1,0x1FFFFFFFF", 4, -1 },
        { "1,2 x", 4, -1 }, { " 010 , 0x20 ", 4, 1 }, { "+1,+0x20", 4, 1 }, { "1,-2", 4, -1 }, { "+,2", 4, -1 },
        { "+-1,2", 4, -1 },
    };
    for (const auto& c : cases) {
        DebugAddrRange r[4] = {};
        EXPECT_EQ(psx_debug_parse_trace_ranges(c.text, r, c.capacity), c.want) << c.text;
    }
    DebugAddrRange r[2];
    ASSERT_EQ(psx_debug_parse_trace_ranges("0x80010000,0x80020000; 0x1000,0x2000", r, 2), 2);
    // The ranges are stored as physical addresses: 0x80010000 becomes 0x10000. 8 * 512 is 0x1000,
    // which was physical already.
    EXPECT_EQ(r[0].lo, 0x10000u);
    EXPECT_EQ(r[0].hi, 0x20000u);
    EXPECT_EQ(r[1].lo, 8u * 512);
    // A null text is an error, unlike an empty one, which gives 0.
    EXPECT_EQ(psx_debug_parse_trace_ranges(nullptr, r, 2), -1);
}

TEST(DebugShared, TraceRangesMustNotBeEmpty)
{
    // The bounds are compared after the mapping to physical addresses. 0x80000005 becomes 5, so
    // the range up to 5 is empty and refused, although the two texts differ; from 0x80000004 one
    // byte is left.
    struct {
        const char* text;
        int want;
    } const cases[] = {
        { "1,1", -1 }, { "1,2", 1 }, { "0x80000005,0x5", -1 }, { "0x80000004,0x5", 1 }, { "0x10,0x80000010", -1 },
    };
    for (const auto& c : cases) {
        DebugAddrRange r[4] = {};
        EXPECT_EQ(psx_debug_parse_trace_ranges(c.text, r, 4), c.want) << c.text;
    }
}
