// Package arrays: written from the records' checked texts, read by walking the array's
// objects with the strict string reader.
#include "netplay/lobby/lobby_pkgs.h"

#include "netplay/lobby/lobby_json.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Limits for reading only; the writer is bounded by PSX_LOBBY_MOD_ARRAY_SIZE instead.
constexpr size_t k_max_array_text = 8846;
constexpr size_t k_max_object_text = 735;
// A package's name is escaped within this many bytes.
constexpr size_t k_name_budget = 134;

// Searches within the field's width, so a field filled to its last byte is detected without
// reading past it.
bool terminated(const char* field, size_t width) { return std::memchr(field, 0, width) != nullptr; }

bool pkg_ok(const PsxLobbyModPkg& p)
{
    // The terminator checks must come first, since the token checks read their fields as C
    // strings. The name needs no further check because it is escaped on writing, while id, ver and
    // feats are written as they are. Only the version may be empty without being checked as a
    // token.
    return terminated(p.id, sizeof p.id) && terminated(p.ver, sizeof p.ver) && terminated(p.name, sizeof p.name) &&
           terminated(p.feats, sizeof p.feats) && json_token_ok(p.id) && (!p.ver[0] || json_token_ok(p.ver)) &&
           json_feats_ok(p.feats);
}

const char* skip_blanks(const char* p)
{
    // The cast matters: isspace is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        p++;
    return p;
}

// The "size" member of one object text: 1 with *size, or 0 when malformed (absent: 1, 0).
int read_size(const char* obj, uint32_t* size)
{
    *size = 0;
    int found = 0;
    const char* p = lobby_json_member(obj, "size", &found);
    if (!found)
        return 1;
    if (!p)
        return 0;
    p = skip_blanks(p);
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return 0;
    uint64_t v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); p++) {
        v = v * 10 + uint64_t(*p - '0');
        // Checked after each digit, so the 64-bit value cannot wrap however long the number is:
        // 4294967295 passes and 4294967296 is refused.
        if (v > 0xFFFFFFFFull)
            return 0;
    }
    p = skip_blanks(p);
    // The digits must run up to the end of the member, so 12.5 and 1e3 are refused rather than
    // read as 12 and 1.
    if (*p != '}' && *p != ',')
        return 0;
    *size = uint32_t(v);
    return 1;
}

// Fills the record as it goes, so a return of 0 can leave it partly written. The final checks
// match those of pkg_ok, so that what was read can be written again.
int read_pkg(const char* obj, PsxLobbyModPkg* pkg)
{
    if (!json_get_mod_str(obj, "id", pkg->id, sizeof pkg->id) ||
        !json_get_mod_str(obj, "ver", pkg->ver, sizeof pkg->ver) ||
        !json_get_mod_str(obj, "name", pkg->name, sizeof pkg->name) ||
        !json_get_mod_str(obj, "feats", pkg->feats, sizeof pkg->feats))
        return 0;
    pkg->builtin = uint32_t(json_get_bool(obj, "builtin", 0));
    if (!read_size(obj, &pkg->size))
        return 0;
    return json_token_ok(pkg->id) && (!pkg->ver[0] || json_token_ok(pkg->ver)) && json_feats_ok(pkg->feats);
}

} // namespace

// Needs an out of at least PSX_LOBBY_MOD_ARRAY_SIZE bytes. A count of 0 gives "[]", and a single
// bad package empties the whole result, so a shortened list is never passed on.
int append_mod_pkg_array(char* out, const PsxLobbyModPkg* pkgs, int count)
{
    if (!out)
        return 0;
    out[0] = 0;
    if (count > PSX_LOBBY_MAX_MODS || count < 0 || (!pkgs && count != 0))
        return 0;
    size_t o = 0;
    out[o++] = '[';
    for (int i = 0; pkgs && i < count; i++) {
        const PsxLobbyModPkg& p = pkgs[i];
        if (!pkg_ok(p)) {
            out[0] = 0;
            return 0;
        }
        char name[k_name_budget + 1];
        lobby_json_escape(name, k_name_budget, p.name);
        const int n = std::snprintf(out + o, PSX_LOBBY_MOD_ARRAY_SIZE - o,
                                    "%s{\"id\":\"%s\",\"ver\":\"%s\",\"name\":\"%s\",\"feats\":\"%s\",\"builtin\":%s,"
                                    "\"size\":%" PRIu32 "}",
                                    i ? "," : "", p.id, p.ver, name, p.feats, p.builtin ? "true" : "false", p.size);
        // snprintf returns the length it wanted, so reaching the remaining size means the object
        // was cut.
        if (n < 0 || o + size_t(n) >= PSX_LOBBY_MOD_ARRAY_SIZE) {
            out[0] = 0;
            return 0;
        }
        o += size_t(n);
    }
    // Room is needed for the closing bracket and the terminator.
    if (o + 2 > PSX_LOBBY_MOD_ARRAY_SIZE) {
        out[0] = 0;
        return 0;
    }
    out[o++] = ']';
    out[o] = 0;
    return 1;
}

// Returns the number of packages, 0 when the key is absent or the array is empty, and -1 when it
// is malformed. out must hold PSX_LOBBY_MAX_MODS records; they are cleared first, but after -1 the
// earlier ones may still be filled, so the caller must go by the result.
int parse_mod_pkg_array(const char* text, const char* key, PsxLobbyModPkg* out)
{
    if (!out)
        return -1;
    std::memset(out, 0, sizeof(PsxLobbyModPkg) * PSX_LOBBY_MAX_MODS);
    int found = 0;
    const char* p = lobby_json_member(text, key, &found);
    if (!p)
        return found ? -1 : 0;
    p = skip_blanks(p);
    if (*p != '[')
        return -1;
    const char* end = lobby_json_skip_value(p);
    // The array must close, within the length limit, and be more than its opening bracket.
    if (!end || end[-1] != ']' || size_t(end - p) > k_max_array_text)
        return -1;
    int count = 0;
    const char* q = skip_blanks(p + 1);
    if (*q == ']')
        return 0;
    char obj[k_max_object_text + 1];
    for (;;) {
        q = skip_blanks(q);
        // The count is tested before out[count] is written; one object too many fails the whole
        // array.
        if (*q != '{' || count >= PSX_LOBBY_MAX_MODS)
            return -1;
        const char* oe = lobby_json_skip_value(q);
        if (!oe || oe > end || oe[-1] != '}' || size_t(oe - q) > k_max_object_text)
            return -1;
        // Each object is copied out and terminated, so a member it lacks cannot be found in the
        // object after it.
        std::memcpy(obj, q, size_t(oe - q));
        obj[oe - q] = 0;
        if (!read_pkg(obj, &out[count]))
            return -1;
        count++;
        q = skip_blanks(oe);
        if (*q == ']')
            return count;
        if (*q != ',')
            return -1;
        // A comma must lead to another object, so an array ending in ",]" is refused.
        q = skip_blanks(q + 1);
        if (*q == ']')
            return -1;
    }
}
