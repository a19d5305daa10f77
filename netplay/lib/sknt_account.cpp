// The account record, its four jobs and the interface the launcher polls. Texts are written
// under one lock (a worker and the launcher's thread both touch them); the state and the
// flags are atomics, the job flag cleared by each worker as its last step.
#include "netplay/lib/sknt_account.h"

#include "netplay/lib/sknt_account_record.h"
#include "netplay/lib/sknt_account_wire.h"
#include "netplay/lib/sknt_os.h"
#include "platform/plat_env.h"
#include "platform/plat_exe_dir.h"
#include "platform/plat_spawn_detached.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The one record that the launcher's thread and the current worker share. A job writes its texts
// first and its state after them, so a poller that sees state 2 or 3 finds the matching texts in
// place. The object is static, so the arrays without an initialiser start out as empty strings.
// The error text is also used without state 3: a failed name change sets it and leaves the state
// alone.
struct SkntAccount {
    char host[192];
    int port = SKNT_ACCOUNT_DEFAULT_PORT;
    std::atomic<int> state{ 0 };
    std::atomic<int> unavailable{ 0 };
    std::atomic<int> cancel{ 0 };
    std::atomic<int> job_running{ 0 };
    char secret[96];
    char session[1024];
    char player_id[64];
    char handle[64];
    char username[64];
    char error[320];
    char requested_handle[64];
    char browser_code[128];
    std::atomic<int> job_kind{ 0 };
    // Limits reading the record file to the first init; later calls only parse the URL again.
    bool initialised = false;
    // Never cleared once set, so the pump starts at most one session sign-in in a process.
    std::atomic<bool> session_job_started{ false };
};

SkntAccount s_account;
std::mutex s_text_lock;
char s_record_path[512];

const char* k_default_record = "netplay_secret";

const char* record_path()
{
    return s_record_path[0] ? s_record_path : k_default_record;
}

// Cuts the text to size - 1 characters and zeroes the whole rest of the field, so no tail of a
// longer old value remains and the last byte is a terminator. Writing "xy" over "abcdef" in an
// 8-byte field copies 2 bytes and clears 6. A null text empties the field. The lock is not
// recursive: a caller must not already hold it.
void set_text(char* field, size_t size, const char* text)
{
    std::lock_guard<std::mutex> hold(s_text_lock);
    const size_t n = text ? std::min(std::strlen(text), size - 1) : 0;
    std::memcpy(field, text ? text : "", n);
    std::memset(field + n, 0, size - n);
}

template <size_t N>
void set_text(char (&field)[N], const char* text)
{
    set_text(field, N, text);
}

void wipe(char* field, size_t size)
{
    std::lock_guard<std::mutex> hold(s_text_lock);
    std::memset(field, 0, size);
}

template <size_t N>
void wipe(char (&field)[N])
{
    wipe(field, N);
}

// The text is stored before the state, so a poller that sees 3 can read the reason for it.
void fail(const char* text)
{
    set_text(s_account.error, text);
    s_account.state.store(3);
}

void sleep_ms(unsigned ms)
{
    sknt_os_sleep_micros(ms * 1000u);
}

// Waits ms in 10 ms steps; false when cancelled first.
bool pause_unless_cancelled(unsigned ms)
{
    // The flag is tested before each sleep and once more after the last, so a cancel is noticed
    // within about one step even in a 2000 ms pause.
    for (unsigned waited = 0; waited < ms; waited += 10) {
        if (s_account.cancel.load())
            return false;
        sleep_ms(10);
    }
    return !s_account.cancel.load();
}

// Drops the sign-in on this machine only; the server is not told. The session job uses it when the
// server refuses the record or when half of it is missing.
void forget_record()
{
    wipe(s_account.session);
    sknt_record_delete(record_path());
    wipe(s_account.secret);
    wipe(s_account.player_id);
}

// Both halves are needed: the challenge sends the player id and the proof is made from the secret.
// It takes no lock itself because sknt_account_holds_record calls it with the text lock held.
bool holds_record()
{
    return s_account.secret[0] && s_account.player_id[0];
}

// Returns the status from http_post, or -3 when the body could not be built and nothing was sent.
// Callers treat a negative value as a failed request. The body is cleared afterwards because it
// can carry a proof or a sign-in code.
int post(const char* path, const char* const* names, const char* const* values, int count, char* answer,
         size_t answer_size)
{
    char body[SKNT_ACCOUNT_REQUEST_MAX + 1];
    if (sknt_account_body(body, sizeof body, names, values, count) < 0)
        return -3;
    const int status = http_post(s_account.host, s_account.port, path, body, answer, answer_size);
    std::memset(body, 0, sizeof body);
    return status;
}

// The challenge step: its status, 200 only with a nonce, which goes to nonce with its proof.
int challenge(char nonce[128], char proof[65])
{
    const char* names[] = { "player_id" };
    const char* values[] = { s_account.player_id };
    char answer[SKNT_ACCOUNT_ANSWER_MAX + 1];
    int status = post("/auth/challenge", names, values, 1, answer, sizeof answer);
    // Status 0 is neither 200 nor one that disowned accepts, so the session job tries again and
    // keeps the record.
    if (status == 200 && !json_str(answer, "nonce", nonce, 128))
        status = 0; // a missing nonce is a failed step
    // The proof is written only on this path; a caller must see 200 before it uses nonce or proof.
    if (status == 200)
        sknt_account_proof(s_account.secret, nonce, proof);
    return status;
}

// These three answers mean that the server does not accept this id and secret, and they make the
// session job delete the record. Anything else, such as 500 or a negative status, counts as a
// passing failure and costs the player nothing.
bool disowned(int status)
{
    return status == 401 || status == 403 || status == 404;
}

void read_profile(const char* answer, bool with_session)
{
    char text[1024];
    if (with_session) {
        json_str(answer, "session", text, sizeof text);
        set_text(s_account.session, text);
        // The buffer held the session token and is used again for the names below.
        std::memset(text, 0, sizeof text);
    }
    json_str(answer, "handle", text, sizeof s_account.handle);
    set_text(s_account.handle, text);
    json_str(answer, "discord_username", text, sizeof s_account.username);
    set_text(s_account.username, text);
}

// Asks the server for a URL and a code, opens the URL, then polls with the code until the server
// gives a final answer, the polls run out or login_begin cancels. A cancelled job leaves state and
// error as they are, because the login_begin call that cancelled it sets both itself.
void job_browser()
{
    char answer[SKNT_ACCOUNT_ANSWER_MAX + 1];
    char url[1024];
    char code[128];
    const int start = post("/auth/discord/start", nullptr, nullptr, 0, answer, sizeof answer);
    // The server has no browser sign-in to offer. sknt_account_available reports 0 from here until
    // a later start succeeds and clears the flag below.
    if (start == 503) {
        s_account.unavailable.store(1);
        return fail("This lobby server does not offer Discord sign-in.");
    }
    if (start != 200 || !json_str(answer, "url", url, sizeof url) || !json_str(answer, "code", code, sizeof code))
        return fail("Could not reach the lobby server to start the sign-in.");
    set_text(s_account.browser_code, code);
    s_account.unavailable.store(0);
    if (!sknt_open_url(url))
        return fail("Could not launch a browser. Check your default browser setup, then press Retry.");
    const char* names[] = { "code" };
    const char* values[] = { code };
    // At most 150 polls with a 2 s pause after each 202, so about 300 s plus the time of the
    // requests.
    for (int poll = 0; poll < 150 && !s_account.cancel.load(); ++poll) {
        const int status = post("/auth/discord/poll", names, values, 1, answer, sizeof answer);
        if (status == 202) {
            // The result can be ignored: the loop condition tests the cancel flag next.
            pause_unless_cancelled(2000);
            continue;
        }
        if (status == 200) {
            read_profile(answer, true);
            char secret[96];
            char id[64];
            if (json_str(answer, "netplay_secret", secret, sizeof secret) && json_str(answer, "player_id", id, sizeof id)) {
                // Memory holds the id and secret only when the file does too. If the write fails,
                // the player is still signed in through the session token, but holds_record is
                // false, so a name change is refused and the next start needs the browser again.
                if (sknt_record_write(record_path(), id, secret)) {
                    set_text(s_account.secret, secret);
                    set_text(s_account.player_id, id);
                } else {
                    wipe(s_account.secret);
                    wipe(s_account.player_id);
                    std::fprintf(stderr, "sknt_account: could not write the sign-in record\n");
                }
            }
            std::memset(secret, 0, sizeof secret);
            std::memset(answer, 0, sizeof answer);
            // Set after all the texts, as the launcher reads them once it sees 2.
            s_account.state.store(2);
            return;
        }
        char shown[SKNT_ACCOUNT_ANSWER_MAX + 1];
        // The answer may carry secrets, so only the redacted copy is printed; the test for
        // "expired" below still reads the raw answer.
        sknt_account_redact(answer, shown, sizeof shown);
        std::fprintf(stderr, "sknt_account: poll ended with HTTP %d %s\n", status, shown);
        if (status == 403 && std::strstr(answer, "expired"))
            return fail("That sign-in expired before it finished. Press Retry to start a new one.");
        if (status < 0)
            return fail("Lost contact with the lobby server during sign-in. Press Retry.");
        return fail("Discord sign-in did not complete. Press Retry.");
    }
    if (!s_account.cancel.load())
        fail("Discord did not answer in time. Press Retry.");
}

// Makes up to three attempts, each with a fresh nonce, pausing 0, 250 and 750 ms before them. A
// refusal by the server ends the job at once in state 0 with the record gone; any other failure
// moves on to the next attempt.
void job_session()
{
    static const unsigned k_pause_ms[3] = { 0, 250, 750 };
    char answer[SKNT_ACCOUNT_ANSWER_MAX + 1];
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (k_pause_ms[attempt] && !pause_unless_cancelled(k_pause_ms[attempt]))
            return;
        // Without both halves no proof can be made, so what is left is cleared and the player
        // counts as signed out, not as failed.
        if (!holds_record()) {
            forget_record();
            s_account.state.store(0);
            return;
        }
        char nonce[128];
        char proof[65];
        int status = challenge(nonce, proof);
        if (disowned(status)) {
            forget_record();
            s_account.state.store(0);
            return;
        }
        if (status != 200)
            continue;
        const char* names[] = { "player_id", "nonce", "proof" };
        const char* values[] = { s_account.player_id, nonce, proof };
        status = post("/auth/session", names, values, 3, answer, sizeof answer);
        std::memset(proof, 0, sizeof proof);
        char token[2];
        if (status == 200 && json_str(answer, "session", token, sizeof token)) {
            read_profile(answer, true);
            std::memset(answer, 0, sizeof answer);
            s_account.state.store(2);
            return;
        }
        if (disowned(status)) {
            forget_record();
            s_account.state.store(0);
            return;
        }
    }
    std::memset(answer, 0, sizeof answer);
    // Only the session token goes. The id, the secret and the file stay, so the next run of the
    // program can try again; the pump does not repeat the job in this one.
    wipe(s_account.session);
    fail("Could not reach the sign-in server. Your sign-in is saved; this will retry next time.");
}

// Reports only through the error text, which sknt_account_set_handle emptied before the start and
// reads after the end. The state is left alone, so a rejected name does not sign the player out.
void job_set_handle()
{
    if (!holds_record())
        return set_text(s_account.error, "Sign in before changing your name.");
    char nonce[128];
    char proof[65];
    if (challenge(nonce, proof) != 200)
        return set_text(s_account.error, "Could not reach the lobby server.");
    char requested[64];
    {
        // The name is copied out so that the lock is not held during the request, which would
        // block every other writer of texts.
        std::lock_guard<std::mutex> hold(s_text_lock);
        std::memcpy(requested, s_account.requested_handle, sizeof requested);
    }
    const char* names[] = { "player_id", "nonce", "proof", "handle" };
    const char* values[] = { s_account.player_id, nonce, proof, requested };
    char answer[SKNT_ACCOUNT_ANSWER_MAX + 1];
    const int status = post("/auth/handle", names, values, 4, answer, sizeof answer);
    std::memset(proof, 0, sizeof proof);
    char handle[64];
    if (status == 200) {
        json_str(answer, "handle", handle, sizeof handle);
        set_text(s_account.handle, handle);
    } else {
        set_text(s_account.error, "That name can't be used. Please pick another one.");
    }
}

// Revoking comes first because its proof needs the secret that is wiped below. The outcome is
// ignored: with the server out of reach the player is still signed out here, and the state ends at
// 0.
void job_sign_out()
{
    if (holds_record()) {
        char nonce[128];
        char proof[65];
        if (challenge(nonce, proof) == 200) {
            const char* names[] = { "player_id", "nonce", "proof" };
            const char* values[] = { s_account.player_id, nonce, proof };
            char answer[SKNT_ACCOUNT_ANSWER_MAX + 1];
            post("/auth/secret/revoke", names, values, 3, answer, sizeof answer);
        }
        std::memset(proof, 0, sizeof proof);
    }
    sknt_record_delete(record_path());
    wipe(s_account.secret);
    wipe(s_account.player_id);
    wipe(s_account.session);
    wipe(s_account.handle);
    wipe(s_account.username);
    s_account.state.store(0);
}

// The jobs return early in many places, so the flag is cleared here, where each of those paths
// ends up.
void run_job(int kind)
{
    switch (kind) {
    case 1: job_browser(); break;
    case 2: job_session(); break;
    case 3: job_set_handle(); break;
    case 4: job_sign_out(); break;
    default: break;
    }
    s_account.job_running.store(0); // last: a new job may start from here on
}

int start_job(int kind)
{
    int idle = 0;
    // Tests and claims the flag in one atomic step, so two callers cannot both start a worker.
    if (!s_account.job_running.compare_exchange_strong(idle, 1))
        return -1;
    s_account.job_kind.store(kind);
    try {
        std::thread(run_job, kind).detach();
    } catch (const std::system_error&) {
        // No worker exists to clear the flag, and leaving it at 1 would refuse every later job.
        s_account.job_running.store(0);
        return -1;
    }
    return 0;
}

// The one-time move: an older record from the working folder or beside the executable,
// published at the record path, then the old file deleted so no copy of the secret stays.
void move_older_record()
{
    const std::string beside = plat_executable_dir() + "/" + k_default_record;
    // The working folder is tried first. A file that cannot be read or parsed is passed over; the
    // first good one ends the search, even if moving it fails.
    for (const std::string& old : { std::string(k_default_record), beside }) {
        char line[SKNT_ACCOUNT_RECORD_READ + 1];
        if (!sknt_record_read(old.c_str(), line, sizeof line))
            continue;
        char id[64];
        char secret[96];
        const int parsed = sknt_account_parse_record(line, sizeof line, id, sizeof id, secret, sizeof secret);
        std::memset(line, 0, sizeof line);
        if (!parsed)
            continue;
        // The new file is written before the old one is deleted, so a failed write leaves the old
        // record in place for another try at the next start.
        if (sknt_record_write(record_path(), id, secret)) {
            set_text(s_account.player_id, id);
            set_text(s_account.secret, secret);
            sknt_record_delete(old.c_str());
        } else {
            std::fprintf(stderr, "sknt_account: could not move the sign-in record\n");
        }
        std::memset(secret, 0, sizeof secret);
        return;
    }
}

} // namespace

// Call it before the first sknt_account_init, which reads the record only once. A longer path is
// cut to 511 characters.
void sknt_account_set_secret_path(const char* path)
{
    std::snprintf(s_record_path, sizeof s_record_path, "%s", path ? path : "");
}

int sknt_account_user_record_path(char* out, size_t out_size)
{
    std::string base;
    const char* config = plat_env_get("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored and HOME is used instead.
    if (config && config[0] == '/')
        base = config;
    else if (const char* home = plat_env_get("HOME"); home && home[0])
        base = std::string(home) + "/.config";
    const std::string path = base + "/corvane/netplay_secret";
    // The terminator counts too: HOME=/home/u gives a path of 38 characters, so out_size must be
    // at least 39. With out_size 0 nothing is written to out.
    if (base.empty() || path.size() + 1 > out_size) {
        if (out_size)
            out[0] = 0;
        return 0;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

void sknt_account_init(const char* lobby_url)
{
    // Runs on every call, before the early return, so a later init can change host and port
    // without reading the record again.
    sknt_account_parse_url(lobby_url, s_account.host, sizeof s_account.host, &s_account.port);
    if (s_account.initialised)
        return;
    s_account.initialised = true;
    s_account.state.store(0);
    wipe(s_account.secret);
    wipe(s_account.player_id);
    char line[SKNT_ACCOUNT_RECORD_READ + 1];
    if (sknt_record_read(record_path(), line, sizeof line)) {
        char id[64];
        char secret[96];
        sknt_account_parse_record(line, sizeof line, id, sizeof id, secret, sizeof secret);
        set_text(s_account.player_id, id);
        set_text(s_account.secret, secret);
        std::memset(secret, 0, sizeof secret);
        std::memset(line, 0, sizeof line);
    } else if (s_record_path[0]) {
        move_older_record();
    }
}

// Can be called again and again. The once-only flag is set after all the tests pass, so a call
// that comes before there is a record, or during another job, does not use up the one attempt.
void sknt_account_pump(void)
{
    if (s_account.session_job_started.load() || !holds_record() || s_account.job_running.load())
        return;
    s_account.session_job_started.store(true);
    // Set before the worker starts; set afterwards, it could overwrite the 2 or 3 of a worker that
    // had already finished.
    s_account.state.store(1);
    if (start_job(2) != 0)
        s_account.state.store(0);
}

int sknt_account_available(void)
{
    return s_account.unavailable.load() ? 0 : 1;
}

int sknt_account_login_begin(void)
{
    // Asks the running job to stop and waits up to 40 * 50 ms = 2 s. Only the browser and session
    // jobs look at the cancel flag; a name change or a sign-out is simply waited for.
    if (s_account.job_running.load()) {
        s_account.cancel.store(1);
        for (int check = 0; check < 40 && s_account.job_running.load(); ++check)
            sleep_ms(50);
        if (s_account.job_running.load()) {
            set_text(s_account.error, "Still finishing the last sign-in attempt. Try again in a moment.");
            return -1;
        }
    }
    // Cleared only once the old worker is done, or that worker could miss the cancel; left set, it
    // would end the new job before its first poll.
    s_account.cancel.store(0);
    set_text(s_account.error, "");
    s_account.state.store(1);
    if (start_job(1) != 0) {
        fail("Could not start the sign-in. Press Retry.");
        return -1;
    }
    return 0;
}

int sknt_account_state(void)
{
    return s_account.state.load();
}

// This and the next three return pointers into the shared record, without a copy or the lock. The
// pointers stay valid, but a job can change the text behind them.
const char* sknt_account_handle(void) { return s_account.handle; }
const char* sknt_account_username(void) { return s_account.username; }
const char* sknt_account_error(void) { return s_account.error; }
const char* sknt_account_session(void) { return s_account.session; }

// Does not wait: the state turns 0 when the worker ends. It is refused while another job runs.
int sknt_account_sign_out(void)
{
    return start_job(4);
}

int sknt_account_set_handle(const char* name)
{
    if (!name || !name[0] || s_account.job_running.load())
        return -1;
    // Must be in place before the job starts, as the worker reads it from the record. A name over
    // 63 characters is cut.
    set_text(s_account.requested_handle, name);
    // An empty error after the job means success, so an older message must not remain.
    set_text(s_account.error, "");
    if (start_job(3) != 0)
        return -1;
    // Waits up to 400 * 10 ms = 4 s. After a timeout the job goes on, and it may still change the
    // name later.
    for (int step = 0; step < 400 && s_account.job_running.load(); ++step)
        sleep_ms(10);
    // A job still running has not changed the name: that is no success.
    if (s_account.job_running.load())
        return -1;
    std::lock_guard<std::mutex> hold(s_text_lock);
    return s_account.error[0] ? -1 : 0;
}

int sknt_open_url(const char* url)
{
    if (!url || (std::strncmp(url, "http://", 7) != 0 && std::strncmp(url, "https://", 8) != 0)) {
        std::fprintf(stderr, "sknt_account: refusing to open a non-http(s) URL\n");
        return 0;
    }
    const char* argv[] = { "xdg-open", url, nullptr };
    if (plat_spawn_detached(argv))
        return 1;
    std::fprintf(stderr, "sknt_account: could not launch a browser; visit:\n  %s\n", url);
    return 0;
}

int sknt_account_busy(void)
{
    return s_account.job_running.load();
}

int sknt_account_holds_record(void)
{
    std::lock_guard<std::mutex> hold(s_text_lock);
    return holds_record() ? 1 : 0;
}

const char* sknt_account_host(void)
{
    return s_account.host;
}

int sknt_account_port(void)
{
    return s_account.port;
}
