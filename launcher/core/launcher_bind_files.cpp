// The binding files' shared reading, splitting, cleaning and atomic publication.
#include "launcher/core/launcher_bind_files.h"

#include <cstring>

#include "platform/plat_dir.h"
#include "platform/plat_file.h"
#include "platform/plat_file_handle.h"

// Reads binding files as raw bytes, cuts them into lines for the readers, and puts new content in
// place by an atomic write. lb_content_lines and lb_content_pieces both trim and drop comments but
// treat overlong lines differently. lb_publish goes through lb_read_file first, so an existing
// file that cannot be read is not replaced. No function keeps state; the caller holds the text
// between reading and publishing.
LbFileState lb_read_file(const char* path, std::string& out)
{
    out.clear();
    if (!path || !*path)
        return LB_FILE_MISSING;
    // The user's own file: a FIFO there would block for ever, and a link is not followed, so
    // the later publication never replaces a file somewhere else that this one only named.
    switch (plat_read_regular_file(path, 0, out)) {
    case PLAT_READ_OK:
        return LB_FILE_READ;
    case PLAT_READ_MISSING:
        return LB_FILE_MISSING;
    default:
        return LB_FILE_UNREADABLE;
    }
}

std::vector<std::string> lb_split_lines(const std::string& text, bool drop_empty)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Text that ends in a line feed gives no extra empty line. With drop_empty false, "a\r\r\n\nb"
    // gives "a", "" and "b".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        size_t stop = end;
        while (stop > start && text[stop - 1] == '\r')
            stop--;
        std::string line = text.substr(start, stop - start);
        if (!(drop_empty && line.empty()) && !(last && line.empty()))
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> lb_content_lines(const std::string& text, size_t max_line)
{
    std::vector<std::string> lines;
    for (const std::string& raw : lb_split_lines(text, true)) {
        // The length is measured before trimming, so blanks around the content count towards
        // max_line.
        if (raw.size() > max_line)
            continue;
        std::string line = lb_trim(raw);
        if (!line.empty() && line[0] != '#' && line[0] != ';')
            lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> lb_content_pieces(const std::string& text, size_t max_piece)
{
    std::vector<std::string> lines;
    size_t at = 0;
    // A max_piece of 0 would never move at forward, so it gives no lines.
    while (at < text.size() && max_piece > 0) {
        size_t end = at;
        while (end < text.size() && end - at < max_piece && text[end] != '\n')
            end++;
        // With max_piece 4, "abcd\n" is read as "abcd" and then a lone line feed, which trims to
        // nothing and is dropped.
        if (end < text.size() && text[end] == '\n' && end - at < max_piece)
            end++; // the line feed is the piece's last byte
        std::string line = lb_trim(text.substr(at, end - at));
        at = end;
        if (!line.empty() && line[0] != '#' && line[0] != ';')
            lines.push_back(std::move(line));
    }
    return lines;
}

std::string lb_header_text(const std::string& line)
{
    // The line must not be empty, since substr(1) throws on an empty string. The first character
    // is dropped without a check; "[KeyMap]" has its "]" at 7 and gives 6 characters.
    const size_t close = line.find(']', 1);
    return line.substr(1, (close == std::string::npos ? line.size() : close) - 1);
}

bool lb_publish(const char* path, const std::string& text)
{
    if (!path || !*path)
        return false;
    std::string old;
    // A missing file passes, so a first publication can create it; the old content itself is not
    // used.
    if (lb_read_file(path, old) == LB_FILE_UNREADABLE)
        return false;
    return plat_file_write_atomic(path, text.data(), text.size()) == 1;
}

// The length of the well-formed UTF-8 sequence at p (1 to 4), or 0.
static size_t utf8_sequence(const unsigned char* p)
{
    if (*p < 0x80)
        return 1;
    // Leads 0xC0 and 0xC1 could only start overlong forms and give 0. The terminating null is no
    // continuation byte, so the loop stops there and does not read past the string.
    const size_t n = *p >= 0xC2 && *p <= 0xDF ? 2 : *p >= 0xE0 && *p <= 0xEF ? 3 : *p >= 0xF0 && *p <= 0xF4 ? 4 : 0;
    for (size_t i = 1; i < n; i++)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    if ((n == 3 && *p == 0xE0 && p[1] < 0xA0) || (n == 3 && *p == 0xED && p[1] >= 0xA0) ||
        (n == 4 && *p == 0xF0 && p[1] < 0x90) || (n == 4 && *p == 0xF4 && p[1] >= 0x90))
        return 0; // overlong, a surrogate, or past U+10FFFF
    return n;
}

std::string lb_clean_text(const char* text, size_t max_chars)
{
    std::string out;
    if (!text)
        return out;
    for (const unsigned char* p = (const unsigned char*)text; *p;) {
        const size_t n = utf8_sequence(p);
        // Only the one bad byte is skipped, so well-formed text after it is kept.
        if (n == 0) {
            p++;
            continue;
        }
        if (n == 1 && (*p < 0x20 || *p == 0x7F)) {
            p++;
            continue;
        }
        // Stopping here, not skipping, keeps the result a prefix of the cleaned text: with a limit
        // of 4, "abc" and a two-byte character give "abc".
        if (out.size() + n > max_chars)
            break;
        out.append((const char*)p, n);
        p += n;
    }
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

// Changes ASCII letters only, whatever the locale; the bytes of multi-byte characters stay as they
// are.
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
