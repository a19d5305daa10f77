// Pad scripts (see host_pad_script.h): the line parser and the application through the pad
// API. A line is whole or refused: unknown characters, numbers out of range, a wrong count of
// fields or a frame before the previous line's stop the parse with the line's number.
#include "host/host_pad_script.h"

#include <cstdio>

#include "runtime/ports/sio_pad.h"

namespace {

// One hexadecimal field (an optional 0x, at most eight digits); false when it is none.
bool parse_field(const std::string& s, u32& out)
{
    size_t at = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') ? 2 : 0;
    if (at == s.size() || s.size() - at > 8)
        return false;
    u32 v = 0;
    for (; at < s.size(); at++) {
        const char c = s[at];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return false;
        v = v << 4 | (u32)d;
    }
    out = v;
    return true;
}

std::vector<std::string> split_fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
            at++;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r')
            at++;
        if (at > start)
            fields.push_back(line.substr(start, at - start));
    }
    return fields;
}

// One line's event; an empty or comment-only line gives none. Returns the fault, or "".
std::string parse_line(std::string line, bool& has_event, HostPadScriptEvent& e)
{
    has_event = false;
    const size_t hash = line.find('#');
    if (hash != std::string::npos)
        line.resize(hash);
    const std::vector<std::string> f = split_fields(line);
    if (f.empty())
        return "";
    if (f.size() != 3 && f.size() != 7)
        return "expected frame port word [lx ly rx ry]";
    u32 v[7] = {};
    for (size_t i = 0; i < f.size(); i++)
        if (!parse_field(f[i], v[i]))
            return "'" + f[i] + "' is not a hexadecimal number";
    if (v[1] > 1)
        return "port must be 0 or 1";
    if (v[2] > 0xFFFF)
        return "the button word must be at most FFFF";
    e = HostPadScriptEvent{v[0], v[1], (u16)v[2], f.size() == 7, {}};
    for (int k = 0; k < 4; k++) {
        if (v[3 + k] > 0xFF)
            return "stick values must be at most FF";
        e.sticks[k] = (u8)v[3 + k];
    }
    has_event = true;
    return "";
}

} // namespace

bool host_pad_script_parse(const std::string& text, HostPadScript& out, std::string& error)
{
    out = HostPadScript{};
    HostPadScript script;
    size_t at = 0;
    for (u32 number = 1; at < text.size(); number++) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        bool has_event = false;
        HostPadScriptEvent e{};
        std::string fault = parse_line(text.substr(at, end - at), has_event, e);
        if (fault.empty() && has_event && !script.events.empty() && e.frame < script.events.back().frame)
            fault = "frame goes back";
        if (!fault.empty()) {
            error = "line " + std::to_string(number) + ": " + fault;
            return false;
        }
        if (has_event)
            script.events.push_back(e);
        at = end + 1;
    }
    out = std::move(script);
    return true;
}

bool host_pad_script_load(const char* path, HostPadScript& out, std::string& error)
{
    out = HostPadScript{};
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        error = std::string("cannot open the pad script ") + path;
        return false;
    }
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, got);
    const bool read_ok = !std::ferror(f);
    std::fclose(f);
    if (!read_ok) {
        error = std::string("cannot read the pad script ") + path;
        return false;
    }
    if (!host_pad_script_parse(text, out, error)) {
        error = std::string(path) + ": " + error;
        return false;
    }
    return true;
}

void host_pad_script_apply(HostPadScript& script, u32 frame)
{
    for (; script.next < script.events.size() && script.events[script.next].frame <= frame; script.next++) {
        const HostPadScriptEvent& e = script.events[script.next];
        sio_connect_pad(e.port);
        sio_set_pad_state_slot(e.port, e.buttons);
        if (e.has_sticks)
            sio_set_pad_sticks(e.port, e.sticks[0], e.sticks[1], e.sticks[2], e.sticks[3]);
    }
}
