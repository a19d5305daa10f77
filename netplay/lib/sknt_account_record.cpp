// The record file through platform/'s private folder and mode-keeping atomic publication.
#include "netplay/lib/sknt_account_record.h"

#include "netplay/lib/sknt_account_wire.h"
#include "platform/plat_dir.h"
#include "platform/plat_file.h"

#include <cstdio>
#include <cstring>
#include <string>

// Keeps one sign-in on disk as a single text line. The reader returns raw bytes for
// sknt_account_parse_record to split, and the writer produces the "id secret" form that parser
// accepts.
int sknt_record_read(const char* path, char* line, size_t line_size)
{
    if (!line_size)
        return 0;
    line[0] = 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    // One byte of line is held back for the NUL, so a 168-byte buffer takes the full 167 bytes and
    // a 10-byte one takes 9.
    size_t want = line_size - 1 < SKNT_ACCOUNT_RECORD_READ ? line_size - 1 : SKNT_ACCOUNT_RECORD_READ;
    const size_t n = std::fread(line, 1, want, f);
    std::fclose(f);
    line[n] = 0;
    return 1;
}

int sknt_record_write(const char* path, const char* id, const char* secret)
{
    const std::string target = path;
    const size_t slash = target.find_last_of('/');
    // A bare file name, or one directly under "/", has no folder to make.
    if (slash != std::string::npos && slash > 0) {
        if (!plat_mkdir_user_only(target.substr(0, slash).c_str()))
            return 0;
    }
    std::string text = std::string(id) + " " + secret + "\n";
    const int ok = plat_file_write_atomic_mode(path, text.data(), text.size(), 0600);
    std::memset(&text[0], 0, text.size());
    return ok;
}

void sknt_record_delete(const char* path)
{
    std::remove(path);
}
