// Account sign-in to the lobby server: the first time in the browser (the server hands out a
// URL and a code, the library opens the URL and polls until the player is done, then keeps
// the player id and secret in the sign-in record), afterwards by a challenge nonce answered
// with an HMAC proof, which yields the session token the lobby client sends in its hello.
// The same proof guards changing the public handle and revoking the secret at sign-out.
//
// One process-wide record. Each job (1 browser sign-in, 2 session sign-in, 3 set handle,
// 4 sign out) runs on a detached worker thread of its own, at most one at a time; the worker
// writes its texts, then the state, and clears the job flag as its very last step. The
// launcher's thread polls state and texts and blocks at most 2 s (login_begin) or 4 s
// (set_handle). States: 0 signed out, 1 working, 2 signed in, 3 failed (error text set).
// The record lives where only the user may read it (a 0600 file in a 0700 folder); secrets,
// proofs and tokens never reach a log line.
#pragma once

#include <cstddef>

// The record path (up to 511 characters); null or empty: "netplay_secret" in the working folder.
void sknt_account_set_secret_path(const char* path);
// The user's record path: $XDG_CONFIG_HOME/corvane/netplay_secret ($HOME/.config when unset).
// 1 when it fits out, else 0 with out empty.
int sknt_account_user_record_path(char* out, size_t out_size);
// Parses the lobby URL (may be null) into host and port; the first call reads the record
// (moving an older one from the working folder or beside the executable once).
void sknt_account_init(const char* lobby_url);
// Starts the session sign-in once per process when the record holds an id and a secret.
void sknt_account_pump(void);
int sknt_account_available(void);   // 0 after the server answered 503 to a browser sign-in
int sknt_account_login_begin(void); // 0 started, -1 refused (the error says why)
int sknt_account_state(void);
const char* sknt_account_handle(void);
const char* sknt_account_username(void);
const char* sknt_account_error(void);
const char* sknt_account_session(void);
int sknt_account_sign_out(void);                  // 0 started, -1 refused
int sknt_account_set_handle(const char* name);    // 0 changed, -1 failed
// Opens an http:// or https:// URL in the desktop's browser: 1 done, 0 refused or failed.
int sknt_open_url(const char* url);

// For tests and tools: whether a job runs, whether a player id and secret are held, and the
// host and port the last init parsed.
int sknt_account_busy(void);
int sknt_account_holds_record(void);
const char* sknt_account_host(void);
int sknt_account_port(void);
