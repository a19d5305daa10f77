// Fuzz target for the save-state store's readers of files on disk: the input is written as
// a slot's thumbnail, as its snapshot file, and (its first line, made a file name) as a file
// of the older flat layout that the one-time move sorts into a BIOS-token folder. Reading
// a malformed thumbnail must fail, never read past it; the slot check must give an answer;
// the move must never lose the file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "runtime/snapshot/savestate.h"
#include "fuzz/support/fuzz_files.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch_dir()
{
    static const fs::path dir = fuzz_folder("savestate");
    return dir;
}

void write(const fs::path& p, const uint8_t* data, size_t size)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path root = scratch_dir() / "root";
    fs::remove_all(root);
    fs::create_directories(root);

    // The flat layout: a name from the input's first line, the input as its content.
    std::string name;
    for (size_t i = 0; i < size && i < 64 && data[i] != '\n'; i++)
        if (data[i] != '/' && data[i] != 0)
            name.push_back(char(data[i]));
    const bool named = !name.empty() && name != "." && name != ".." && name != ".pst_bios_isolated"
                       && name != "openbios" && name != "scph1001"; // the folders the move makes
    if (named)
        write(root / name, data, size);
    savestate_configure(root.c_str(), 0x1B105EEDu, 0x80010000u, "openbios", 0x1B105EEDu);
    if (named && !fs::exists(root / name) && !fs::exists(root / "openbios" / name)
        && !fs::exists(root / "scph1001" / name))
        std::abort(); // a moved file must be somewhere

    // The thumbnail and the snapshot of slot 0 (in the active folder).
    char path[SAVESTATE_PATH_CAP];
    if (!savestate_slot_path(0, path, sizeof path))
        std::abort();
    const fs::path pst(path);
    fs::path thumb = pst;
    thumb.replace_extension(".thumb");
    write(thumb, data, size);
    write(pst, data, size);
    static u32 pixels[SAVESTATE_THUMB_W * SAVESTATE_THUMB_H];
    const int got = savestate_read_thumb(0, pixels, SAVESTATE_THUMB_W, SAVESTATE_THUMB_H);
    if (got && size != 12 + sizeof pixels)
        std::abort();
    char why[256];
    savestate_slot_compatible(0, why, sizeof why);
    u8* slot = nullptr;
    size_t len = 0;
    if (savestate_read_slot(0, &slot, &len) != (size > 0) || len != size)
        std::abort();
    std::free(slot);
    return 0;
}
