// The lobby client's JSON: the string escape every op's values pass, and the flat member
// readers of server messages, match capabilities and hand-off records. A reader is given the
// text of one object and a key and reads the value of that object's own member of that name:
// a key is found only as a member name at the object's top level, never inside a string value
// or a nested object (so a chat text or a nested record cannot shadow the real member). Keys
// are at most 77 characters. The strict package-array reader is in lobby_pkgs.h.
#pragma once

#include <cstddef>

// text escaped for a JSON string value into out (budget + 1 bytes): quote and backslash get a
// backslash, tab, line feed and carriage return their two-character escapes, other bytes below
// 0x20 are dropped, everything else is copied. The text ends before the first character whose
// escape or whole UTF-8 sequence would pass budget bytes. Returns the bytes written; a null
// text writes the empty text.
size_t lobby_json_escape(char* out, size_t budget, const char* text);

// src (null: empty) into dst, cut to cap - 1 bytes at a UTF-8 code-point boundary (a stored
// name sent later must stay valid text); returns the bytes copied.
size_t lobby_copy_text(char* dst, size_t cap, const char* src);

// The string member key into dst (cut to cap - 1, escapes \n \r \t undone, a backslash
// before any other character gives that character): dst, or null. A missing key empties dst;
// a member whose value is no string leaves dst as it was.
char* json_get_str(const char* text, const char* key, char* dst, size_t cap);
// The integer member (strtol, base 10; a non-number gives 0), or def without the member.
int json_get_int(const char* text, const char* key, int def);
// 1 for a value beginning "true", 0 for "false", else def.
int json_get_bool(const char* text, const char* key, int def);
// As json_get_str with dst emptied first: 1 when a string was read, else 0 (also for a null
// text or key).
int psx_lobby_json_str(const char* json, const char* key, char* out, size_t size);
// Strict string member of a package object: 1 valid (also when absent, dst empty), 0 for a
// value that is no string, an escape other than \" \/ \\ \n \r \t, a raw control character, an
// unterminated string or one that does not fit cap - 1 (dst emptied).
int json_get_mod_str(const char* text, const char* key, char* dst, size_t cap);
// 1 for a non-empty text of letters, digits and - . / : _ only.
int json_token_ok(const char* text);
// 1 for a text (possibly empty) of letters, digits and + , - . / : = _ ~ only.
int json_feats_ok(const char* text);

// Just past the ':' of the member key of the object text: null when there is none; *found
// (may be null) says whether the key was there at all (a key without its ':' is found).
const char* lobby_json_member(const char* text, const char* key, int* found);
// Just past the JSON string or balanced object/array starting at p (strings tracked, a
// backslash in a string escaping the next character); null when the text ends first.
const char* lobby_json_skip_value(const char* p);
