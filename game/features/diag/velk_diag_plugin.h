// The co-op input diagnostics plugin "velk.diagnostics": it records every call of the game's
// pad-read routine (guest 0x80012328) into a session folder under
// "saves/diagnostics" beside the executable, or replays such a recording offline
// (VELK_DIAGNOSTIC_REPLAY, with VELK_DIAGNOSTIC_BASELINE the save state it began at) and
// checks the game input by input. It never stops the game: failures go to
// "diagnostics-location.txt", standard error ("velk.diagnostics: ") and the counters
// "velk.diagnostics.*". The co-op layer's side is game/features/velk_diagnostics.h.
#pragma once

#include <string>

// Registers the plugin's hooks (from a static initialiser; tests again after clearing the
// registry). 1 when every registration was taken.
extern "C" int velk_register_diagnostics(void);

// The folder holding the running executable (the writable-state folder when that one cannot
// be written); false with error "cannot locate executable" when it cannot be found.
bool velk_diagnostic_application_directory(std::string& directory, std::string& error);
// Tests: the application directory to use instead (empty: the real one again).
void velk_diagnostics_set_application_directory_for_tests(const std::string& directory);
