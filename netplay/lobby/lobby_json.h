// The lobby client's reader of one string member of a JSON text (a hand-off query's).
#pragma once

#include <cstddef>

// The string value of key in the JSON text into out (cut to size - 1), the common escapes
// undone: 1 when found and not empty, else 0 with out empty.
int psx_lobby_json_str(const char* json, const char* key, char* out, size_t size);
