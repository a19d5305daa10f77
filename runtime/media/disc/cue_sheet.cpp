// Cue sheet parser and the name resolution shared by every disc-file look-up.
// Keywords are matched case-insensitively after optional leading white space; a FILE
// line is one whose first word is FILE (a TITLE or REM that merely contains the letters
// is not). Times m:s:f become m x 4,500 + s x 75 + f sectors, unchecked.
#include "runtime/media/disc/cue_sheet.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "host/host_paths.h"

namespace fs = std::filesystem;

namespace CorvaneV4 {

namespace {

    // Reads a cue sheet line by line into a list of files and a list of tracks, each track
    // pointing at its file by index. Keywords are matched on an upper-case copy while file names
    // are cut from the original line; this works because upper_ascii changes bytes in place and
    // keeps every position the same. A track is stored at its INDEX 01, with the pregap and INDEX
    // 00 gathered since its TRACK line. File names are looked up on disk during parsing, so the
    // exists flags describe that moment.
    std::string upper_ascii(std::string s)
    {
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        return s;
    }

    bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

    // The sum is made in 64 bits and then wrapped to 32, so large numbers cannot overflow an int
    // on the way. 2:03:10 gives 9,000 + 225 + 10 = 9,235.
    int32_t msf_sectors(int m, int s, int f) { return int32_t(uint32_t(int64_t(m) * 4500 + int64_t(s) * 75 + f)); }

    bool exists_not_dir(const fs::path& p)
    {
        std::error_code ec;
        fs::file_status st = fs::status(p, ec);
        return !ec && fs::exists(st) && !fs::is_directory(st);
    }

    // Position just after a leading FILE keyword, or npos.
    size_t file_keyword_end(const std::string& upper)
    {
        size_t i = 0;
        while (i < upper.size() && is_space(upper[i]))
            ++i;
        if (upper.compare(i, 4, "FILE") != 0)
            return std::string::npos;
        size_t j = i + 4;
        // Refuses longer words such as FILENAME, but accepts a quote straight after the keyword.
        if (j < upper.size() && !is_space(upper[j]) && upper[j] != '"')
            return std::string::npos;
        return j;
    }

    // First run of non-space characters at or after pos; empty when none.
    std::string word_at(const std::string& s, size_t pos, size_t* end)
    {
        while (pos < s.size() && is_space(s[pos]))
            ++pos;
        size_t b = pos;
        while (pos < s.size() && !is_space(s[pos]))
            ++pos;
        if (end)
            *end = pos;
        return s.substr(b, pos - b);
    }

} // namespace

bool CueSheet::usable() const
{
    if (!opened || files.empty())
        return false;
    for (const CueFileRef& f : files)
        if (!f.is_binary || !f.exists)
            return false;
    return true;
}

bool CueSheet::has_non_binary_file() const
{
    for (const CueFileRef& f : files)
        if (!f.is_binary)
            return true;
    return false;
}

size_t CueSheet::data_file_index() const
{
    for (const CueTrackRef& t : tracks)
        if (!t.audio && t.file_index < files.size())
            return t.file_index;
    // This fallback is a valid index only when files is not empty.
    return 0;
}

// Tries the name as written, then compares it without regard to ASCII case with each entry of its
// folder, so GAME.BIN finds game.bin on a case-sensitive file system. Just the last path component
// gets this treatment. When nothing matches, the candidate is returned all the same, so the caller
// has to test for existence.
fs::path resolve_cue_relative_file(const fs::path& folder, const std::string& name)
{
    std::string n = name;
    for (char& c : n)
        if (c == '\\')
            c = '/';
    fs::path candidate = host_path_is_absolute(fs::path(n)) ? fs::path(n) : folder / n;
    std::error_code ec;
    if (fs::exists(candidate, ec) && !ec)
        return candidate;
    ec.clear();
    const fs::path parent = candidate.parent_path();
    if (!parent.empty() && fs::is_directory(parent, ec) && !ec) {
        const std::string want = upper_ascii(candidate.filename().string());
        fs::directory_iterator it(parent, ec), end;
        for (; !ec && it != end; it.increment(ec))
            if (upper_ascii(it->path().filename().string()) == want)
                return it->path();
    }
    return candidate;
}

// ext must include the dot, as in ".cue", because extension() returns it.
bool path_has_extension_ci(const fs::path& path, const char* ext)
{
    const std::string e = path.extension().string();
    const size_t n = std::strlen(ext);
    if (e.size() != n)
        return false;
    // tolower needs a value in the unsigned char range, and a plain char can be negative for
    // non-ASCII bytes.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(e[i])) != std::tolower(static_cast<unsigned char>(ext[i])))
            return false;
    return true;
}

CueSheet parse_cue_sheet(const fs::path& sheet)
{
    CueSheet out;
    std::ifstream in(sheet, std::ios::binary);
    if (!in)
        return out;
    out.opened = true;
    const fs::path folder = sheet.parent_path();

    // current is the track number between TRACK and INDEX 01, and -1 outside that span.
    // last_stored is the number of the track just added, which a POSTGAP may still change.
    int32_t current = -1, last_stored = -1, pregap = 0;
    uint32_t index0 = 0;
    bool has_index0 = false, audio = false;

    std::string line;
    while (std::getline(in, line)) {
        // Binary mode can leave the CR of a CRLF line ending in place.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string u = upper_ascii(line);
        int a = 0, b = 0, c = 0, d = 0;
        char type[32] = {};

        const size_t j = file_keyword_end(u);
        if (j != std::string::npos) {
            std::string name, type_word;
            bool have_name = false;
            const size_t q = line.find('"', j);
            if (q != std::string::npos) {
                const size_t q2 = line.find('"', q + 1);
                if (q2 != std::string::npos && q2 > q + 1) {
                    name = line.substr(q + 1, q2 - q - 1);
                    have_name = true;
                    type_word = word_at(line, q2 + 1, nullptr);
                }
            } else {
                size_t end = 0;
                name = word_at(line, j, &end);
                if (!name.empty()) {
                    have_name = true;
                    type_word = word_at(line, end, nullptr);
                }
            }
            if (have_name) {
                CueFileRef f;
                f.name = name;
                f.resolved_path = resolve_cue_relative_file(folder, name);
                f.is_binary = upper_ascii(type_word) == "BINARY";
                f.exists = exists_not_dir(f.resolved_path);
                out.files.push_back(std::move(f));
            }
            // A new FILE line ends the current track, so INDEX lines are ignored until the next
            // TRACK.
            current = -1;
            last_stored = -1;
            pregap = 0;
            index0 = 0;
            has_index0 = false;
        } else if (std::sscanf(u.c_str(), " TRACK %d %31s", &a, type) == 2) {
            // The leading space in the format matches any amount of white space, even none, and
            // %31s leaves room for the terminator in type.
            current = a;
            audio = std::strstr(type, "AUDIO") != nullptr;
            pregap = 0;
            index0 = 0;
            has_index0 = false;
            last_stored = -1;
        } else if (std::sscanf(u.c_str(), " PREGAP %d:%d:%d", &a, &b, &c) == 3) {
            if (current > 0)
                pregap = msf_sectors(a, b, c);
        } else if (std::sscanf(u.c_str(), " POSTGAP %d:%d:%d", &a, &b, &c) == 3) {
            // POSTGAP follows INDEX 01, when the track is already in the list, so the value goes
            // into the last entry.
            if (last_stored >= 0 && !out.tracks.empty() && out.tracks.back().number == last_stored)
                out.tracks.back().postgap = msf_sectors(a, b, c);
        } else if (std::sscanf(u.c_str(), " INDEX %d %d:%d:%d", &a, &b, &c, &d) == 4 && current > 0
            && !out.files.empty()) {
            if (a == 0) {
                has_index0 = true;
                index0 = uint32_t(msf_sectors(b, c, d));
            } else if (a == 1) {
                // INDEX 01 completes the track, and setting current to -1 makes its later lines,
                // such as INDEX 02, fail the current > 0 test. With INDEX 00 at 0:10:00 and INDEX
                // 01 at 0:12:00, index0 is 750 and index1 is 900.
                CueTrackRef t;
                t.number = current;
                t.audio = audio;
                t.file_index = out.files.size() - 1;
                t.index1 = uint32_t(msf_sectors(b, c, d));
                t.index0 = index0;
                t.has_index0 = has_index0;
                t.pregap = pregap;
                out.tracks.push_back(t);
                last_stored = current;
                current = -1;
            }
        }
    }
    return out;
}

} // namespace CorvaneV4
