// Reading a request line. A line beginning with "{" is parsed whole as one JSON object and
// its keys are read from the top level only, so no value's text can pose as a key; the
// values keep the conversions the command families rely on (an unquoted decimal read as a
// text becomes hexadecimal, a quoted text is kept as it is). Any other line is a bare
// command name and has no keys. The last line read is kept parsed, since a handler reads
// several keys of the same line.
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "host/diag/diag_fmt.h"
#include "platform/plat_dir.h"
#include "platform/plat_file.h"
#include "platform/plat_file_handle.h"

namespace {

using Json = nlohmann::json;

bool parse_object(const char* line, Json* out)
{
    if (!line || line[0] != '{')
        return false;
    Json j = Json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return false;
    *out = std::move(j);
    return true;
}

// The parsed form of the last line asked about (emulation thread and fuzzers only).
struct ParsedLine {
    std::string text;
    bool object = false;
    Json json;
};

const ParsedLine& parsed(const char* line)
{
    static ParsedLine s_last;
    static bool s_valid;
    if (!s_valid || s_last.text != line) {
        s_last.text = line;
        s_last.object = parse_object(line, &s_last.json);
        if (!s_last.object)
            s_last.json = Json();
        s_valid = true;
    }
    return s_last;
}

const Json* find_key(const char* line, const char* key)
{
    if (!line || !key || line[0] != '{')
        return nullptr;
    const ParsedLine& p = parsed(line);
    if (!p.object)
        return nullptr;
    const auto it = p.json.find(key);
    return it == p.json.end() ? nullptr : &*it;
}

bool all_digits(const std::string& s)
{
    if (s.empty())
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

int debug_request_kind(const char* line)
{
    if (!line || line[0] != '{')
        return 0;
    return parsed(line).object ? 1 : -1;
}

int debug_request_is_ping(const char* line)
{
    Json j;
    if (!parse_object(line, &j))
        return 0;
    const auto it = j.find("cmd");
    return it != j.end() && it->is_string() && it->get_ref<const std::string&>() == "ping";
}

char* json_get_str(const char* line, const char* key, char* out, u32 size)
{
    const Json* v = find_key(line, key);
    if (!v || !out || size == 0)
        return v && out ? out : nullptr;
    std::string text;
    if (v->is_string()) {
        text = v->get_ref<const std::string&>();
    } else {
        // An unquoted value: its text up to a space, comma or closing brace; digits alone
        // become the same number in hexadecimal.
        text = v->dump();
        const size_t stop = text.find_first_of(" ,}");
        if (stop != std::string::npos)
            text.resize(stop);
        if (all_digits(text)) {
            char hex[24];
            std::snprintf(hex, sizeof hex, "0x%llX", std::strtoull(text.c_str(), nullptr, 10));
            text = hex;
        }
    }
    const size_t n = std::strlen(text.c_str()); // a NUL inside a text ends it
    const size_t keep = n < size - 1 ? n : size - 1;
    std::memcpy(out, text.data(), keep);
    out[keep] = '\0';
    return out;
}

int json_read_int(const char* line, const char* key, int def)
{
    const Json* v = find_key(line, key);
    if (!v)
        return def;
    std::string text;
    if (v->is_string())
        text = v->get_ref<const std::string&>();
    else if (v->is_number())
        text = v->dump();
    else
        return def;
    const char* p = text.c_str();
    if (*p != '-' && (*p < '0' || *p > '9'))
        return def;
    return int(std::strtol(p, nullptr, 0));
}

std::FILE* debug_open_request_file(const char* path) { return plat_file_open_in_cwd(path); }

int debug_request_folder_ok(const char* path)
{
    if (!path || !path[0] || path[0] == '/' || path[0] == '\\' || std::strchr(path, ':'))
        return 0;
    for (const char* part = path; *part;) {
        const size_t n = std::strcspn(part, "/\\");
        if (n == 2 && part[0] == '.' && part[1] == '.')
            return 0;
        part += n;
        part += *part != '\0';
    }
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
