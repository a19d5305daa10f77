// The one-key INI writer: sets one key of one section of a file the launcher shares with the
// runtime (the hotkey map, the console's settings), leaving every other line, comment and
// section as it was. The file is read whole and published whole, atomically; a file that
// exists but cannot be read is left alone, so it is never replaced by one section.
#include "launcher/core/launcher_binds.h"

#include <string>
#include <vector>

#include "launcher/core/launcher_bind_files.h"

namespace {

size_t skip_blanks(const std::string& s, size_t i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        i++;
    return i;
}

bool is_blank_line(const std::string& s) { return skip_blanks(s, 0) == s.size(); }

bool is_header(const std::string& s)
{
    const size_t i = skip_blanks(s, 0);
    return i < s.size() && s[i] == '[';
}

// The section name of a header line: after "[" up to "]" or the end.
std::string header_name(const std::string& s)
{
    const size_t open = skip_blanks(s, 0) + 1;
    const size_t close = s.find(']', open);
    return s.substr(open, (close == std::string::npos ? s.size() : close) - open);
}

// s from i begins with key (any case), then optional blanks and "=".
bool key_then_equals(const std::string& s, size_t i, const std::string& key)
{
    if (s.size() - i < key.size() || !lb_same_ignoring_case(s.substr(i, key.size()), key))
        return false;
    i = skip_blanks(s, i + key.size());
    return i < s.size() && s[i] == '=';
}

} // namespace

int launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value)
{
    if (!path || !*path || !section || !key)
        return 0;
    std::string text;
    if (lb_read_file(path, text) == LB_FILE_UNREADABLE)
        return 0;
    std::vector<std::string> lines = lb_split_lines(text, false);

    const std::string sect = lb_clean_text(section, 95);
    const std::string k = lb_clean_text(key);
    std::string entry = k + " = " + lb_clean_text(value);
    if (entry.size() > 767)
        entry.resize(767);

    size_t header = lines.size();
    for (size_t i = 0; i < lines.size(); i++)
        if (is_header(lines[i]) && lb_same_ignoring_case(header_name(lines[i]), sect)) {
            header = i;
            break;
        }
    if (header < lines.size()) {
        size_t end = header + 1;
        while (end < lines.size() && !is_header(lines[end]))
            end++;
        size_t hit = end;
        for (size_t i = header + 1; i < end && hit == end; i++) {
            const size_t b = skip_blanks(lines[i], 0);
            if ((b >= lines[i].size() || lines[i][b] != '#') && key_then_equals(lines[i], b, k))
                hit = i;
        }
        for (size_t i = header + 1; i < end && hit == end; i++) {
            const size_t b = skip_blanks(lines[i], 0);
            if (b < lines[i].size() && lines[i][b] == '#' && key_then_equals(lines[i], skip_blanks(lines[i], b + 1), k))
                hit = i;
        }
        if (hit < end) {
            lines[hit] = entry;
        } else {
            size_t after = header + 1;
            for (size_t i = header + 1; i < end; i++)
                if (!is_blank_line(lines[i]))
                    after = i + 1;
            lines.insert(lines.begin() + (std::ptrdiff_t)after, entry);
        }
    } else {
        if (!lines.empty() && !lines.back().empty())
            lines.emplace_back();
        lines.push_back("[" + sect + "]");
        lines.push_back(entry);
    }

    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return lb_publish(path, out) ? 1 : 0;
}
