// The binding files' shared reading, splitting, cleaning and atomic publication.
#include "launcher/core/launcher_bind_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/plat_dir.h"
#include "platform/plat_file.h"

LbFileState lb_read_file(const char* path, std::string& out)
{
    out.clear();
    if (!path || !*path)
        return LB_FILE_MISSING;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return errno == ENOENT ? LB_FILE_MISSING : LB_FILE_UNREADABLE;
    char block[8192];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        out.append(block, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        out.clear();
        return LB_FILE_UNREADABLE;
    }
    return LB_FILE_READ;
}

std::vector<std::string> lb_split_lines(const std::string& text, bool drop_empty)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        size_t stop = end;
        if (!last && stop > start && text[stop - 1] == '\r')
            stop--;
        std::string line = text.substr(start, stop - start);
        if (!(drop_empty && line.empty()) && !(last && line.empty()))
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool lb_publish(const char* path, const std::string& text)
{
    if (!path || !*path)
        return false;
    std::string old;
    if (lb_read_file(path, old) == LB_FILE_UNREADABLE)
        return false;
    return plat_file_write_atomic(path, text.data(), text.size()) == 1;
}

std::string lb_clean_text(const char* text, size_t max_chars)
{
    std::string out;
    if (!text)
        return out;
    for (const unsigned char* p = (const unsigned char*)text; *p && out.size() < max_chars; p++)
        if (*p >= 0x20 && *p != 0x7F)
            out.push_back((char)*p);
    return out;
}

static bool lb_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string lb_trim(const std::string& text)
{
    size_t a = 0, b = text.size();
    while (a < b && lb_blank(text[a]))
        a++;
    while (b > a && lb_blank(text[b - 1]))
        b--;
    return text.substr(a, b - a);
}

std::string lb_lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c + 32);
    return text;
}

bool lb_same_ignoring_case(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && lb_lower(a) == lb_lower(b);
}
