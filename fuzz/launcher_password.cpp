// Fuzz target for the game-password record: the game's file and the typed text are both
// outside input. Input: a 2-byte little-endian record offset (up to 4 KiB), a 2-byte file size
// (up to 4 KiB), a 2-byte length of the file's content, the content, then the typed text.
// The file is read for display, the text committed and the file read again: a display is
// always empty or twelve digits 1-8 in three groups, and a committed password shows at once.
#include "launcher/core/launcher_model_saves.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "fuzz/support/fuzz_files.h"

namespace {

bool display_well_formed(const char* d)
{
    if (!*d)
        return true;
    if (std::strlen(d) != 14 || d[4] != '-' || d[9] != '-')
        return false;
    for (int i = 0; i < 14; i++)
        if (i != 4 && i != 9 && (d[i] < '1' || d[i] > '8'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static LauncherModel* model = new LauncherModel();
    static const std::string path = fuzz_folder("launcher_password") + "password.txt";
    if (size < 6)
        return 0;
    const int offset = (data[0] | data[1] << 8) & 0xFFF;
    const int file_size = (data[2] | data[3] << 8) & 0xFFF;
    size_t content = (size_t)(data[4] | data[5] << 8);
    data += 6;
    size -= 6;
    if (content > size)
        content = size;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, content, f);
    std::fclose(f);
    const std::string text((const char*)data + content, size - content);

    LauncherModel& m = *model;
    m.password_save_path = path.c_str();
    m.password_offset = offset;
    m.password_file_size = file_size;
    launcher_model_password_reload(&m);
    if (!display_well_formed(m.password_display))
        std::abort();
    launcher_model_password_commit(&m, text.c_str());
    if (!display_well_formed(m.password_display))
        std::abort();
    int digits = 0;
    bool only_digits_and_separators = true;
    for (char c : std::string(text.c_str())) {
        if (c >= '1' && c <= '8')
            digits++;
        else if (!std::strchr(" \t\r\n-", c))
            only_digits_and_separators = false;
    }
    if (only_digits_and_separators && digits == 12 && !m.password_display[0])
        std::abort(); // a valid password was not stored
    std::remove(path.c_str());
    return 0;
}
