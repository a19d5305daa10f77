// The manifest reader on a large package: a 64 KB manifest.toml with 200 features and 200
// author links, read whole by read_manifest, beside toml11's own parse of the same file
// (the floor: the reader adds its text checks and the package rules to that parse), and a
// manifest of 50,000 features and 50,000 options (the reader's id checks). And a
// package of 20 overlays of 10 MB each (scans and installs hash every overlay while the
// manifest is read), beside its floor: SHA-256 over the same 200 MB in memory plus the parse.
// The catalogue's scan of 200 packages beside toml11's parses of their manifests, and
// effective selections over a 50-package requirement chain. The archive inflater beside
// zlib's inflate on the same raw streams (text, machine code, random bytes; one core), and
// the install of an archive of about 200 MB: its time and its peak memory beside the archive
// plus its largest entry. Resolution of 50 packages with 10,000 separate writes and 20
// overlays into a plan (the conflict step also on its own), and the same with one 700 MB
// donor resource, loaded and verified at every resolution: time and peak memory.
#include <benchmark/benchmark.h>

#include <toml.hpp>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "mods/packages/mod_inflate.h"
#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_plan_steps.h"
#include "mods/runtime/mod_donor_media.h"
#include "mods/packages/mod_values.h"
#include "runtime/core/util/psx_sha256.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

constexpr size_t k_manifest_bytes = 64 * 1024;

std::string large_manifest()
{
    std::string t = "format_version = 10\nid = \"big.pack\"\nversion = \"3.2.1-beta.4\"\nname = \"Big pack\"\n"
                    "author = \"Someone\"\nlicense = \"MIT\"\nsource_url = \"https://example.org/big\"\n"
                    "channel = \"experimental\"\nconflicts = [\"old-big\", \"other.pack\"]\n";
    for (int i = 0; i < 200; ++i) {
        t += "[[author_link]]\nname = \"Link " + std::to_string(i) + "\"\nurl = \"https://example.org/people/"
            + std::to_string(i) + "\"\n";
    }
    t += "[[target]]\ngame_id = \"SLUS-00001\"\nexe_sha256 = \"" + std::string(64, 'a') + "\"\n";
    t += "[[dependency]]\nid = \"base\"\nversion = \">=1.0.0\"\n";
    for (int i = 0; i < 200; ++i) {
        const std::string n = std::to_string(i);
        t += "[[feature]]\nid = \"feature-" + n + "\"\nname = \"Feature number " + n
            + "\"\nauthor = \"Author " + n + "\"\ndescription = \"What feature " + n
            + " changes in the game, in a sentence or two of plain text.\"\ngroup = \"Group "
            + std::to_string(i % 7) + "\"\ndefault_enabled = " + (i % 2 ? "true" : "false") + "\nhidden = false\n";
    }
    // Fill to the size with a long package description in a comment-free multi-line string.
    std::string description = "description = \"\"\"\n";
    const size_t room = k_manifest_bytes > t.size() + 32 ? k_manifest_bytes - t.size() - 24 : 0;
    for (size_t i = 0; i < room; ++i)
        description += (i % 64 == 63) ? '\n' : char('a' + i % 26);
    description += "\"\"\"\n";
    return description + t;
}

const std::filesystem::path& manifest_path()
{
    static ScratchDir dir;
    static const std::filesystem::path p = [] {
        const std::filesystem::path file = dir / "big" / "manifest.toml";
        write_file(file, large_manifest());
        return file;
    }();
    return p;
}

// read_manifest of path at every iteration.
void read_manifest_each_iteration(benchmark::State& state, const std::filesystem::path& path)
{
    std::string error;
    for (auto _ : state) {
        CorvaneV4::ModPackage package;
        if (!CorvaneV4::ModPackageManager::read_manifest(path, package, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(package.features.data());
    }
}

void BM_ReadManifest64K(benchmark::State& state)
{
    const auto& path = manifest_path();
    read_manifest_each_iteration(state, path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

// A manifest of 50,000 features and as many options, one per feature: the id checks.
void BM_ReadManifest50kFeatures(benchmark::State& state)
{
    static ScratchDir dir;
    const std::filesystem::path path = dir / "many" / "manifest.toml";
    std::string t = "format_version = 10\nid = \"many\"\nversion = \"1.0.0\"\nname = \"Many\"\n"
                    "[[target]]\ngame_id = \"SLUS-00001\"\n";
    for (int i = 0; i < 50000; ++i)
        t += "[[feature]]\nid = \"f" + std::to_string(i) + "\"\nname = \"F\"\n";
    for (int i = 0; i < 50000; ++i)
        t += "[[option]]\nfeature = \"f" + std::to_string(i) + "\"\nid = \"on\"\nlabel = \"On\"\ntype = \"boolean\"\n";
    write_file(path, t);
    read_manifest_each_iteration(state, path);
}

void BM_Toml11Parse64K(benchmark::State& state)
{
    const auto& path = manifest_path();
    for (auto _ : state) {
        const toml::value v = toml::parse(path);
        benchmark::DoNotOptimize(&v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

constexpr int k_overlays = 20;
constexpr size_t k_overlay_bytes = 10 * 1000 * 1000;

// The overlay package and, for the floor, the same payload bytes in one buffer.
struct OverlayPackage {
    ScratchDir dir;
    std::filesystem::path manifest;
    std::vector<uint8_t> payloads;

    OverlayPackage()
        : manifest(dir / "overlays" / "manifest.toml")
        , payloads(size_t(k_overlays) * k_overlay_bytes)
    {
        uint32_t x = 0x9E3779B9u;
        for (uint8_t& b : payloads) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = uint8_t(x);
        }
        std::string t = "format_version = 10\nid = \"overlays\"\nversion = \"1.0.0\"\nname = \"Overlays\"\n"
                        "[[target]]\ngame_id = \"SLUS-00001\"\ndisc_sha256 = \""
            + std::string(64, 'a') + "\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n";
        for (int i = 0; i < k_overlays; ++i) {
            const uint8_t* bytes = payloads.data() + size_t(i) * k_overlay_bytes;
            const std::string name = "data/part" + std::to_string(i) + ".bin";
            write_file(dir / "overlays" / name, bytes, k_overlay_bytes);
            const std::string digest
                = CorvaneV4::fingerprint_text(std::string_view(reinterpret_cast<const char*>(bytes), k_overlay_bytes));
            t += "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = " + std::to_string(size_t(i) * k_overlay_bytes)
                + "\nfile = \"" + name + "\"\nsha256 = \"" + digest + "\"\n";
        }
        write_file(manifest, t);
    }
};

const OverlayPackage& overlay_package()
{
    static const OverlayPackage p;
    return p;
}

void BM_ReadManifest20Overlays(benchmark::State& state)
{
    const OverlayPackage& p = overlay_package();
    std::string error;
    for (auto _ : state) {
        CorvaneV4::ModPackage package;
        if (!CorvaneV4::ModPackageManager::read_manifest(p.manifest, package, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(package.overlays.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.payloads.size()));
}

// The floor: every payload byte hashed once from memory, and the manifest parsed.
void BM_Sha256AndParse200MB(benchmark::State& state)
{
    const OverlayPackage& p = overlay_package();
    for (auto _ : state) {
        for (int i = 0; i < k_overlays; ++i) {
            uint8_t digest[32];
            psx_sha256_compute(p.payloads.data() + size_t(i) * k_overlay_bytes, k_overlay_bytes, digest);
            benchmark::DoNotOptimize(digest);
        }
        const toml::value v = toml::parse(p.manifest);
        benchmark::DoNotOptimize(&v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.payloads.size()));
}

// A mods folder of 200 installed packages with 2 KB manifests (the launcher's scan at
// start-up and after every install), beside toml11's parse of the same 200 files.
constexpr int k_scan_packages = 200;
constexpr size_t k_scan_manifest_bytes = 2048;

struct ScanFolder {
    ScratchDir dir;
    std::vector<std::filesystem::path> manifests;

    ScanFolder()
    {
        for (int i = 0; i < k_scan_packages; ++i) {
            const std::string id = "pack-" + std::to_string(i);
            std::string t = "format_version = 10\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"Pack " + id
                + "\"\n[[target]]\ngame_id = \"SLUS-00001\"\n";
            for (int f = 0; t.size() + 200 < k_scan_manifest_bytes; ++f) {
                const std::string n = std::to_string(f);
                t += "[[feature]]\nid = \"f" + n + "\"\nname = \"Feature " + n + "\"\ndefault_enabled = false\n"
                    + "[[option]]\nfeature = \"f" + n + "\"\nid = \"o\"\nlabel = \"Level\"\ntype = \"integer\"\n"
                    + "default = 1\nmin = 0\nmax = 9\n";
            }
            t += "description = \"" + std::string(k_scan_manifest_bytes - t.size() - 16, 'd') + "\"\n";
            // A top-level key after tables would belong to the last table: keep it first.
            t = t.substr(t.rfind("description = ")) + t.substr(0, t.rfind("description = "));
            const std::filesystem::path m = dir / "installed" / id / "1.0.0" / "manifest.toml";
            write_file(m, t);
            manifests.push_back(m);
        }
    }
};

const ScanFolder& scan_folder()
{
    static const ScanFolder f;
    return f;
}

void BM_Scan200Packages(benchmark::State& state)
{
    const ScanFolder& f = scan_folder();
    CorvaneV4::ModPackageManager m(f.dir.path());
    std::string error;
    for (auto _ : state) {
        if (!m.scan(&error) || m.catalogue.size() != size_t(k_scan_packages) || !m.scan_warnings.empty()) {
            state.SkipWithError(m.scan_warnings.empty() ? error.c_str() : m.scan_warnings[0].c_str());
            break;
        }
    }
}

void BM_Toml11Parse200Manifests(benchmark::State& state)
{
    const ScanFolder& f = scan_folder();
    for (auto _ : state) {
        for (const auto& p : f.manifests) {
            const toml::value v = toml::parse(p);
            benchmark::DoNotOptimize(&v);
        }
    }
}

// Effective selections over 50 packages, each enabled feature requiring one of the next
// package (a chain of 49 links walked in id order), as the launcher asks once per feature.
void BM_EffectiveSelections50(benchmark::State& state)
{
    using namespace CorvaneV4;
    ModPackageManager m;
    const auto name = [](int i) { return "pkg-" + std::string(i < 10 ? "0" : "") + std::to_string(i); };
    for (int i = 0; i < 50; ++i) {
        ModPackage& p = m.catalogue[name(i)]["1.0.0"];
        p.id = name(i);
        p.version = "1.0.0";
        for (const char* f : { "main", "extra", "core" }) {
            p.features.emplace_back();
            p.features.back().id = f;
        }
        ModConstraint c;
        c.feature = "main";
        c.kind = ModConstraintKind::requires_feature;
        c.requires_feature = "core";
        p.constraints.push_back(c);
        if (i + 1 < 50) {
            ModFeatureRequirement r;
            r.feature = "main";
            r.package = name(i + 1);
            r.version = "^1.0.0";
            r.requires_feature = "main";
            p.requirements.push_back(r);
        }
    }
    m.selections[name(0)].features["main"] = { true, true, {}, {} };
    for (auto _ : state) {
        std::vector<ModResolution::ImplicitFeature> implicit;
        const ModSelections s = m.effective_selections(&implicit);
        if (implicit.size() != 49) {
            state.SkipWithError("the chain did not switch on");
            break;
        }
        benchmark::DoNotOptimize(s.size());
    }
}

} // namespace

struct InflateData {
    std::vector<uint8_t> plain, stream;
};

// 8 MiB of the kind, and zlib's raw stream of it at level 6.
const InflateData& inflate_data(int kind)
{
    static InflateData data[3];
    InflateData& d = data[kind];
    if (!d.plain.empty())
        return d;
    constexpr size_t k_size = 8 << 20;
    std::mt19937 rng(1951);
    if (kind == 0) {
        static const char* k_words[] = { "the ", "package ", "installs ", "into ", "a ", "folder ", "of ", "its ",
            "own, ", "and ", "every ", "file ", "is ", "checked ", "before\n" };
        while (d.plain.size() < k_size) {
            const char* w = k_words[rng() % 15];
            d.plain.insert(d.plain.end(), w, w + std::strlen(w));
        }
    } else if (kind == 1) {
        d.plain = read_file_bytes("/proc/self/exe"); // machine code and its tables
        while (d.plain.size() < k_size)
            d.plain.insert(d.plain.end(), d.plain.begin(), d.plain.end());
    } else {
        while (d.plain.size() < k_size)
            d.plain.push_back(uint8_t(rng()));
    }
    d.plain.resize(k_size);
    z_stream z {};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    d.stream.resize(deflateBound(&z, uLong(d.plain.size())));
    z.next_in = d.plain.data();
    z.avail_in = uInt(d.plain.size());
    z.next_out = d.stream.data();
    z.avail_out = uInt(d.stream.size());
    deflate(&z, Z_FINISH);
    d.stream.resize(z.total_out);
    deflateEnd(&z);
    return d;
}

void BM_Inflate(benchmark::State& state)
{
    const InflateData& d = inflate_data(int(state.range(0)));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (!CorvaneV4::inflate_deflate(d.stream.data(), d.stream.size(), d.plain.size(), out) || out != d.plain) {
            state.SkipWithError("inflate failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * d.plain.size()));
}

void BM_ZlibInflate(benchmark::State& state)
{
    const InflateData& d = inflate_data(int(state.range(0)));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.resize(d.plain.size()); // as ours: an output of the declared size
        z_stream z {};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(d.stream.data());
        z.avail_in = uInt(d.stream.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        const int rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (rc != Z_STREAM_END || out != d.plain) {
            state.SkipWithError("zlib inflate failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * d.plain.size()));
}

// Peak resident memory of a forked child running fn, in KiB.
// Runs fn in a child process; its exit status (0 when fn returned) and resource usage.
int run_child(const std::function<void()>& fn, rusage& usage)
{
    const pid_t pid = fork();
    if (pid == 0) {
        fn();
        _exit(0);
    }
    int status = 0;
    usage = {};
    wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long child_peak_kib(const std::function<void()>& fn)
{
    rusage usage {};
    run_child(fn, usage);
    return usage.ru_maxrss;
}

// An archive of 190 MiB of incompressible bytes in 8 deflated entries (Python's zipfile), then
// its install into a fresh mods folder in a child process, whose peak memory is compared with
// the archive plus its largest entry.
void BM_InstallArchive200MB(benchmark::State& state)
{
    static ScratchDir dir;
    const std::filesystem::path archive = dir / "big.corvmod";
    if (!std::filesystem::exists(archive)) {
        const ProcessRun r = run_process({ "/usr/bin/python3", CORVANE_SOURCE_DIR "/tests/mods/packages/archives.py",
                                             "big", dir.path().string(), "190" },
            600000);
        if (r.status != 0) {
            state.SkipWithError("cannot make the archive");
            return;
        }
    }
    const double archive_mib = double(std::filesystem::file_size(archive)) / (1 << 20);
    const double largest_mib = 190.0 / 8;
    const long base = child_peak_kib([] { });
    long peak = 0;
    int round = 0;
    for (auto _ : state) {
        const std::filesystem::path root = dir / ("mods" + std::to_string(round++));
        peak = std::max(peak, child_peak_kib([&] {
            CorvaneV4::ModPackageManager m(root);
            if (!m.install_archive(archive, nullptr, nullptr, nullptr))
                _exit(1);
        }));
        state.PauseTiming();
        std::filesystem::remove_all(root);
        state.ResumeTiming();
    }
    state.counters["archive_MiB"] = archive_mib;
    state.counters["peak_MiB"] = double(peak - base) / 1024;
    state.counters["target_MiB"] = (archive_mib + largest_mib) * 1.1;
}

// 50 packages of one feature each: 200 plain 4-byte writes apiece at separate addresses,
// and 20 overlays of 2 KiB over separate disc sectors, their payload files in the folder.
void fill_plan_catalogue(CorvaneV4::ModPackageManager& m, const std::filesystem::path& root)
{
    using namespace CorvaneV4;
    for (int p = 0; p < 50; ++p) {
        ModPackage pkg;
        pkg.format_version = 10;
        pkg.id = "pack" + std::to_string(p);
        pkg.version = "1.0.0";
        pkg.name = pkg.id;
        pkg.root = root / pkg.id;
        std::filesystem::create_directories(pkg.root);
        pkg.targets.push_back({ "*", "", "" });
        ModFeature f;
        f.id = "f";
        f.name = "F";
        f.default_enabled = true;
        pkg.features.push_back(f);
        for (int i = 0; i < 200; ++i) {
            ModPatch w;
            w.feature = "f";
            w.address = 0x80010000u + uint64_t(p * 200 + i) * 8;
            w.expected = { 0, 0, 0, 0 };
            w.replace = { uint8_t(p), uint8_t(i), 1, 2 };
            w.order = i;
            pkg.patches.push_back(w);
        }
        if (p < 20) {
            ModOverlay o;
            o.feature = "f";
            o.target = ModPatchTarget::disc_user;
            o.offset = uint64_t(p) * 4096;
            std::vector<uint8_t> payload(2048, uint8_t(p));
            o.file = pkg.root / "overlay.bin";
            write_file(o.file, payload);
            o.size = payload.size();
            o.sha256 = fingerprint_text({ reinterpret_cast<const char*>(payload.data()), payload.size() });
            pkg.overlays.push_back(o);
        }
        m.catalogue[pkg.id]["1.0.0"] = std::move(pkg);
    }
}

void BM_Resolve50Packages(benchmark::State& state)
{
    static ScratchDir dir;
    CorvaneV4::ModPackageManager m(dir.path());
    fill_plan_catalogue(m, dir.path());
    for (auto _ : state) {
        CorvaneV4::ModResolution plan = m.resolve("SLUS-00001", "", "", true);
        if (!plan.ok || plan.writes.size() != 10000 || plan.overlays.size() != 20) {
            state.SkipWithError("plan not as built");
            break;
        }
        benchmark::DoNotOptimize(plan.fingerprint);
    }
}

// The conflict step alone, over the item lists of the same plan (each copy made untimed).
void BM_SettleConflicts10000Writes(benchmark::State& state)
{
    static ScratchDir dir;
    CorvaneV4::ModPackageManager m(dir.path());
    fill_plan_catalogue(m, dir.path());
    const CorvaneV4::ModResolution plan = m.resolve("SLUS-00001", "", "", true);
    for (auto _ : state) {
        state.PauseTiming();
        CorvaneV4::ModResolution items;
        items.writes = plan.writes;
        items.overlays = plan.overlays;
        state.ResumeTiming();
        CorvaneV4::settle_plan_conflicts(items);
        if (!items.errors.empty() || items.writes.size() != 10000) {
            state.SkipWithError("conflicts where none are");
            break;
        }
    }
}

// A raw Mode 2 track of about 700 MB (an ISO of one 600 MB file, wrapped by disc_mkraw) as a
// "psx-mode2" resource of one more package: every resolution reads, splits and hashes it.
void BM_Resolve50PackagesWith700MBDonor(benchmark::State& state)
{
    using namespace CorvaneV4;
    static ScratchDir dir;
    const std::filesystem::path raw = dir / "donor.bin";
    static uint64_t bodies_size = 0;
    static std::string bodies_sha;
    if (bodies_sha.empty()) {
        std::filesystem::create_directories(dir / "tree");
        const ProcessRun t = run_process({ "truncate", "-s", "600M", (dir / "tree/BIG.DAT").string() });
        const ProcessRun x = run_process({ "xorriso", "-as", "mkisofs", "-quiet", "-iso-level", "3", "-o",
                                             (dir / "donor.iso").string(), (dir / "tree").string() },
                                         600000);
        const ProcessRun r = run_process({ CORVANE_DISC_MKRAW, (dir / "donor.iso").string(), raw.string() }, 600000);
        std::filesystem::remove(dir / "donor.iso");
        std::filesystem::remove(dir / "tree/BIG.DAT");
        if (t.status != 0 || x.status != 0 || r.status != 0) {
            state.SkipWithError("cannot make the donor");
            return;
        }
        const std::vector<uint8_t> track = read_file_bytes(raw);
        std::vector<uint8_t> bodies;
        bodies.reserve(track.size() / 2352 * MOD_MODE2_BODY_BYTES);
        for (size_t at = 0; at + 2352 <= track.size(); at += 2352)
            bodies.insert(bodies.end(), track.begin() + ptrdiff_t(at + 16), track.begin() + ptrdiff_t(at + 2352));
        bodies_size = bodies.size();
        bodies_sha = fingerprint_text({ reinterpret_cast<const char*>(bodies.data()), bodies.size() });
    }
    ModPackageManager m(dir.path());
    fill_plan_catalogue(m, dir.path());
    ModPackage& donor = m.catalogue["pack0"]["1.0.0"];
    ModResource r;
    r.feature = "f";
    r.id = "donor";
    r.label = "Donor";
    r.format = "psx-mode2";
    r.size = int64_t(bodies_size);
    r.sha256 = bodies_sha;
    donor.resources.push_back(r);
    m.selections["pack0"].features["f"].resources["donor"] = raw.string();
    const long base = child_peak_kib([] { });
    long peak = 0;
    double cpu_seconds = 0;
    for (auto _ : state) {
        rusage usage {};
        const int status = run_child([&] {
            const ModResolution plan = m.resolve("SLUS-00001", "", "", false);
            if (!plan.ok || plan.resources.size() != 1)
                _exit(1);
        }, usage);
        if (status != 0) {
            state.SkipWithError("plan not as built");
            break;
        }
        peak = std::max(peak, usage.ru_maxrss);
        cpu_seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    state.counters["donor_MiB"] = double(bodies_size) / (1 << 20);
    state.counters["peak_MiB"] = double(peak - base) / 1024;
    // The resolution runs in the child, so its processor time is the child's.
    state.counters["child_cpu_s"] = cpu_seconds / double(std::max<int64_t>(state.iterations(), 1));
}

BENCHMARK(BM_Scan200Packages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Toml11Parse200Manifests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectiveSelections50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Toml11Parse64K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadManifest64K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadManifest50kFeatures)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sha256AndParse200MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadManifest20Overlays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate)->Arg(0)->Arg(1)->Arg(2)->ArgName("text0_code1_random2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Arg(2)->ArgName("text0_code1_random2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstallArchive200MB)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resolve50Packages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleConflicts10000Writes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resolve50PackagesWith700MBDonor)->Iterations(3)->Unit(benchmark::kMillisecond);
