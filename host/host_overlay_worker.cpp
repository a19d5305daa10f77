// Start-up's overlay worker: on its own thread while the launcher is open it chooses the
// capture store (environment, then ".corvane.env"/".env" files, then beside the
// executable), configures capture and its history, starts the overlay loader with its
// blocklist, probes the toolchain beside the executable, resolves the compiler tier and
// configures the autocompile with a configured or built command.
#include "host/host_overlay_worker.h"

#include "host/diag/host_launch_timing.h"
#include "host/host_paths.h"
#include "host/startup/runtime_paths.h"
#include "platform/plat_dir.h"
#include "platform/plat_search_path.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay_capture.h"
#include "runtime/overlay/overlay_controls.h"
#include "runtime/overlay/overlay_loader.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n\f\v") - b + 1);
}


} // namespace

int host_overlay_env_file_read(const std::string& path, std::string* captures, std::string* root)
{
    if (!plat_file_is_private(path.c_str()))
        return 0;
    std::ifstream in(path);
    if (!in)
        return 0;
    int set = 0;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        if (key == "PSX_OVERLAY_CAPTURES") {
            *captures = value;
            set = 1;
        } else if (key == "PSX_OVERLAY_CAPTURE_ROOT") {
            *root = value;
            set = 1;
        }
    }
    return set;
}

std::string host_overlay_shell_quote(const std::string& text)
{
    std::string out = "'";
    for (char ch : text)
        out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

std::string host_overlay_built_command(const std::string& python, const std::string& toolchain,
                                       const std::string& captures, const std::string& game_toml,
                                       const std::string& cache_dir, const std::string& compiler,
                                       const std::string& gcc_path, bool cps)
{
    const fs::path t(toolchain);
    std::string cmd = host_overlay_shell_quote(python) + " " +
                      host_overlay_shell_quote((t / "compile_overlays.py").string()) +
                      " --captures " + host_overlay_shell_quote(captures) + " --game-toml " +
                      host_overlay_shell_quote(game_toml.empty() ? "game.toml" : game_toml) + " --recompiler " +
                      host_overlay_shell_quote((t / "recomp").string()) + " --runtime-include " +
                      host_overlay_shell_quote((t / "include").string()) + " --project-root " +
                      host_overlay_shell_quote(toolchain) + " --out-dir " + host_overlay_shell_quote(cache_dir);
    if (cps)
        cmd += " --cps";
    cmd += " --compiler " + compiler;
    if (compiler == "gcc" && !gcc_path.empty())
        cmd += " --gcc " + host_overlay_shell_quote(gcc_path);
    if (compiler == "tcc")
        cmd += " --tcc " + host_overlay_shell_quote((t / "tcc" / "tcc").string());
    return cmd;
}

namespace {

// Steps 1-3: the capture file from the environment, then the environment files.
fs::path choose_capture_file(const HostOverlayWorkerInputs& in, const fs::path& exe_dir)
{
    std::string captures = psx_switch_text_now("PSX_OVERLAY_CAPTURES");
    std::string root = psx_switch_text_now("PSX_OVERLAY_CAPTURE_ROOT");
    fs::path base = in.project_root;
    if (captures.empty() && root.empty()) {
        std::vector<fs::path> files = {base / ".corvane.env", base / ".env"};
        fs::path up = exe_dir;
        for (int i = 0; i < 8; i++) {
            files.push_back(up / ".corvane.env");
            if (up == up.parent_path() || up.parent_path().empty())
                break;
            up = up.parent_path();
        }
        for (const fs::path& f : files)
            if (host_overlay_env_file_read(f.string(), &captures, &root)) {
                base = f.parent_path();
                break;
            }
    }
    auto resolve = [&](const std::string& p) {
        return CorvaneV4::host_path_is_absolute(p) ? fs::path(p) : base / p;
    };
    if (!captures.empty())
        return resolve(captures);
    if (!root.empty())
        return resolve(root) / in.serial / "overlay_captures.json";
    return exe_dir / "overlay_captures.json";
}

std::string first_line_of(const fs::path& p)
{
    std::ifstream in(p);
    std::string line;
    if (!in || !std::getline(in, line))
        return "";
    const size_t end = line.find_last_not_of(" \r\n");
    return end == std::string::npos ? "" : line.substr(0, end + 1);
}

} // namespace

void host_overlay_worker_run(const HostOverlayWorkerInputs& in)
{
    CorvaneV4::HostLaunchTimingScope scope(HOST_LAUNCH_OVERLAY_WORKER, "host", "overlay_worker");
    const fs::path exe_dir = exe_dir_from_argv(in.argv0.c_str());
    const fs::path fallback = exe_dir / "overlay_captures.json";
    fs::path file = choose_capture_file(in, exe_dir);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) {
        std::fprintf(stderr, "corvane: cannot create overlay capture store %s: %s\n",
                     file.parent_path().string().c_str(), ec.message().c_str());
        file = fallback;
    } else {
        file = file.lexically_normal();
    }
    if (!overlay_capture_set_path(file.string().c_str())) {
        file = fallback;
        if (!overlay_capture_set_path(file.string().c_str()))
            throw std::runtime_error("overlay capture path exceeds runtime limit");
    }
    overlay_capture_set_enabled(1);
    std::printf("corvane: additive overlay capture store = %s (+ .d history)\n", file.string().c_str());

    std::string history_dir;
    if (in.capture_history && !in.capture_persist_dir.empty()) {
        const fs::path h = fs::path(in.project_root) / in.capture_persist_dir;
        fs::create_directories(h, ec);
        if (ec)
            std::fprintf(stderr, "corvane: cannot create overlay capture history %s: %s\n", h.string().c_str(),
                         ec.message().c_str());
        else
            history_dir = h.string();
    }
    overlay_capture_configure_history(in.capture_history, history_dir.empty() ? nullptr : history_dir.c_str(),
                                      in.serial.c_str());

    const fs::path cache = exe_dir / "cache";
    overlay_loader_init(cache.string().c_str(), in.serial.c_str(), in.codegen_hash);
    for (uint32_t a : in.native_block)
        overlay_loader_native_block_add(a);
    if (!in.native_block.empty())
        std::printf("corvane: overlay native blocklist seeded with %zu entr%s\n", in.native_block.size(),
                    in.native_block.size() == 1 ? "y" : "ies");
    overlay_autocapture_set_enabled(0);

    const fs::path t = exe_dir / "overlay_toolchain";
    std::string python;
    if (plat_file_info((t / "python" / "bin" / "python3").string().c_str(), nullptr, nullptr))
        python = (t / "python" / "bin" / "python3").string();
    else
        python = plat_find_on_path("python3");
    std::string gcc = first_line_of(t / "compiler.txt");
    if (!gcc.empty() && !plat_path_exists(gcc.c_str()))
        gcc.clear();
    const int available =
        (!python.empty() || in.has_autocompile_cmd) && (autocompile_toolchain_available() || !gcc.empty());
    const char* wanted = in.backend.empty() ? nullptr : in.backend.c_str();
    const int tier = overlay_backend_resolve(wanted, available);

    std::string cmd;
    bool have_cmd = false;
    if (tier == 3) {
        if (in.has_autocompile_cmd_tcc) {
            cmd = in.autocompile_cmd_tcc;
            have_cmd = true;
        } else if (!python.empty()) {
            cmd = host_overlay_built_command(python, t.string(), file.string(), in.game_config_path, cache.string(),
                                             "tcc", "", g_psx_cps_mode != 0);
            have_cmd = true;
            std::printf("corvane: tcc tier using bundled toolchain (%s)\n", t.string().c_str());
        } else {
            std::printf("corvane: tcc tier active but no bundled toolchain at %s (overlay gaps -> interpreter)\n",
                        t.string().c_str());
        }
    } else if (in.has_autocompile_cmd) {
        cmd = in.autocompile_cmd;
        have_cmd = true;
    } else if (!python.empty()) {
        cmd = host_overlay_built_command(python, t.string(), file.string(), in.game_config_path, cache.string(), "gcc",
                                         gcc, g_psx_cps_mode != 0);
        have_cmd = true;
        std::printf("corvane: gcc tier using bundled toolchain (%s) with %s\n", t.string().c_str(),
                    gcc.empty() ? "gcc from PATH" : gcc.c_str());
    }
    const std::string env_cmd = psx_switch_text_now("PSX_OVERLAY_AUTOCOMPILE_CMD");
    if (!env_cmd.empty()) {
        cmd = env_cmd;
        have_cmd = true;
        std::printf("corvane: overlay autocompile command overridden by environment\n");
    }
    const std::string off = psx_switch_text_now("PSX_OVERLAY_AUTOCOMPILE_OFF");
    if (!off.empty() && off[0] != '0') {
        std::printf("corvane: overlay autocompile disabled by environment\n");
    } else if (have_cmd) {
        autocompile_set_cache_paths(cache.string().c_str(), file.string().c_str());
        const std::string cwd_env = psx_switch_text_now("PSX_OVERLAY_AUTOCOMPILE_CWD");
        autocompile_configure(cmd.c_str(), cwd_env.empty() ? in.project_root.c_str() : cwd_env.c_str());
        overlay_autocapture_set_enabled(1);
        std::printf("corvane: overlay autocompile enabled (%s); cache=%s; captures=%s\n", overlay_backend_name(tier),
                    cache.string().c_str(), file.string().c_str());
    }
    code_provider_init(wanted, available);
    std::fflush(stdout);
    scope.ok = 1;
}
