// One mod package a match's host offers and its JSON arrays: the writer used by the match
// capabilities and join's mod offer, and the strict reader of "mods" and "need_mods", which
// takes nothing but an array of at most 12 well-formed package objects because the packages
// decide which code runs in the match.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int PSX_LOBBY_MAX_MODS = 12;
// The array text with its brackets and NUL fits this many bytes.
inline constexpr size_t PSX_LOBBY_MOD_ARRAY_SIZE = 8847;

// id: not empty, letters, digits and - . / : _; ver: empty or as id; name: any text; feats:
// letters, digits and + , - . / : = _ ~. Each text ends with a NUL within its width.
struct PsxLobbyModPkg {
    char id[96];
    char ver[32];
    char name[64];
    char feats[384];
    uint32_t builtin;
    uint32_t size;
};

// The JSON array of count packages into out (PSX_LOBBY_MOD_ARRAY_SIZE bytes): 1, or 0 with
// out emptied for more than 12, null pkgs with a count, one package breaking its rules, or an
// array that does not fit. Null pkgs or count 0 gives "[]".
int append_mod_pkg_array(char* out, const PsxLobbyModPkg* pkgs, int count);
// The package array that is the member key of the object text into out (12 records, cleared
// first): the count 0..12; 0 when the key is absent; -1 when present but malformed (records
// read before the fault keep their contents).
int parse_mod_pkg_array(const char* text, const char* key, PsxLobbyModPkg* out);
