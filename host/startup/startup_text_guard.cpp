// The text image guard each boot arms: the bytes of the game's executable after its
// 2,048-byte header, registered at the load address so code dispatch can tell whether the
// text in RAM still equals the translated executable. They come from the configured local
// executable, else from the disc (the configured name, else the program SYSTEM.CNF boots).
// The game translation linked in runs only on the executable it was made from
// (runtime/core/bus/psx_text_guard.h); one line says whether it does.
#include "host/startup/startup_boot.h"

#include "runtime/core/bus/psx_text_guard.h"
#include "runtime/dispatch/psx_dispatch_tables.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/media/disc/disc_boot_exe.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

void say_translation(const PsxGameTables* t, const PsxTextGuardArm& a)
{
    if (!t || !t->source)
        return;
    if (a.translation == PSX_TEXT_GUARD_MATCHES)
        std::printf("corvane: game translation %s runs natively (%u functions and resume points)\n", t->source,
                    t->row_count);
    else
        std::printf("corvane: WARNING: game translation %s was made from another executable; this one runs "
                    "interpreted\n",
                    t->source);
}

bool arm_from(const std::vector<u8>& exe, u32 load_address, const PsxGameTables* translation, const char* where,
              const char* name)
{
    PsxTextGuardArm a;
    if (!psx_text_guard_arm(exe, load_address, translation, &a))
        return false;
    std::printf("corvane: text image guard armed (0x%08X..0x%08X, %s%s)\n", a.lo, a.hi, where, name);
    say_translation(translation, a);
    return true;
}

} // namespace

void startup_text_image_guard(const StartupState& st)
{
    // The translation the program was linked with, whatever an earlier boot decided.
    static const PsxGameTables* const s_linked = psx_game_tables_active();
    if (!st.game_config.empty() && !st.exe_path.empty()) {
        std::ifstream in(st.exe_path, std::ios::binary);
        const std::vector<u8> exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (arm_from(exe, st.load_address, s_linked, "local EXE", ""))
            return;
    }
    std::vector<u8> exe;
    std::string name;
    if (!st.boot_disc.empty() && disc_boot_executable(st.boot_disc, st.exe_path, &exe, &name) &&
        arm_from(exe, st.load_address, s_linked, "disc ", name.c_str()))
        return;
    std::puts("corvane: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) — native text dispatch "
              "will be conservative");
    // Nothing says what the translation would run on, so none runs.
    psx_game_tables_install(nullptr);
}
