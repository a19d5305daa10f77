// The moderation list: the players this user ignores (their chat hidden) or blocks (hidden
// everywhere, and the matchmaker asked not to pair them), keyed by the lobby server's opaque
// account id, never by the changeable display name. Kept in "moderation.ini" in the folder the
// front end loads it from, once per run; every change publishes the whole file again. The
// launcher's interface thread is the only caller.
#pragma once

#include <cstddef>

// One entry: the account id (at most 39 characters), the name last seen (a label for people
// reading the file, never matched), the level (1 ignored, 2 blocked).
struct ModerationEntry {
    char account_id[40];
    char label[64];
    int level;
};

// Replaces the list with folder/moderation.ini (null or empty folder: "."); a missing file is
// an empty list, which the next change creates.
void skiff_moderation_load(const char* folder);
// 0, or -1 before any load or when the file cannot be published.
int skiff_moderation_save(void);
// 0 none, 1 ignored, 2 blocked (0 for a null or empty id).
int skiff_moderation_level(const char* account_id);
int skiff_moderation_is_ignored(const char* account_id);
int skiff_moderation_is_blocked(const char* account_id);
// Adds, changes (an empty label keeps the stored one) or, with level 0, removes the entry and
// saves. Ids the file cannot hold (with "=", white space or control characters, or beginning
// as a comment or section line would) are refused, and labels lose their control characters.
void skiff_moderation_set(const char* account_id, const char* label, int level);
int skiff_moderation_count(void);
// 1 and the entry's fields (each output may be null or of capacity 0), 0 out of range.
int skiff_moderation_get(int index, char* id_out, size_t id_cap, char* label_out, size_t label_cap, int* level_out);
// The blocked ids joined by ';': returns the whole length (like snprintf) and writes as many
// whole ids as fit with the terminator.
size_t skiff_moderation_blocked_list(char* buffer, size_t capacity);
