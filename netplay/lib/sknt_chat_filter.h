// The chat word filter and the chat report. The filter masks listed words in a UTF-8 chat
// text in place, one '*' per code point, seeing through capitals, accents, look-alike digits
// and symbols, repeated letters and letters split by joiners; the report is the JSON text a
// player sends the lobby server to report chat messages.
//
// Words: a folded code point is the one comparison form of a letter (lower case, accents and
// look-alikes taken off); a separator is a code point that is not part of a word; an
// anywhere word (its list line begins with "~") matches inside longer words too, the others
// only between separators. The built-in list and SKNT_CHAT_FILTER are read once, on the first
// call; every call is to come from one thread (shared working buffers).
#pragma once

#include <cstddef>

// Masks the listed words of the text in buf (up to its first NUL or size bytes): the number
// of matches; buf is rewritten (NUL-terminated) only when there was one.
int sknt_chat_filter_apply(char* buf, size_t size);
// src (null: empty) copied into dst cut to dst_size - 1 bytes, then filtered; 0 for a missing
// dst or size 0, else the matches.
int sknt_chat_filter_copy(const char* src, char* dst, size_t dst_size);
int sknt_chat_filter_enabled(void);    // 1 when switched on and at least one word is loaded
int sknt_chat_filter_word_count(void);
// The report's JSON text into out: its length, 0 on failure (see the module's notes). context
// holds game, game_version, platform, server, lobby and scope, or is null.
int sknt_chat_report_build(char* out, size_t out_size, const char* const* message_ids, int count,
                           const char* reason, const char* note, const char* const* context);

// For tests and tools: the list loaded from text instead of the built-in one (and the switch
// read again), as on a first call.
void sknt_chat_filter_load_list(const char* text, size_t size);
// The folded form of one code point.
int sknt_chat_fold(int cp);
