// Autocompile configuration: the back-end choice, the code provider table, the stored
// command with its checks (the interpreter found on PATH, the recompiler and runtime
// include paths existing), the cache paths, the degraded reason and the toolchain answer.
#include "runtime/overlay/autocompile_state.h"

#include "platform/plat_dir.h"
#include "platform/plat_search_path.h"
#include "runtime/core/util/psx_switches.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The one state object shared by configuration, the main thread and both run threads. It is
// created at the first call and destroyed at process exit, when its destructor stops any threads
// still running.
AutocompileState& ac(void)
{
    static AutocompileState s_state;
    return s_state;
}

const char* overlay_backend_name(int id)
{
    switch (id) {
    case 1: return "gcc";
    case 3: return "tcc";
    case 4: return "auto-no-gcc";
    default: return "auto";
    }
}

// Null and unknown names both count as "auto", so a misspelt setting still gets a working choice.
static int wanted_id(const char* t)
{
    if (!t)
        return 2;
    if (!std::strcmp(t, "gcc"))
        return 1;
    if (!std::strcmp(t, "tcc"))
        return 3;
    if (!std::strcmp(t, "auto-no-gcc"))
        return 4;
    return 2;
}

// The environment switch wins over the wanted argument, but only when it holds one of the four
// known names; other text falls through to the argument. "auto" without gcc resolves to 3, with
// gcc to 1.
int overlay_backend_resolve(const char* wanted, int gcc_available)
{
    const std::string env = psx_switch_text_now("PSX_OVERLAY_BACKEND");
    int id = 0;
    if (env == "gcc")
        id = 1;
    else if (env == "tcc" || env == "auto-no-gcc")
        id = 3;
    else if (env == "auto")
        id = gcc_available ? 1 : 3;
    if (!id) {
        const int w = wanted_id(wanted);
        // "auto-no-gcc" becomes tcc whether or not gcc is available, and an explicit "gcc" or
        // "tcc" is taken without looking at gcc_available.
        id = w == 4 ? 3 : w == 1 || w == 3 ? w : gcc_available ? 1 : 3;
    }
    ac().backend = id;
    return id;
}

int code_provider_init(const char* wanted, int gcc_available) { return overlay_backend_resolve(wanted, gcc_available); }
int overlay_backend_active(void) { return ac().backend; }

const CodeProviderOps* code_provider_active(void)
{
    static const CodeProviderOps s_ops = {"gcc", autocompile_configured, autocompile_request, autocompile_busy,
                                          autocompile_poll_main};
    return &s_ops;
}

// Only the first reason is kept, since later problems are often consequences of it. The text is
// cut at 599 characters.
void autocompile_set_degraded(const char* fmt, ...)
{
    AutocompileState& s = ac();
    if (!s.degraded.empty())
        return;
    char buf[600];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    s.degraded = buf;
}

// The pointer leads into the stored string. Because the first reason is never replaced, it stays
// valid until the state is reset or destroyed.
const char* autocompile_degraded_reason(void)
{
    const std::string& d = ac().degraded;
    return d.empty() ? nullptr : d.c_str();
}

// Null is stored as empty, and an empty path is not set in the child's environment, so a value
// inherited from this process then passes through. Paths are cut at 511 characters.
void autocompile_set_cache_paths(const char* cache_root, const char* captures)
{
    ac().cache_dir = std::string(cache_root ? cache_root : "").substr(0, 511);
    ac().captures = std::string(captures ? captures : "").substr(0, 511);
}

int autocompile_configured(void) { return ac().cmd.empty() ? 0 : 1; }

// The word at `at`: in double quotes, in the shell's single quotes (the built command's form:
// '...' pieces, an inner quote written '\''), or up to the next blank.
static std::string word_at(const std::string& cmd, size_t at)
{
    if (at < cmd.size() && cmd[at] == '"') {
        const size_t end = cmd.find('"', at + 1);
        // There are no escapes inside double quotes, and a missing closing quote makes the word
        // run to the end of the command.
        return cmd.substr(at + 1, (end == std::string::npos ? cmd.size() : end) - at - 1);
    }
    if (at < cmd.size() && cmd[at] == '\'') {
        std::string word;
        // Each round takes one quoted piece, and an escaped quote after it joins the next piece
        // on: 'it'\''s' yields it, then a quote, then s, so the word is it's.
        while (at < cmd.size() && cmd[at] == '\'') {
            size_t end = cmd.find('\'', at + 1);
            if (end == std::string::npos)
                end = cmd.size();
            word += cmd.substr(at + 1, end - at - 1);
            at = end + 1;
            if (at < cmd.size() && cmd.compare(at, 2, "\\'") == 0) {
                word += '\'';
                at += 2;
            }
        }
        return word;
    }
    const size_t end = cmd.find(' ', at);
    return cmd.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The value after an option ("--opt=v", "--opt v", quoted as word_at reads); empty when none.
static std::string option_value(const std::string& cmd, const char* opt)
{
    size_t at = cmd.find(opt);
    if (at == std::string::npos)
        return "";
    at += std::strlen(opt);
    // Skipping blanks and equal signs alike makes "--opt=v" and "--opt v" read the same.
    while (at < cmd.size() && (cmd[at] == ' ' || cmd[at] == '='))
        at++;
    return word_at(cmd, at).substr(0, 259);
}

static void check_option(const std::string& cmd, const std::string& cwd, const char* opt)
{
    const std::string v = option_value(cmd, opt);
    // An option that is absent or has no value is not checked at all.
    if (v.empty())
        return;
    const bool absolute = v[0] == '/' || v[0] == '\\' || (v.size() > 2 && v[1] == ':' && (v[2] == '/' || v[2] == '\\'));
    // A relative path is resolved against the working directory that is also passed on when the
    // child is started: cwd "/game" and "tools/rc" give "/game/tools/rc".
    std::string path = absolute || cwd.empty() ? v : cwd + "/" + v;
    path = path.substr(0, 773);
    if (plat_path_exists(path.c_str()))
        return;
    // A missing path is only reported. The command stays stored and runs are still attempted, so
    // the reason recorded here explains the failures that follow.
    autocompile_set_degraded("overlay autocompile cannot start: %s \"%s\" does not exist (resolved to \"%s\"). Every "
                             "compile will fail and overlay execution will stay in the interpreter. Fix the path in "
                             "[runtime] overlay_autocompile_cmd, or build the recompiler where it points.",
                             opt, v.c_str(), path.c_str());
    std::printf("corvane: WARNING: overlay autocompile %s \"%s\" does not exist (resolved to \"%s\").\n"
                "  Every overlay compile will fail and execution will stay in the interpreter.\n"
                "  Query the debug server's autocompile_status (\"degraded_reason\") to see this without a console.\n",
                opt, v.c_str(), path.c_str());
    std::fflush(stdout);
}

void autocompile_configure(const char* cmd_in, const char* cwd_in)
{
    AutocompileState& s = ac();
    const std::string cmd = cmd_in ? cmd_in : "";
    const std::string cwd = cwd_in ? cwd_in : "";
    // An overlong command is refused whole, because a cut one would be a different command. With
    // cmd empty, autocompile_configured answers 0 and autocompile_request starts nothing.
    if (cmd.size() > 8191) {
        std::fprintf(stderr,
                     "corvane: overlay autocompile command is %zu chars, over the %zu-char limit; autocompile "
                     "DISABLED. Shorten the command (an @file for long --force-interior lists) instead of relying on "
                     "truncation.\n",
                     cmd.size(), size_t(8191));
        s.cmd.clear();
        s.cwd = cwd.substr(0, 511);
        return;
    }
    s.cmd = cmd;
    s.cwd = cwd.substr(0, 511);
    // This flag lets autocompile_poll_main and autocompile_shutdown do their work; until it is set
    // both return at once. An empty command sets it too.
    s.have_lock = true;
    if (cmd.empty())
        return;
    const std::string first = word_at(cmd, 0).substr(0, 259);
    if (!first.empty()) {
        // A word with a slash names its file; a bare word is looked up on PATH.
        std::string full;
        if (first.find('/') != std::string::npos) {
            if (plat_path_exists(first.c_str()))
                full = first;
        } else {
            full = plat_find_on_path(first.c_str());
        }
        // A resolved name of 260 characters or more is reported as if it had not been found.
        if (!full.empty() && full.size() < 260) {
            std::printf("corvane: overlay autocompile interpreter: %s\n", full.c_str());
        } else {
            autocompile_set_degraded("overlay autocompile interpreter \"%s\" does not resolve on PATH; every compile "
                                     "run will fail and overlay execution will stay in the interpreter.",
                                     first.c_str());
            std::printf("corvane: overlay autocompile interpreter '%s' does not resolve on PATH \xE2\x80\x94 every "
                        "compile run will fail.\n",
                        first.c_str());
            std::fflush(stdout);
        }
    }
    // The interpreter is checked first, so its reason takes precedence over a missing option path
    // in the degraded text.
    check_option(cmd, s.cwd, "--recompiler");
    check_option(cmd, s.cwd, "--runtime-include");
}

int autocompile_toolchain_available(void)
{
    static int s_answer = -1;
    if (s_answer < 0) {
        s_answer = 0;
        for (const char* cc : {"gcc", "cc", "clang"})
            if (!plat_find_on_path(cc).empty())
                s_answer = 1;
    }
    return s_answer;
}
