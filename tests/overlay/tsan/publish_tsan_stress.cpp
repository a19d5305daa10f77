// Publication under ThreadSanitizer: prepare threads open, check and load published modules
// while the main thread commits them and records messages of its own, as the outside
// compiler's prepare thread and the main thread do. The loader proper is a small fake here
// (a commit releases the module after recording a message); publication, the trust rule, the
// manifest names and the last-message buffer are the real ones. Exits 0 when every round
// prepared, committed and read back its messages, and a commit during a resimulation was refused.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "netplay/session/netplay.h"
#include "platform/plat_dynlib.h"
#include "runtime/overlay/overlay_loader.h"
#include "runtime/overlay/overlay_loader_log.h"
#include "runtime/overlay/overlay_publish.h"
#include "runtime/overlay/overlay_scan.h"

namespace fs = std::filesystem;

namespace {

std::string s_root;
std::atomic<int> s_commits{0};
int s_resimulating;

} // namespace

// The loader's and the netplay session's side, reduced to what publication asks of them.
int overlay_loader_active(void) { return 1; }
int overlay_loader_load_frozen(void) { return 0; }
int overlay_loader_is_loaded_path(const char*) { return 0; }
const char* overlay_scan_root(void) { return s_root.c_str(); }
int psx_netplay_is_resimulating(void) { return s_resimulating; }
int load_one_dll(const char* path, void* lib)
{
    loader_log("committed %s", path);
    plat_dynlib_close(lib);
    s_commits.fetch_add(1);
    return 1;
}

int main()
{
    umask(022);
    const fs::path dir = fs::temp_directory_path() / ("overlay_tsan_" + std::to_string(::getpid()));
    fs::create_directories(dir / "cache" / "G" / "gcc");
    s_root = (dir / "cache").string();
    const fs::path src = dir / "m.c";
    std::ofstream(src) << "unsigned overlay_abi(void) { return 30; }\n";
    std::vector<fs::path> modules;
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "0001000%d_00000001.so", i);
        const fs::path so = dir / "cache" / "G" / "gcc" / name;
        const std::string cmd = "gcc -shared -fPIC -o '" + so.string() + "' '" + src.string() + "'";
        if (std::system(cmd.c_str()) != 0)
            return 2;
        std::ofstream(fs::path(so).replace_extension(".ranges")) << "F 80010000 0\nR 80010000 4\n";
        modules.push_back(so);
    }
    // A module others could write: its refusal is recorded from the prepare threads.
    const fs::path shared = dir / "cache" / "G" / "gcc" / "00020000_00000001.so";
    fs::copy_file(modules[0], shared);
    fs::copy_file(fs::path(modules[0]).replace_extension(".ranges"), fs::path(shared).replace_extension(".ranges"));
    fs::permissions(shared, fs::perms(0666), fs::perm_options::replace);
    constexpr int k_rounds = 200;
    int failures = 0;
    for (int round = 0; round < k_rounds; ++round) {
        std::vector<OverlayPreparedModule*> prepared(modules.size(), nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < modules.size(); ++i)
            threads.emplace_back([&, i] {
                prepared[i] = overlay_loader_prepare_published(modules[i].c_str());
                // A refused module records its reason from this thread too.
                if (overlay_loader_prepare_published(shared.c_str()))
                    std::abort();
            });
        for (int k = 0; k < 50; ++k)
            loader_log("main thread %d", k);
        for (auto& t : threads)
            t.join();
        for (OverlayPreparedModule* m : prepared) {
            if (!m) {
                ++failures;
                continue;
            }
            if (overlay_loader_commit_published(m) != 1)
                ++failures;
        }
        if (std::string(overlay_loader_last_msg()).rfind("committed ", 0) != 0)
            ++failures;
    }
    // A rollback's resimulation takes no new module: the commit refuses and loads nothing.
    s_resimulating = 1;
    OverlayPreparedModule* late = overlay_loader_prepare_published(modules[0].c_str());
    if (!late || overlay_loader_commit_published(late) != 0)
        ++failures;
    s_resimulating = 0;
    fs::remove_all(dir);
    if (failures || s_commits.load() != k_rounds * int(modules.size())) {
        std::fprintf(stderr, "publish_tsan_stress: %d failures, %d commits\n", failures, s_commits.load());
        return 1;
    }
    return 0;
}
