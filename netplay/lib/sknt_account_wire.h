// The account sign-in's wire pieces, apart from its jobs so tests and fuzzers reach them: the
// lobby URL's host and port, the sign-in record's line, the JSON member reader `json_str`, the
// request bodies with their escaping, the proof, and the one HTTP exchange `http_post`
// (plain HTTP/1.1, one request per connection, the answer read to the close).
//
// Words: a record line is "player_id secret"; a nonce is the server's one-time challenge text;
// the proof is HMAC-SHA256 of the nonce under the hex SHA-256 of the secret, as hex.
#pragma once

#include <cstddef>

inline constexpr int SKNT_ACCOUNT_DEFAULT_PORT = 8765;
inline constexpr size_t SKNT_ACCOUNT_REQUEST_MAX = 2047;  // bytes of one whole request
inline constexpr size_t SKNT_ACCOUNT_ANSWER_MAX = 4094;   // bytes of an answer read
inline constexpr size_t SKNT_ACCOUNT_RECORD_READ = 167;   // bytes of the record read

// "ws://" or "wss://" skipped, the host up to the first "/", a port after the last ":" unless
// a "]" follows it. Host cut to host_size - 1; port 8765 when there is none (or it is no
// number in 1..65535). A null URL gives an empty host.
void sknt_account_parse_url(const char* url, char* host, size_t host_size, int* port);
// The record's first line split at its first space; both empty without a space. 1 when both
// parts are non-empty.
int sknt_account_parse_record(const char* line, size_t size, char* id, size_t id_size, char* secret,
                              size_t secret_size);
// The string value of the first "name" in text (see the module's header); 1 when found and
// non-empty, else 0 with out empty.
int json_str(const char* text, const char* name, char* out, size_t out_size);
// A compact JSON object of count string members (names[i]: values[i]), values escaped by a
// backslash before '"' and '\\' and with characters below 32 dropped. The length, or -1 when
// it does not fit out.
int sknt_account_body(char* out, size_t out_size, const char* const* names, const char* const* values, int count);
// The whole request text for path and body to host:port. Its length, or -1 above 2,047 bytes.
int sknt_account_request(char* out, size_t out_size, const char* host, int port, const char* path, const char* body);
// The proof of secret for nonce: 64 lower-case hex characters and a NUL into proof.
void sknt_account_proof(const char* secret, const char* nonce, char proof[65]);
// One exchange: the HTTP status, -1 when the host does not resolve, -2 when no address
// connects, -3 when the request cannot go out (too long, or the send fails), -4 when fewer
// than 12 bytes came back. answer (may be null) gets the body cut to answer_size - 1.
int http_post(const char* host, int port, const char* path, const char* body, char* answer, size_t answer_size);
// The status line and body of an answer with the values of members named "session" and
// "netplay_secret" replaced by "***", for log lines.
void sknt_account_redact(const char* body, char* out, size_t out_size);
