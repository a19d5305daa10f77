// Strict UTF-8 for the chat filter and report: one code point decoded (overlong forms,
// surrogates and values above U+10FFFF refused, as a strict decoder does) or encoded.
#pragma once

#include <cstddef>

// The bytes of the code point at text (at most size), its value in *cp; 0 or -1 when the
// bytes there are not valid UTF-8.
int sknt_utf8_decode(const char* text, size_t size, int* cp);
// The 1 to 4 bytes of cp (a valid scalar value) into out; their count.
int sknt_utf8_encode(int cp, char out[4]);
// Where to cut text, which holds more than size bytes, at most size bytes in: size moved back
// over continuation bytes so the cut never splits a sequence.
size_t sknt_utf8_cut(const char* text, size_t size);
