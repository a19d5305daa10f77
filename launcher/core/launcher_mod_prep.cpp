// The mod plan's preparation and commit job, and the Mods page's folder links. See
// launcher_mod_prep.h.
#include "launcher/core/launcher_mod_prep.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <new>

#include "launcher/core/launcher_model_util.h"
#include "launcher/core/launcher_worker.h"

namespace {

constexpr const char* k_failed = "The mod operation failed.";
constexpr const char* k_prepare_raised = "The mod preparation callback raised an exception.";
constexpr const char* k_commit_raised = "The mod operation raised an exception.";

// Null or empty text falls back to the generic failure, so a caller can pass whatever it was
// given. Longer text is cut to fit the buffer with its terminator.
void put(char (&dst)[1024], const char* text) { lm_copy_text(dst, lm_empty(text) ? k_failed : text, 1023); }

// The provider's error text, or the generic failure.
void put_provider_error(char (&dst)[1024], const char* (*error_fn)(void*), void* user)
{
    put(dst, error_fn ? error_fn(user) : nullptr);
}

// Runs the provider's plan_token; false with the failure in out when it throws.
bool take_token(const SkiffLauncherCModProvider* p, uint64_t& token, char (&error)[1024])
{
    // Host callbacks may throw; the exception stops here and becomes error text. token is assigned
    // only on success.
    try {
        token = p->plan_token(p->user);
        return true;
    } catch (const std::exception& e) {
        put(error, e.what());
    } catch (...) {
        put(error, k_prepare_raised);
    }
    return false;
}

} // namespace

// ---- The commit worker ----

void LauncherModCommitJob::start()
{
    if (!start_requested)
        return;
    start_requested = false;
    // Assigning to a std::thread that is still joinable ends the process, so the previous commit's
    // worker is joined first.
    if (worker.joinable())
        worker.join();
    try {
        worker = lm_start_worker([this] { run(); });
    } catch (const std::exception& e) {
        // A thread that cannot be started is reported as a finished job. queue already cleared
        // succeeded, so it reads as a failed commit instead of one that never ends.
        put(commit_error, e.what());
        finished.store(true, std::memory_order_release);
    } catch (...) {
        put(commit_error, nullptr);
        finished.store(true, std::memory_order_release);
    }
}

// Runs on the worker thread, where an escaping exception would end the process; both handlers turn
// it into a failed commit. A missing commit_fn also counts as failure.
void LauncherModCommitJob::run()
{
    try {
        succeeded = commit_fn && commit_fn(user, image_path.c_str()) != 0;
        if (!succeeded)
            put_provider_error(commit_error, error_fn, user);
    } catch (const std::exception& e) {
        succeeded = false;
        put(commit_error, e.what());
    } catch (...) {
        succeeded = false;
        put(commit_error, k_commit_raised);
    }
    finished.store(true, std::memory_order_release);
}

LauncherModCommitJob::~LauncherModCommitJob()
{
    // Destroying a joinable std::thread ends the process, so destruction waits for a running
    // commit to return.
    if (worker.joinable())
        worker.join();
}

// ---- The preparation ----

int LauncherModPreparation::prepare_if_changed(const SkiffLauncherCModProvider* p, bool in_game, const char* path)
{
    if (!p || in_game || active || !p->background_prepare || !p->commit || !p->prepare || !p->plan_token ||
        lm_empty(path))
        return 0;
    const bool same = has_prepared && provider == p && prepared_path == path;
    // After an exception the same provider and path are not tried again on each idle frame, even
    // if the token changes. Another path or provider, or launch, lifts this.
    if (prepare_failed && same)
        return 0;
    uint64_t token = 0;
    if (!take_token(p, token, prepare_error)) {
        // Recording the path and provider makes the next idle call see the same request and stop
        // at the prepare_failed check.
        prepared_path = path;
        provider = p;
        prepared_token = 0;
        has_prepared = true;
        prepare_failed = true;
        return 3;
    }
    // The token stands for the selections: if 7 was prepared for this path, another 7 does
    // nothing, while 8 asks the provider again.
    if (same && token == prepared_token)
        return 0;
    // Stored before the request, so an attempt the provider refuses is not repeated until the
    // token, path or provider changes.
    prepared_path = path;
    provider = p;
    prepared_token = token;
    has_prepared = true;
    prepare_failed = false;
    return request(p, path, false);
}

int LauncherModPreparation::launch(const SkiffLauncherCModProvider* p, bool in_game, const char* path)
{
    if (active)
        return 2;
    prepare_failed = false;
    prepare_error[0] = 0;
    if (!p || !p->commit)
        return 1;
    const char* image = path ? path : "";
    // Here the commit runs on the calling thread and blocks it until the provider returns; no job
    // is queued.
    if (in_game || !p->background_prepare) {
        try {
            if (p->commit(p->user, image))
                return 1;
            put_provider_error(prepare_error, p->error, p->user);
        } catch (const std::exception& e) {
            put(prepare_error, e.what());
        } catch (...) {
            put(prepare_error, k_commit_raised);
        }
        return 3;
    }
    // Recording the token here too keeps the next idle check from preparing the same plan again.
    // Without these two callbacks nothing can tell whether a commit is needed, so one is always
    // queued.
    if (p->prepare && p->plan_token) {
        uint64_t token = 0;
        if (!take_token(p, token, prepare_error)) {
            prepare_failed = true;
            return 3;
        }
        prepared_path = image;
        provider = p;
        prepared_token = token;
        has_prepared = true;
        prepare_failed = false;
        return request(p, image, true);
    }
    return queue(p, image, true);
}

int LauncherModPreparation::request(const SkiffLauncherCModProvider* p, const char* path, bool launch_after)
{
    prepare_error[0] = 0;
    if (!p || !p->prepare)
        return 3;
    const char* image = path ? path : "";
    try {
        // The provider answers 0 when a commit is needed and 1 when the image is ready; other
        // values are failures explained by its error callback.
        const int32_t answer = p->prepare(p->user, image);
        if (answer == 0)
            return queue(p, image, launch_after);
        if (answer == 1)
            return 1;
        put_provider_error(prepare_error, p->error, p->user);
        return 3;
    } catch (const std::exception& e) {
        put(prepare_error, e.what());
    } catch (...) {
        put(prepare_error, k_prepare_raised);
    }
    // Only an exception gets here; a refusal by answer has returned above without setting
    // prepare_failed.
    prepare_failed = true;
    return 3;
}

int LauncherModPreparation::queue(const SkiffLauncherCModProvider* p, const char* path, bool launch_after)
{
    launch_after_commit = launch_after;
    if (!p || !p->commit || active)
        return 3;
    // The copy can run out of memory, so it comes before active is set: a failure leaves no
    // half-queued job.
    try {
        image_path = path ? path : "";
    } catch (const std::exception& e) {
        put(commit_error, e.what());
        return 3;
    }
    commit_fn = p->commit;
    error_fn = p->error;
    user = p->user;
    commit_error[0] = 0;
    succeeded = false;
    // Relaxed is enough because no worker is running yet, and starting the thread later makes
    // these writes visible to it.
    finished.store(false, std::memory_order_relaxed);
    active = true;
    // Only marks the job; the thread begins when start is called.
    start_requested = true;
    return 2;
}

// ---- Folder links ----

bool launcher_directory_url(const char* path, std::string& url, std::string& error)
{
    namespace fs = std::filesystem;
    url.clear();
    error.clear();
    if (lm_empty(path)) {
        error = "No folder selected.";
        return false;
    }
    try {
        std::error_code ec;
        const fs::path absolute = fs::absolute(path, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        const fs::file_status status = fs::status(absolute, ec);
        // A missing path can set ec as well, so it is let through to the plainer message below.
        if (ec && status.type() != fs::file_type::not_found) {
            error = ec.message();
            return false;
        }
        if (status.type() != fs::file_type::directory) {
            error = "The selected folder does not exist.";
            return false;
        }
        url = launcher_directory_path_url(absolute.string());
        return true;
    } catch (const std::exception& e) {
        url.clear();
        error = std::string("Invalid folder path: ") + e.what();
        return false;
    }
}

std::string launcher_directory_path_url(const std::string& path)
{
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    // Two leading separators name a network share; here a single "/" begins a local path.
    const bool network = path.size() >= 2 && separator(path[0]) && separator(path[1]);
    std::string text = path;
    for (char& c : text)
        if (c == '\\')
            c = '/';
    // Normalising may collapse leading slashes, so a share loses them first and gets two back
    // afterwards: "\\srv\a\..\b c" becomes "srv/b c", then "//srv/b c".
    if (network)
        text.erase(0, text.find_first_not_of('/'));
    text = std::filesystem::path(text).lexically_normal().generic_string();
    if (network)
        text = "//" + text;
    std::string url = text.rfind("//", 0) == 0 ? "file:" : text.rfind('/', 0) == 0 ? "file://" : "file:///";
    static const char k_hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < text.size(); i++) {
        // Unsigned, so that bytes above 127 give a table index of 0 to 15 below: 0xC3 becomes
        // "%C3".
        const unsigned char c = (unsigned char)text[i];
        // A colon stays only as the second character before a slash: "C:/a:b" becomes "C:/a%3Ab".
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '/' || c == '_' || c == '~' ||
                          (c == ':' && i == 1 && text.size() > 2 && text[2] == '/');
        if (kept) {
            url += (char)c;
        } else {
            url += '%';
            url += k_hex[c >> 4];
            url += k_hex[c & 15];
        }
    }
    return url;
}
