// BIOS modules (see psx_bios_module.h): the known images, the cache, the toolchain probe,
// the build as a child process and the load of a module through its four exports. Beyond
// the plain load, a module is trusted only when its folder and file are writable by the
// user alone and its SHA-256 equals the manifest written when it was built; the build is
// stopped (with everything it started) when it runs past its time limit.
#include "runtime/core/bios/psx_bios_module.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "debug/debug_server.h"
#include "host/host_shell.h"
#include "platform/plat_dynlib.h"
#include "platform/plat_process.h"
#include "platform/plat_search_path.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/core/util/psx_sha256.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay.h"

namespace fs = std::filesystem;

// An image missing from this table is refused by psx_bios_module_acquire. The CRC selects the row,
// the id goes into the cache file name and to the builder, and the label is what
// psx_bios_module_known_id returns.
const PsxKnownBiosImage psx_known_bios_images[4] = {
    {"SCPH1001", "SCPH-1001", 0x37157331u, 0x80000u},
    {"SCPH5500", "SCPH-5500", 0xFF3EEB8Cu, 0x80000u},
    {"SCPH5501", "SCPH-5501", 0x8D8CB7E4u, 0x80000u},
    {"SCPH5552", "SCPH-5552", 0xD786F0B9u, 0x80000u},
};

namespace {

PsxBiosModuleProgressFn s_progress_fn;
void* s_progress_ctx;
char s_last_msg[512];

// Measured on the quoted text built for the log, not on the argument list that is run.
constexpr size_t k_max_command = 6142;
constexpr u32 k_max_identity_size = 0x800000u;

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Keeps the text for psx_bios_module_last_message as well as printing it. Longer text is cut to
// 511 characters, and each call replaces the one before.
void note(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(s_last_msg, sizeof s_last_msg, format, ap);
    va_end(ap);
    std::printf("psx_bios_module: %s\n", s_last_msg);
    std::fflush(stdout);
}

// Does nothing without a buffer, so callers may pass null or a size of 0. Text that does not fit
// is cut, and the result is terminated either way.
void set_error(char* err, size_t size, const std::string& text)
{
    if (!err || size == 0)
        return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(err, text.data(), n);
    err[n] = 0;
}

// N comes from the array itself, so it works on the fixed char fields and not on pointers. A path
// too long for its field is cut without a sign; the probe looks for the copied files afterwards
// and so notices.
template <size_t N> void copy_text(char (&dst)[N], const std::string& s)
{
    std::snprintf(dst, N, "%s", s.c_str());
}

// The error_code form reports a failed lookup as false instead of throwing.
bool is_regular(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

struct Identity {
    u32 crc32 = 0;
    u32 size = 0;
};

bool read_identity(const char* path, Identity* id)
{
    if (!path)
        return false;
    // Opened at the end so that tellg gives the size at once. The limits are tested before the
    // buffer is allocated, which keeps a huge file from being read, and an empty file or a failed
    // tellg is refused too.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f)
        return false;
    const std::streamoff end = f.tellg();
    if (end <= 0 || end > std::streamoff(k_max_identity_size))
        return false;
    std::vector<u8> bytes(static_cast<size_t>(end));
    f.seekg(0);
    if (!f.read(reinterpret_cast<char*>(bytes.data()), end))
        return false;
    id->crc32 = crc32_compute(bytes.data(), bytes.size());
    id->size = u32(end);
    return true;
}

// Needs the exact size and the CRC together; a dump with extra bytes is unknown even if it begins
// with the same image.
const PsxKnownBiosImage* known_image(const Identity& id)
{
    if (id.size != 0x80000u)
        return nullptr;
    for (const PsxKnownBiosImage& k : psx_known_bios_images)
        if (k.crc32 == id.crc32)
            return &k;
    return nullptr;
}

// The first line of the file without trailing newlines, carriage returns and spaces.
std::string first_line(const std::string& path, size_t max)
{
    std::ifstream f(path, std::ios::binary);
    std::string line;
    if (!f || !std::getline(f, line))
        return std::string();
    // The cut comes before the trimming, so spaces left at the end by the cut are removed as well.
    if (line.size() > max)
        line.resize(max);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Writable by anyone but the owner: another user could replace what we are about to run.
bool writable_by_others(const fs::path& p)
{
    std::error_code ec;
    const fs::perms perms = fs::status(p, ec).permissions();
    // A status that cannot be read counts as writable by others, so failure ends in refusal and
    // not in a load.
    if (ec)
        return true;
    return (perms & (fs::perms::group_write | fs::perms::others_write)) != fs::perms::none;
}

std::string manifest_path(const std::string& module_path) { return module_path + ".sha256"; }

bool file_sha256_hex(const std::string& path, std::string* hex)
{
    uint8_t digest[32];
    if (psx_sha256_file(path.c_str(), digest) != 0)
        return false;
    char text[65];
    // Each step writes two digits and a terminator that the next step overwrites; the last
    // terminator lands at index 64, hence 65 bytes. The digits are lower case, and trust_check
    // compares them as plain text.
    for (int i = 0; i < 32; i++)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    *hex = text;
    return true;
}

// Empty when the module may be loaded, else the reason.
std::string trust_check(const std::string& path)
{
    const fs::path p(path);
    // A bare file name has an empty parent path, so the current folder is tested in its place. The
    // folder matters as much as the file, since write access to it is enough to swap the file.
    if (writable_by_others(p) || writable_by_others(p.parent_path().empty() ? fs::path(".") : p.parent_path()))
        return "module file or its folder is writable by other users";
    const std::string manifest = manifest_path(path);
    if (!is_regular(manifest))
        return "module manifest missing";
    // The manifest gets the same test, because the hash proves nothing if someone else can rewrite
    // it to match another module.
    if (writable_by_others(manifest))
        return "module manifest is writable by other users";
    std::string want = first_line(manifest, 128), got;
    if (!file_sha256_hex(path, &got))
        return "cannot hash the module file";
    if (want != got)
        return "module does not match its manifest";
    return std::string();
}

// Every folder along the path, created private to the user.
void create_private_dirs(const std::string& path)
{
    if (path.size() >= 1200)
        return;
    // Starts at 1 so that a leading slash gives no empty name, and stops at each separator, so the
    // last part is never made into a folder: /a/b/m.so creates /a and /a/b.
    for (size_t i = 1; i < path.size(); i++) {
        if (path[i] != '/' && path[i] != '\\')
            continue;
        const fs::path dir = path.substr(0, i);
        std::error_code ec;
        // create_directory is true only when this call made the folder, so folders that already
        // existed keep their permissions.
        if (fs::create_directory(dir, ec))
            fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
}

// Output arrives in chunks that can end in the middle of a line, so the rest is held over to the
// next feed. Characters past 1023 are dropped until the newline. A last line without a newline
// stays in line, and run_command reports it.
struct LineSplitter {
    std::string line;
    void feed(const char* data, size_t n)
    {
        for (size_t i = 0; i < n; i++) {
            if (data[i] == '\n') {
                psx_bios_module_report_line(line.c_str());
                line.clear();
            } else if (line.size() < 1023) {
                line.push_back(data[i]);
            }
        }
    }
};

// Runs the builder; its exit status, -1 when it could not start, -2 on the time limit.
int run_command(const std::vector<std::string>& argv)
{
    LineSplitter split;
    // Has no captures, so it can be passed as a plain callback; the splitter travels through ctx.
    auto on_output = [](void* ctx, int, const char* data, size_t n) {
        std::fwrite(data, 1, n, stdout);
        static_cast<LineSplitter*>(ctx)->feed(data, n);
    };
    PlatProcessResult res;
    std::string error;
    const int ran = plat_process_run(argv, PSX_BIOS_MODULE_BUILD_TIMEOUT_MS, 1, on_output, &split, &res, &error);
    if (!split.line.empty())
        psx_bios_module_report_line(split.line.c_str());
    std::fflush(stdout);
    if (!ran) {
        note("%s", error.c_str());
        return -1;
    }
    // Tested before the exit status, because a build that was stopped must not be reported by
    // whatever status the stop produced.
    if (res.timed_out)
        return -2;
    return res.exit_status;
}

// For the log line only: run_command receives the separate arguments, so nothing depends on this
// quoting when the builder starts.
std::string display_quoted(const std::string& s)
{
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            q.push_back('\\');
        q.push_back(c);
    }
    return q + "\"";
}

// A zero exit status is not enough: the output file must exist, get private permissions and have
// its manifest written before this returns true. On false *error holds the reason.
bool build_module(const BiosToolchain& tc, const char* bios_path, const char* image_id, const std::string& out,
                  std::string* error)
{
    std::vector<std::string> argv = {tc.python_path, tc.script_path, "--dump", bios_path, "--toolchain",
                                     tc.toolchain_dir, "--stem", image_id, "--out", out, "--flavor", "0",
                                     "--arch-abi", overlay_loader_arch_abi(), "--compiler", tc.use_gcc ? "gcc" : "tcc"};
    if (!tc.use_gcc) {
        argv.push_back("--tcc");
        argv.push_back(tc.tcc_path);
    } else if (tc.gcc_path[0]) {
        argv.push_back("--gcc");
        argv.push_back(tc.gcc_path);
    }
    std::string shown;
    // rfind with position 0 tests for the prefix alone, so options are shown bare and their values
    // in quotes.
    for (size_t i = 0; i < argv.size(); i++)
        shown += (i ? " " : "") + (argv[i].rfind("--", 0) == 0 ? argv[i] : display_quoted(argv[i]));
    if (shown.size() > k_max_command) {
        *error = "build command too long";
        return false;
    }
    note("building %s backend from %s with %s (one-time; this can take a while)", image_id, bios_path,
         tc.use_gcc ? "gcc" : "tcc");
    if (s_progress_fn)
        s_progress_fn(s_progress_ctx, 0.02f, "Starting the BIOS build\u2026");
    std::printf("psx_bios_module: %s\n", shown.c_str());
    std::fflush(stdout);
    const int status = run_command(argv);
    if (status == -2) {
        *error = "bios_module_build.py ran past its time limit of " +
                 std::to_string(PSX_BIOS_MODULE_BUILD_TIMEOUT_MS / 1000) + " s and was stopped";
        return false;
    }
    if (status != 0) {
        *error = "bios_module_build.py exited " + std::to_string(status) + " (see log above)";
        return false;
    }
    if (!is_regular(out)) {
        *error = "builder reported success but wrote no module";
        return false;
    }
    // Replaces the mode the builder left, since one that lets the group or others write would make
    // trust_check refuse the new module.
    std::error_code ec;
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec,
                    fs::perm_options::replace, ec);
    // Comes last because the hash must cover the finished file; a change to the module after this
    // makes the load refuse it.
    if (!psx_bios_module_write_manifest(out.c_str())) {
        *error = "cannot write the module manifest";
        return false;
    }
    return true;
}

} // namespace

// Turns one line of builder output into a progress call. A known prefix sets the fraction and
// perhaps a fixed message; any other line is passed on as it is with -1. So "compile: x" reports
// 0.3 with the long-step text, while "dump: x" reports 0.05 with its own text.
void psx_bios_module_report_line(const char* raw)
{
    const char* line = raw;
    while (*line == ' ')
        line++;
    if (!*line || std::strstr(line, "opcode 0x2F"))
        return;
    struct Prefix {
        const char* text;
        float fraction;
        const char* message;
    };
    static const Prefix k_prefixes[] = {
        {"dump:", 0.05f, nullptr},
        {"emit:", 0.15f, "Recompiling your BIOS image\u2026"},
        {"compile:", 0.3f, "Compiling the BIOS backend (this is the long step)\u2026"},
        {"self-check:", 0.9f, "Checking the built backend\u2026"},
        {"PSX_BIOS_MODULE_PUBLISHED", 1.0f, "BIOS backend ready."},
    };
    float fraction = -1.0f;
    const char* message = nullptr;
    for (const Prefix& p : k_prefixes)
        if (std::strncmp(line, p.text, std::strlen(p.text)) == 0) {
            fraction = p.fraction;
            message = p.message;
            break;
        }
    if (!s_progress_fn)
        return;
    std::string text;
    if (message) {
        text = message;
    } else {
        text = line;
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        // Limits the raw line to 199 bytes; the fixed messages are not cut.
        if (text.size() > 199)
            text.resize(199);
    }
    s_progress_fn(s_progress_ctx, fraction, text.c_str());
}

int psx_bios_module_write_manifest(const char* module_path)
{
    std::string hex;
    if (!module_path || !file_sha256_hex(module_path, &hex))
        return 0;
    // Written beside the target and renamed over it, so a reader finds the old manifest or the
    // whole new one and never a half-written line. The inner block closes the stream before the
    // rename.
    const std::string path = manifest_path(module_path), tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << hex << "\n";
        if (!f.flush())
            return 0;
    }
    std::error_code ec;
    // Owner-only access is what trust_check expects of the manifest.
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    fs::rename(tmp, path, ec);
    return ec ? 0 : 1;
}

// Gives 1 when the script, a Python, the translator and some compiler are found. On 0 the struct
// may be partly filled and should not be used.
int psx_bios_module_probe_toolchain(const char* exe_dir, BiosToolchain* tc)
{
    *tc = BiosToolchain{};
    if (!exe_dir || !*exe_dir)
        return 0;
    const std::string dir = std::string(exe_dir) + "/overlay_toolchain";
    copy_text(tc->toolchain_dir, dir);
    std::string python = dir + "/python/bin/python3";
    // The Python beside the executable comes first; the one on the search path is the fallback.
    if (!is_regular(python))
        python = plat_find_on_path("python3");
    copy_text(tc->python_path, python);
    copy_text(tc->script_path, dir + "/bios_module_build.py");
    copy_text(tc->translator_path, dir + "/recomp");
    copy_text(tc->tcc_path, dir + "/tcc/tcc");
    // Looks at the copied fields and not at the strings, so a path that was cut to fit is found
    // missing here.
    if (!is_regular(tc->python_path) || !is_regular(tc->script_path) || !is_regular(tc->translator_path))
        return 0;
    tc->has_tcc = is_regular(tc->tcc_path);
    // A missing compiler.txt gives an empty line, which is_regular refuses. A valid path in it
    // settles the choice for gcc, even when tcc is there too.
    const std::string gcc = first_line(dir + "/compiler.txt", 1099);
    if (is_regular(gcc))
        copy_text(tc->gcc_path, gcc);
    if (tc->gcc_path[0]) {
        tc->use_gcc = 1;
        return 1;
    }
    // With no named gcc, the overlay compiler's own answer decides, and tcc is used when that is
    // no.
    tc->use_gcc = autocompile_toolchain_available() ? 1 : 0;
    return tc->use_gcc || tc->has_tcc;
}

// Asks for the bundled backend as well, because psx_bios_module_acquire gives up without one
// whatever the toolchain.
int psx_bios_module_supported(const char* exe_dir)
{
    BiosToolchain tc;
    return psx_bios_bundled() != nullptr && psx_bios_module_probe_toolchain(exe_dir, &tc);
}

const char* psx_bios_module_known_id(u32 crc32, u32 size)
{
    const PsxKnownBiosImage* k = known_image(Identity{crc32, size});
    return k ? k->label : nullptr;
}

// The architecture, the module ABI and the codegen hash are part of the folder name, so a changed
// host looks in another folder and builds anew. The f0 matches the flavor 0 given to the builder.
// For the first known image the file is SCPH1001_37157331.so.
int psx_bios_module_cache_path(const char* exe_dir, const char* image_id, u32 crc32, char* buf, size_t size)
{
    if (!exe_dir || !image_id || !buf || size == 0)
        return 0;
    const int n = std::snprintf(buf, size, "%s/cache/bios/%s/bm%d_%08x_f%d/%s_%08X.so", exe_dir,
                                overlay_loader_arch_abi(), int(PSX_BIOS_MODULE_ABI), PSX_BIOS_MODULE_CODEGEN_HASH, 0,
                                image_id, crc32);
    // snprintf returns the full length, so n >= size means the path was cut. The limit of 1399
    // matches the 1400-byte buffers used by the callers here.
    return n >= 1 && n <= 1399 && size_t(n) < size;
}

// Tells only that a file is there. It is neither hashed nor opened, so psx_bios_module_load may
// still refuse it. The whole BIOS file is read for its CRC on each call.
int psx_bios_module_is_cached(const char* bios_path, const char* exe_dir)
{
    Identity id;
    if (!read_identity(bios_path, &id))
        return 0;
    const PsxKnownBiosImage* k = known_image(id);
    char path[1400];
    return k && psx_bios_module_cache_path(exe_dir, k->id, id.crc32, path, sizeof path) && is_regular(path);
}

const PsxBiosBackend* psx_bios_module_load(const char* module_path, char* err, size_t err_size)
{
    if (!module_path || !is_regular(module_path)) {
        set_error(err, err_size, "module file missing");
        return nullptr;
    }
    // Has to come before the open, because opening a shared library already runs its initialisers.
    const std::string distrust = trust_check(module_path);
    if (!distrust.empty()) {
        set_error(err, err_size, distrust);
        return nullptr;
    }
    std::string dl_error;
    void* lib = plat_dynlib_open(module_path, &dl_error);
    if (!lib) {
        set_error(err, err_size, "dlopen failed (" + dl_error + ")");
        return nullptr;
    }
    // Closes the library on each refusal after the open. It must not be used once the backend is
    // registered, since the registry then points into the library; for that reason a successful
    // load leaves it open.
    auto fail = [&](const std::string& why) -> const PsxBiosBackend* {
        plat_dynlib_close(lib);
        set_error(err, err_size, why);
        return nullptr;
    };
    auto abi = reinterpret_cast<PsxBiosModuleAbiFn>(plat_dynlib_symbol(lib, "psx_bios_module_abi"));
    auto hash = reinterpret_cast<PsxBiosModuleCodegenHashFn>(plat_dynlib_symbol(lib, "psx_bios_module_codegen_hash"));
    auto init = reinterpret_cast<PsxBiosModuleInitFn>(plat_dynlib_symbol(lib, "psx_bios_module_init"));
    auto backend_fn = reinterpret_cast<PsxBiosModuleBackendFn>(plat_dynlib_symbol(lib, "psx_bios_module_backend"));
    if (!abi || !hash || !init || !backend_fn)
        return fail("not a BIOS module (exports missing)");
    char text[96];
    // The two version numbers are compared before init, because init receives callback tables
    // whose layout both sides must agree on.
    const u32 module_abi = abi();
    if (module_abi != PSX_BIOS_MODULE_ABI) {
        std::snprintf(text, sizeof text, "ABI tag %08x != host %08x", module_abi, u32(PSX_BIOS_MODULE_ABI));
        return fail(text);
    }
    const u32 module_hash = hash();
    if (module_hash != PSX_BIOS_MODULE_CODEGEN_HASH) {
        std::snprintf(text, sizeof text, "codegen hash %08x != host %08x", module_hash, PSX_BIOS_MODULE_CODEGEN_HASH);
        return fail(text);
    }
    // A local, so its address is good only for the length of the init call.
    PsxBiosModuleCallbacks cb;
    psx_bios_module_fill_callbacks(&cb);
    if (!init(overlay_loader_callbacks(), &cb))
        return fail("module init refused the callback tables");
    const PsxBiosBackend* backend = backend_fn();
    // A backend is registered only with an image and both dispatch functions, so users of the
    // registry can follow those pointers for modules loaded here.
    if (!backend || !backend->image || !backend->dispatch || !backend->dispatch_call)
        return fail("module descriptor incomplete");
    if (!psx_bios_register(backend))
        return fail("backend registry full");
    note("loaded %s (%s, CRC %08X)", module_path, backend->image->image_id ? backend->image->image_id : "?",
         backend->image->crc32);
    return backend;
}

// Tries the cheapest source first: a backend already registered, then the cached file, then a
// build. err is written on failure only; on success it is left as it was.
const PsxBiosBackend* psx_bios_module_acquire(const char* bios_path, const char* exe_dir, int build_allowed,
                                              char* err, size_t err_size)
{
    if (!psx_bios_bundled()) {
        set_error(err, err_size, "no bundled backend (setup host)");
        return nullptr;
    }
    Identity id;
    if (!read_identity(bios_path, &id)) {
        set_error(err, err_size, "cannot read the BIOS file");
        return nullptr;
    }
    const PsxKnownBiosImage* known = known_image(id);
    if (!known) {
        set_error(err, err_size, "no shipped profile matches this image (size/CRC)");
        return nullptr;
    }
    // Stops a second request for the same image from loading its module again and taking another
    // registry entry.
    for (u32 i = 0; i < psx_bios_registry_count; i++) {
        const PsxBiosImage* img = psx_bios_registry[i]->image;
        if (img->crc32 == id.crc32 && img->size == 0x80000u)
            return psx_bios_registry[i];
    }
    char path[1400];
    if (!exe_dir || !psx_bios_module_cache_path(exe_dir, known->id, id.crc32, path, sizeof path)) {
        set_error(err, err_size, "cache path too long");
        return nullptr;
    }
    if (is_regular(path)) {
        // The reason goes to a local buffer, because a rejected cache file is not yet a failure
        // for the caller: a build may follow.
        char why[512];
        if (const PsxBiosBackend* b = psx_bios_module_load(path, why, sizeof why))
            return b;
        note("cached module %s rejected: %s (rebuilding)", path, why);
        std::error_code ec;
        // The module and its manifest go together, so the old pair cannot mix with new files. This
        // happens even when building is not allowed, and the caller then gets "not built yet".
        fs::remove(path, ec);
        fs::remove(manifest_path(path), ec);
    }
    if (!build_allowed) {
        set_error(err, err_size, "not built yet");
        return nullptr;
    }
    BiosToolchain tc;
    if (!psx_bios_module_probe_toolchain(exe_dir, &tc)) {
        set_error(err, err_size, "no overlay toolchain beside the executable (or no compiler)");
        return nullptr;
    }
    // Must precede the build, so that new folders on the way to the module are already private
    // when the file is written.
    create_private_dirs(path);
    std::string error;
    if (!build_module(tc, bios_path, known->id, path, &error)) {
        set_error(err, err_size, error);
        return nullptr;
    }
    char why[512];
    // A new module passes through the same checks as a cached one. If it fails there is no second
    // build; the reason goes back to the caller.
    if (const PsxBiosBackend* b = psx_bios_module_load(path, why, sizeof why))
        return b;
    set_error(err, err_size, std::string("freshly built module rejected: ") + why);
    return nullptr;
}

// Clears the whole table first, so a member that is not set below is null rather than random.
void psx_bios_module_fill_callbacks(PsxBiosModuleCallbacks* cb)
{
    *cb = PsxBiosModuleCallbacks{};
    cb->size = sizeof *cb;
    cb->arith_overflow = psx_arith_overflow;
    cb->break_trap = psx_break;
    cb->unaligned_access = psx_unaligned_access;
    cb->rfe_escape_check = psx_rfe_escape_check;
    cb->ram_dispatch = dirty_ram_dispatch;
    cb->ram_is_dirty = dirty_ram_is_dirty;
    cb->text_native_ok = dirty_ram_text_native_ok;
    cb->kernel_bless_dispatchable = psx_kernel_bless_dispatchable;
    cb->game_address_in_text = psx_game_address_in_text;
    cb->game_started = fntrace_is_game_started;
    cb->fntrace = fntrace_record;
    cb->trace_dispatch = debug_server_trace_dispatch;
    cb->log_probe = debug_server_log_probe;
    cb->segment_miss = psx_segment_miss_record_kind;
    // From here on the table holds addresses of host variables and not their values, so the module
    // sees later changes: a hook installed or removed by psx_bios_hle_configure takes effect
    // without another init.
    cb->bios_hle_hook = &g_psx_bios_hle_hook;
    cb->dispatch_depth = &g_psx_dispatch_depth;
    cb->static_hits = &g_dispatch_static_hits;
    cb->current_func_addr = &g_debug_current_func_addr;
    cb->bail_flattened = &g_psx_bail_flattened;
    cb->ram_mask = &g_psx_ram_mask;
    cb->frame_count = &s_frame_count;
}

// The context pointer is kept and passed back with each report, so it must stay valid until
// another call replaces it. A null function turns the reports off.
void psx_bios_module_set_progress(PsxBiosModuleProgressFn fn, void* ctx)
{
    s_progress_fn = fn;
    s_progress_ctx = ctx;
}

// Points at the shared buffer, so the text changes with the next note; copy it to keep it. It is
// empty until the first one.
const char* psx_bios_module_last_message(void) { return s_last_msg; }
