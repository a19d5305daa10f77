// The account sign-in's pieces in this process: SHA-256 and HMAC against their published
// vectors, the lobby URL, record lines, the JSON answer reader, request bodies and their size
// limit, the log masking, http_post's failures against loopback servers of the test's own,
// and the URL opener's refusals. The jobs run against a Python server in account_server.py.
#include "netplay/lib/sknt_account.h"
#include "netplay/lib/sknt_account_wire.h"
#include "netplay/lib/sknt_sha256.h"

#include "platform/plat_tcp.h"
#include "platform/plat_udp.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

std::string hex(const uint8_t* bytes, size_t n)
{
    // The extra character leaves room for a terminator after the 2n digits and is popped before
    // returning.
    std::string out(2 * n + 1, 0);
    sknt_hex_lower(bytes, n, &out[0]);
    out.pop_back();
    return out;
}

// Turns each pair of digits into one byte, so "0b" becomes the byte 11. An odd last digit is
// ignored, and a pair that does not start with a hex digit makes stoi throw.
std::string unhex(const std::string& h)
{
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += char(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

TEST(SkntSha256, PublishedExamplesAndIncrementalFeeds)
{
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
          "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1" },
        { std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const auto& c : cases) {
        uint8_t digest[32];
        sknt_sha256_compute(c.message.data(), c.message.size(), digest);
        EXPECT_EQ(hex(digest, 32), c.digest) << c.message.size();
        // The same bytes fed in uneven pieces.
        SkntSha256 ctx;
        sknt_sha256_init(&ctx);
        // The steps run 1, 4, 13, 40, 24, 73 and stay within 1 to 97, so in the long messages
        // pieces end at varied places inside the 64-byte blocks and some cross a block edge. The
        // last piece is cut to what is left: "abc" is fed as 1 byte and then 2. The empty message
        // gets no update at all, so init followed directly by final must give its digest.
        for (size_t at = 0, step = 1; at < c.message.size(); at += step, step = step * 3 % 97 + 1)
            sknt_sha256_update(&ctx, c.message.data() + at, std::min(step, c.message.size() - at));
        sknt_sha256_final(&ctx, digest);
        EXPECT_EQ(hex(digest, 32), c.digest) << c.message.size();
    }
}

TEST(SkntSha256, HmacTestCasesOfRfc4231)
{
    // Longer than SHA-256's 64-byte block, so HMAC has to hash the key before using it.
    const std::string long_key(131, '\xaa');
    const struct {
        std::string key, data;
        const char* mac;
        size_t bytes;
    } cases[] = {
        { std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7", 32 },
        { "Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843", 32 },
        { std::string(20, '\xaa'), std::string(50, '\xdd'),
          "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe", 32 },
        { unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
          "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b", 32 },
        { std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b", 16 },
        { long_key, "Test Using Larger Than Block-Size Key - Hash Key First",
          "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54", 32 },
        { long_key,
          "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
          "hashed before being used by the HMAC algorithm.",
          "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2", 32 },
    };
    for (const auto& c : cases) {
        uint8_t mac[32];
        sknt_hmac_sha256(c.key.data(), c.key.size(), c.data.data(), c.data.size(), mac);
        // Compares just the first c.bytes bytes, because the truncation case lists 16 of the 32.
        EXPECT_EQ(hex(mac, c.bytes), c.mac) << c.mac;
    }
    // The proof: HMAC of the nonce under the 64 hex characters of the secret's SHA-256.
    char proof[65];
    sknt_account_proof("s3cret", "n0nce", proof);
    uint8_t digest[32];
    sknt_sha256_compute("s3cret", 6, digest);
    const std::string key = hex(digest, 32);
    uint8_t mac[32];
    // The key is the 64 characters of hex text, not the 32 raw digest bytes; switching to the raw
    // bytes would give a different proof.
    sknt_hmac_sha256(key.data(), 64, "n0nce", 5, mac);
    EXPECT_EQ(proof, hex(mac, 32));
}

TEST(SkntAccountWire, LobbyUrlsAndRecordLines)
{
    // The scheme and path are optional and are not part of the host. An IPv6 host keeps its
    // brackets, whose inner colons must not be read as the start of a port. A missing port, or one
    // above 65535, gives 8765, and a null URL gives an empty host with that same default.
    const struct {
        const char* url;
        const char* host;
        int port;
    } urls[] = {
        { "wss://lobby.example.net:9000/ws/v1", "lobby.example.net", 9000 },
        { "ws://lobby.example.net/ws", "lobby.example.net", 8765 },
        { "lobby.example.net", "lobby.example.net", 8765 },
        { "wss://[2001:db8::1]/lobby", "[2001:db8::1]", 8765 },
        { "wss://[2001:db8::1]:7000/lobby", "[2001:db8::1]", 7000 },
        { "ws://h:65535", "h", 65535 },
        { "ws://h:65536", "h", 8765 }, // no port number: the default
        { nullptr, "", 8765 },
    };
    for (const auto& u : urls) {
        char host[192];
        // Starts at a value that no case expects, so a default port has to be written by the
        // parser.
        int port = 0;
        sknt_account_parse_url(u.url, host, sizeof host, &port);
        EXPECT_STREQ(host, u.host) << (u.url ? u.url : "null");
        EXPECT_EQ(port, u.port) << (u.url ? u.url : "null");
    }
    const struct {
        const char* line;
        int ok;
        const char* id;
        const char* secret;
    } records[] = {
        { "p42 abc def\r\nrest", 1, "p42", "abc def" },
        { "p42 secret\n", 1, "p42", "secret" },
        { "nospace\n", 0, "", "" },
        { "", 0, "", "" },
    };
    // The id ends at the first space and the secret at the first CR or LF, so "abc def" keeps its
    // inner space. Both arrays start uninitialised, so a refused line must still write empty
    // strings to them.
    for (const auto& r : records) {
        char id[64], secret[96];
        EXPECT_EQ(sknt_account_parse_record(r.line, strlen(r.line) + 1, id, sizeof id, secret, sizeof secret), r.ok);
        EXPECT_STREQ(id, r.id);
        EXPECT_STREQ(secret, r.secret);
    }
}

TEST(SkntAccountWire, JsonAnswersBodiesAndTheRequestLimit)
{
    char out[64];
    // Covers spaces on both sides of the colon, and the escaped quote, backslash and newline,
    // which come back decoded.
    EXPECT_EQ(json_str(R"({"session" : "a\"b\\c\nd","x":1})", "session", out, sizeof out), 1);
    EXPECT_STREQ(out, "a\"b\\c\nd");
    EXPECT_EQ(json_str("{\"nonce\":\t\r\n \"n1\"}", "nonce", out, sizeof out), 1);
    EXPECT_STREQ(out, "n1");
    // An empty string answers 0, as a value that is not a string does, so callers cannot tell the
    // two apart.
    EXPECT_EQ(json_str(R"({"nonce":""})", "nonce", out, sizeof out), 0);
    EXPECT_EQ(json_str(R"({"nonce":12})", "nonce", out, sizeof out), 0);
    // Room for 5 means four characters and the terminator. The cut value still counts as found, so
    // the return does not reveal the truncation.
    EXPECT_EQ(json_str(R"({"code":"0123456789"})", "code", out, 5), 1);
    EXPECT_STREQ(out, "0123");

    const char* names[] = { "player_id", "handle" };
    // Quotes and backslashes are escaped in the body, while control characters such as the tab and
    // 0x01 are dropped.
    const char* values[] = { "p\"1\\", "a\tb\x01" };
    char body[128];
    ASSERT_GT(sknt_account_body(body, sizeof body, names, values, 2), 0);
    EXPECT_STREQ(body, R"({"player_id":"p\"1\\","handle":"ab"})");
    EXPECT_EQ(sknt_account_body(body, sizeof body, nullptr, nullptr, 0), 2);
    EXPECT_STREQ(body, "{}");

    char request[4096];
    const int n = sknt_account_request(request, sizeof request, "h", 8765, "/auth/challenge", "{}");
    EXPECT_EQ(std::string(request, size_t(n)),
              "POST /auth/challenge HTTP/1.1\r\nHost: h:8765\r\nContent-Type: application/json\r\n"
              "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
    // The largest body that fits makes a request of exactly 2,047 bytes.
    int largest = 0;
    // Bodies of these lengths have a four-digit Content-Length, so the head stays at 120 bytes. A
    // body of 1,927 makes 2,047, and 1,928 is the first refused. The local buffer holds 4,096, so
    // the limit seen here is the library's own and not the array's. A longer path or host would
    // leave less room for the body.
    for (size_t length = 1800; length < 2100; ++length) {
        const int r = sknt_account_request(request, sizeof request, "h", 8765, "/auth/challenge",
                                           std::string(length, 'x').c_str());
        if (r < 0)
            break;
        largest = r;
    }
    EXPECT_EQ(largest, 2047);
    EXPECT_EQ(sknt_account_request(request, sizeof request, "h", 8765, "/p", std::string(2100, 'x').c_str()), -1);
}

TEST(SkntAccountWire, LogLinesMaskTheSessionAndTheSecret)
{
    char out[256];
    // The escaped quote inside the session must not end the mask early, or the rest of the token
    // would reach the log. The mask is three stars whatever the length of the value, and the other
    // fields pass unchanged.
    sknt_account_redact(R"({"error":"expired","session": "tok\"en","netplay_secret":"s3","player_id":"p1"})", out,
                        sizeof out);
    EXPECT_STREQ(out, R"({"error":"expired","session": "***","netplay_secret":"***","player_id":"p1"})");
    // A value with no closing quote, as in a cut-off answer, is masked up to the end of the text.
    sknt_account_redact(R"({"session":"cut-off)", out, sizeof out);
    EXPECT_STREQ(out, R"({"session":"***)");
}

// A loopback server of one connection: answers with reply (null: closes at once).
struct OneShot {
    int64_t listener = plat_tcp_socket();
    uint16_t port = 0;
    std::string received;
    std::thread thread;
    explicit OneShot(const char* reply)
    {
        // Port 0 lets the system pick a free one, so the real number can be read back only after
        // this call. EXPECT is used because ASSERT's return does not compile in a constructor.
        EXPECT_EQ(plat_tcp_bind_loopback_listen(listener, 0, 4), 0);
        port = plat_tcp_local_port(listener);
        // Started last, once the listener and port are set, since the thread uses this object's
        // members.
        thread = std::thread([this, reply] {
            // The time limit lets the thread end when no client connects; without it, the join in
            // the destructor would hang.
            const int64_t c = plat_tcp_accept(listener, 1500);
            if (c < 0)
                return;
            if (reply) {
                char buf[4096];
                long n;
                // A request can arrive in several pieces. Reading stops once the blank line has
                // been seen and the last byte is the body's closing brace, which avoids waiting
                // out the receive timeout before replying.
                while ((n = plat_tcp_recv(c, buf, sizeof buf, 300)) > 0) {
                    received.append(buf, size_t(n));
                    if (received.find("\r\n\r\n") != std::string::npos && received.back() == '}')
                        break;
                }
                plat_tcp_send(c, reply, strlen(reply), 1000);
            }
            // The replies used here carry no Content-Length, so closing the connection marks their
            // end.
            plat_socket_close(c);
        });
    }
    ~OneShot()
    {
        // Joined before the listener is closed, because the thread may still be waiting in accept
        // on it.
        thread.join();
        plat_socket_close(listener);
    }
};

TEST(SkntAccountWire, HttpPostStatusesAndFailures)
{
    char answer[64];
    {
        OneShot server("HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\n\r\n{\"nonce\":\"n1\"}");
        EXPECT_EQ(http_post("127.0.0.1", server.port, "/auth/challenge", "{\"player_id\":\"p\"}", answer, sizeof answer),
                  202);
        EXPECT_STREQ(answer, "{\"nonce\":\"n1\"}");
        // The body {"player_id":"p"} is 17 bytes. Reading received here is in order, because the
        // thread sends its reply after its last append.
        EXPECT_NE(server.received.find("Content-Length: 17\r\nConnection: close\r\n\r\n{\"player_id\":\"p\"}"),
                  std::string::npos);
    }
    // A label over 63 characters is no DNS name: the resolver fails without asking any server.
    const std::string unresolvable = std::string(70, 'a') + ".invalid";
    EXPECT_EQ(http_post(unresolvable.c_str(), 80, "/p", "{}", answer, sizeof answer), -1);
    {
        // Listening and then closing yields a port number on which nothing should be listening any
        // more, so the connection is refused and http_post answers -2.
        const int64_t s = plat_tcp_socket();
        ASSERT_EQ(plat_tcp_bind_loopback_listen(s, 0, 1), 0);
        const uint16_t port = plat_tcp_local_port(s);
        plat_socket_close(s);
        EXPECT_EQ(http_post("127.0.0.1", port, "/p", "{}", answer, sizeof answer), -2);
    }
    {
        OneShot server(nullptr); // accepts and closes before reading
        const int rc = http_post("127.0.0.1", server.port, "/p", "{}", answer, sizeof answer);
        // Depending on when the close reaches the client, either sending fails (-3) or reading the
        // answer does (-4).
        EXPECT_TRUE(rc == -3 || rc == -4) << rc;
    }
    {
        // The reply stops inside the status code, so there is no status to return.
        OneShot server("HTTP/1.1 2");
        EXPECT_EQ(http_post("127.0.0.1", server.port, "/p", "{}", answer, sizeof answer), -4);
    }
    {
        OneShot server("HTTP/1.1 200 OK\r\n\r\n{}");
        // The body is past the request limit, so the result is -3, the same code as a failed send,
        // even though this server was ready to answer 200.
        EXPECT_EQ(http_post("127.0.0.1", server.port, "/p", std::string(2100, 'x').c_str(), answer, sizeof answer), -3);
        EXPECT_EQ(server.received, ""); // nothing went out
    }
}

TEST(SkntAccount, OpenUrlRefusesAnythingButHttp)
{
    for (const char* url : { static_cast<const char*>(nullptr), "", "file:///etc/passwd", "javascript:alert(1)",
                             "httpx://a", " https://a" })
        EXPECT_EQ(sknt_open_url(url), 0) << (url ? url : "null");
}

} // namespace
