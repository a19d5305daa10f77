// The lobby client's JSON member reader is the netplay library's (sknt_account_wire.h).
#include "netplay/lobby/lobby_json.h"

#include "netplay/lib/sknt_account_wire.h"

int psx_lobby_json_str(const char* json, const char* key, char* out, size_t size)
{
    return json_str(json, key, out, size);
}
