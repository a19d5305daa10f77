// Reading a request line: each key is found by searching the line for its name in double
// quotes (the first occurrence wins, nesting is ignored) and its value is what follows after
// any spaces and colons. Clients write flat objects with each key once; the line is never
// parsed as JSON, so a value may be unquoted hexadecimal (0x80010000) and a broken object
// still gives its keys. The readers keep no state, so the io thread reads a ping's id with
// them while the emulation thread runs a command.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "host/diag/diag_fmt.h"
#include "platform/plat_dir.h"
#include "platform/plat_file.h"
#include "platform/plat_file_handle.h"

namespace {

// The first character of the key's value (past the quoted name and any spaces and colons),
// or null when the line does not hold the quoted name.
const char* find_value(const char* line, const char* key)
{
    if (!line || !key)
        return nullptr;
    const size_t n = std::strlen(key);
    for (const char* p = std::strchr(line, '"'); p; p = std::strchr(p + 1, '"')) {
        if (std::strncmp(p + 1, key, n) != 0 || p[1 + n] != '"')
            continue;
        const char* v = p + n + 2;
        while (*v == ' ' || *v == ':')
            v++;
        return v;
    }
    return nullptr;
}

bool all_digits(const char* p, size_t n)
{
    if (n == 0)
        return false;
    for (size_t i = 0; i < n; i++)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

} // namespace

int debug_request_is_ping(const char* line)
{
    char name[8];
    return json_get_str(line, "cmd", name, sizeof name) && std::strcmp(name, "ping") == 0;
}

char* json_get_str(const char* line, const char* key, char* out, u32 size)
{
    const char* v = find_value(line, key);
    if (!v || !out || size == 0)
        return v && out ? out : nullptr;
    const char* start = v;
    size_t n;
    std::string hex;
    if (*v == '"') {
        // Up to the next double quote or the end; a backslash is a plain character.
        start = v + 1;
        const char* end = std::strchr(start, '"');
        n = end ? size_t(end - start) : std::strlen(start);
    } else {
        n = std::strcspn(v, " ,}");
        if (all_digits(v, n)) {
            char text[24];
            std::snprintf(text, sizeof text, "0x%llX", std::strtoull(std::string(v, n).c_str(), nullptr, 10));
            hex = text;
            start = hex.c_str();
            n = hex.size();
        }
    }
    const size_t keep = n < size - 1 ? n : size - 1;
    std::memcpy(out, start, keep);
    out[keep] = '\0';
    return out;
}

int json_read_int(const char* line, const char* key, int def)
{
    const char* v = find_value(line, key);
    if (!v)
        return def;
    if (*v == '"')
        v++;
    if (*v != '-' && (*v < '0' || *v > '9'))
        return def;
    return int(std::strtol(v, nullptr, 0));
}

namespace {

// Whether the last request file was refused for lying outside the working folder
// (emulation thread only).
bool s_last_open_outside;

} // namespace

std::FILE* debug_open_request_file(const char* path)
{
    std::FILE* f = plat_file_open_in_cwd(path);
    s_last_open_outside = !f && errno == EXDEV;
    return f;
}

const char* debug_request_file_failure(const char* open_failure)
{
    return s_last_open_outside ? "path outside the working folder" : open_failure;
}

int debug_request_path_outside(const char* path)
{
    if (!path || !path[0])
        return 0;
    if (path[0] == '/' || path[0] == '\\' || std::strchr(path, ':'))
        return 1;
    for (const char* part = path; *part;) {
        const size_t n = std::strcspn(part, "/\\");
        if (n == 2 && part[0] == '.' && part[1] == '.')
            return 1;
        part += n;
        part += *part != '\0';
    }
    return 0;
}

int debug_request_folder_ok(const char* path)
{
    if (!path || !path[0] || debug_request_path_outside(path))
        return 0;
    char here[4096], there[4096];
    if (!plat_path_exists(path))
        return 1;
    if (!plat_canonical_path(".", here, sizeof here) || !plat_canonical_path(path, there, sizeof there))
        return 0;
    const size_t n = std::strlen(here);
    return std::strncmp(here, there, n) == 0 && (there[n] == '/' || there[n] == '\0');
}

void debug_json_escape(char* out, u32 size, const char* text)
{
    diag_escape(out, size, text, DIAG_ESCAPE_SPACE_CONTROL);
}
