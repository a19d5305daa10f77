// The account sign-in as the launcher sees it: the netplay library's sign-in state, read on the
// launcher's thread while its requests run on the sign-in's own worker. Each state change is
// logged once, with the failure's text when the sign-in failed.
#include "netplay/lib/sknt_account.h"
#include "netplay/lobby/launcher_netplay.h"

#include <cstdio>

int32_t ae_np_account_available(void*) { return sknt_account_available(); }

int32_t ae_np_account_login_begin(void*)
{
    const int32_t accepted = sknt_account_login_begin() == 0 ? 1 : 0;
    std::fprintf(stderr, "netplay.account: sign-in request accepted=%d\n", accepted);
    std::fflush(stderr);
    return accepted;
}

int32_t ae_np_account_state(void*)
{
    static int32_t previous = 0;
    const int32_t state = sknt_account_state();
    if (state != previous) {
        std::fprintf(stderr, "netplay.account: state=%d\n", state);
        if (state == 3) {
            const char* why = sknt_account_error();
            std::fprintf(stderr, "netplay.account: failure=%s\n", why ? why : "");
        }
        std::fflush(stderr);
        previous = state;
    }
    return state;
}

const char* ae_np_account_handle(void*) { return sknt_account_handle(); }
const char* ae_np_account_username(void*) { return sknt_account_username(); }
const char* ae_np_account_error(void*) { return sknt_account_error(); }
void ae_np_account_sign_out(void*) { sknt_account_sign_out(); }
int32_t ae_np_account_set_handle(void*, const char* handle) { return sknt_account_set_handle(handle); }
