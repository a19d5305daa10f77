// The fake mod provider (see fake_mod_provider.h). Getters copy the held records whole, so a
// fetch costs one record copy, as a provider's should; unknown ids and indices out of range
// answer 0 and leave the caller's record alone.
#include "tests/support/fake_mod_provider.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Serves the launcher's mod provider table from plain vectors held in a FakeModProvider. The
// table's functions are lambdas without captures, so each finds its provider again through the
// user pointer. Getters read the vectors; functions that change something go through mutated(),
// which logs the call and decides its result, and where a change is modelled the lambda then edits
// the held record, so later getters show it. A test fills the vectors with add_package and then
// add_feature, and offer_all adds the optional entries.
FakeModProvider* self(void* user) { return static_cast<FakeModProvider*>(user); }

// N is deduced from the array, so text is cut to N-1 characters and terminated. A plain pointer
// does not compile here, which keeps the size right.
template <size_t N> void put(char (&dst)[N], const std::string& text)
{
    std::snprintf(dst, N, "%s", text.c_str());
}

// A raw byte copy, so T must be a plain C record.
template <class T> int32_t row(const std::vector<T>& rows, int32_t index, T* out)
{
    if (!out || index < 0 || size_t(index) >= rows.size())
        return 0;
    std::memcpy(out, &rows[size_t(index)], sizeof *out);
    return 1;
}

// Keeps null apart from "" in the log, and avoids building a std::string from null, which is
// undefined.
std::string text(const char* s) { return s ? s : "(null)"; }

// The pointer leads into the vector, so it holds only until that vector grows or is replaced. A
// null id finds nothing.
SkiffLauncherCModOption* find_option(std::vector<SkiffLauncherCModOption>& options, const char* id)
{
    for (SkiffLauncherCModOption& o : options)
        if (id && std::strcmp(o.id, id) == 0)
            return &o;
    return nullptr;
}

// An owner keeps the choices of all its options in one list, with choice_option[i] naming the
// option choices[i] belongs to, so both vectors must have the same length. `index` counts within
// one option: with choice_option a, b, a, index 1 of "a" is choices[2].
template <class Owner> int32_t choice_of(Owner* f, const char* option_id, int32_t index, SkiffLauncherCModChoice* out)
{
    if (!f || !option_id || !out || index < 0)
        return 0;
    int32_t n = 0;
    for (size_t i = 0; i < f->choices.size(); i++)
        if (f->choice_option[i] == option_id && n++ == index) {
            *out = f->choices[i];
            return 1;
        }
    return 0;
}

} // namespace

FakeModProvider::FakeModProvider()
{
    SkiffLauncherCModProvider& t = table;
    // The table is good only while this object stays at this address.
    t.user = this;
    t.package_count = [](void* u) { return int32_t(self(u)->packages.size()); };
    // Not done with row(), because the record is one member of FakeModPackage and not the vector's
    // element.
    t.package_get = [](void* u, int32_t i, SkiffLauncherCModPackage* out) {
        FakeModProvider* p = self(u);
        if (!out || i < 0 || size_t(i) >= p->packages.size())
            return 0;
        *out = p->packages[size_t(i)].record;
        return 1;
    };
    t.option_get = [](void* u, const char* pkg, int32_t i, SkiffLauncherCModOption* out) {
        FakeModPackage* p = self(u)->package(pkg);
        return p ? row(p->options, i, out) : 0;
    };
    t.choice_get = [](void* u, const char* pkg, const char* option, int32_t i, SkiffLauncherCModChoice* out) {
        return choice_of(self(u)->package(pkg), option, i, out);
    };
    t.version_count = [](void* u, const char* pkg) {
        FakeModPackage* p = self(u)->package(pkg);
        return p ? int32_t(p->versions.size()) : 0;
    };
    t.version_get = [](void* u, const char* pkg, int32_t i, SkiffLauncherCModVersion* out) {
        FakeModPackage* p = self(u)->package(pkg);
        return p ? row(p->versions, i, out) : 0;
    };
    t.install = [](void* u, const char* path) { return self(u)->mutated("install(" + text(path) + ")"); };
    t.remove = [](void* u, const char* pkg, const char* version) {
        return self(u)->mutated("remove(" + text(pkg) + "," + text(version) + ")");
    };
    // The switch is carried to the package's features only when the call was accepted. An unknown
    // or null package is still logged and answers mutated()'s result; the lookup fails for null,
    // so strcmp never gets it.
    t.enable = [](void* u, const char* pkg, int32_t on) {
        FakeModProvider* p = self(u);
        const int r = p->mutated("enable(" + text(pkg) + "," + std::to_string(on) + ")");
        if (r && p->package(pkg))
            for (FakeModFeature& f : p->features)
                if (std::strcmp(f.record.package_id, pkg) == 0)
                    f.record.enabled = on != 0;
        return r;
    };
    t.select = [](void* u, const char* pkg, const char* version) {
        return self(u)->mutated("select(" + text(pkg) + "," + text(version) + ")");
    };
    t.set_option = [](void* u, const char* pkg, const char* option, const char* value) {
        FakeModProvider* p = self(u);
        const int r = p->mutated("set_option(" + text(pkg) + "," + text(option) + "," + text(value) + ")");
        FakeModPackage* pk = p->package(pkg);
        // The option is looked up only for an accepted call with a known package and a value, so a
        // null value is logged but never stored.
        if (SkiffLauncherCModOption* o = r && pk && value ? find_option(pk->options, option) : nullptr)
            put(o->value, value);
        return r;
    };
    t.commit = [](void* u, const char* image) { return self(u)->mutated("commit(" + text(image) + ")"); };
    // Points into error_text, so the pointer holds only until that string changes or the provider
    // goes.
    t.error = [](void* u) { return self(u)->error_text.c_str(); };
    t.feature_count = [](void* u) { return int32_t(self(u)->features.size()); };
    t.feature_get = [](void* u, int32_t i, SkiffLauncherCModFeature* out) {
        FakeModProvider* p = self(u);
        // Counted before the checks, so refused fetches count too. fail_feature_index then makes
        // one existing row refuse, for tests of a fetch that fails midway.
        p->feature_get_calls++;
        if (!out || i < 0 || size_t(i) >= p->features.size() || i == p->fail_feature_index)
            return 0;
        std::memcpy(out, &p->features[size_t(i)].record, sizeof *out);
        return 1;
    };
    t.feature_option_get = [](void* u, const char* pkg, const char* feat, int32_t i, SkiffLauncherCModOption* out) {
        FakeModFeature* f = self(u)->feature(pkg, feat);
        return f ? row(f->options, i, out) : 0;
    };
    t.feature_choice_get = [](void* u, const char* pkg, const char* feat, const char* option, int32_t i,
                              SkiffLauncherCModChoice* out) { return choice_of(self(u)->feature(pkg, feat), option, i, out); };
    // The call is logged, and the token moved if it was accepted, before the feature is looked up;
    // an unknown feature therefore leaves a trace in the log but answers 0.
    t.feature_enable = [](void* u, const char* pkg, const char* feat, int32_t on) {
        FakeModProvider* p = self(u);
        const int r = p->mutated("feature_enable(" + text(pkg) + "," + text(feat) + "," + std::to_string(on) + ")");
        FakeModFeature* f = p->feature(pkg, feat);
        if (r && f) {
            f->record.enabled = on != 0;
            if (FakeModPackage* pk = p->package(pkg)) {
                // The package counts as enabled while at least one of its features is. With two
                // on, switching one off leaves 1, and switching off the second gives 0. The
                // feature's own flag must be set before this loop reads it.
                pk->record.enabled = 0;
                for (const FakeModFeature& g : p->features)
                    if (std::strcmp(g.record.package_id, pkg) == 0 && g.record.enabled)
                        pk->record.enabled = 1;
            }
        }
        return f ? r : 0;
    };
    t.feature_set_option = [](void* u, const char* pkg, const char* feat, const char* option, const char* value) {
        FakeModProvider* p = self(u);
        const int r = p->mutated("feature_set_option(" + text(pkg) + "," + text(feat) + "," + text(option) + "," +
                                 text(value) + ")");
        FakeModFeature* f = p->feature(pkg, feat);
        SkiffLauncherCModOption* o = f ? find_option(f->options, option) : nullptr;
        if (r && o && value)
            put(o->value, value);
        // An unknown feature or option answers 0 here, while set_option above answers mutated()'s
        // result even then.
        return o ? r : 0;
    };
    t.diagnostic_count = [](void* u, const char* pkg, const char* feat) {
        FakeModFeature* f = self(u)->feature(pkg, feat);
        return f ? int32_t(f->diagnostics.size()) : 0;
    };
    t.diagnostic_get = [](void* u, const char* pkg, const char* feat, int32_t i, SkiffLauncherCModDiagnostic* out) {
        FakeModFeature* f = self(u)->feature(pkg, feat);
        return f ? row(f->diagnostics, i, out) : 0;
    };
    t.commit_netplay = [](void* u, const char* image) {
        return self(u)->mutated("commit_netplay(" + text(image) + ")");
    };
    t.feature_resource_count = [](void* u, const char* pkg, const char* feat) {
        FakeModFeature* f = self(u)->feature(pkg, feat);
        return f ? int32_t(f->resources.size()) : 0;
    };
    t.feature_resource_get = [](void* u, const char* pkg, const char* feat, int32_t i, SkiffLauncherCModResource* out) {
        FakeModFeature* f = self(u)->feature(pkg, feat);
        return f ? row(f->resources, i, out) : 0;
    };
    t.feature_resource_set_path = [](void* u, const char* pkg, const char* feat, const char* res, const char* path) {
        FakeModProvider* p = self(u);
        const int r = p->mutated("feature_resource_set_path(" + text(pkg) + "," + text(feat) + "," + text(res) +
                                 "," + text(path) + ")");
        FakeModFeature* f = p->feature(pkg, feat);
        if (!f || !res)
            return 0;
        for (SkiffLauncherCModResource& rc : f->resources)
            if (std::strcmp(rc.id, res) == 0) {
                // A null path is logged and answers the result, but the stored path stays.
                if (r && path)
                    put(rc.path, path);
                return r;
            }
        return 0;
    };
}

// The constructor leaves these entries unset, so a test chooses whether its provider offers them.
void FakeModProvider::offer_all()
{
    table.package_extension = ".corvmod";
    table.package_description = "Corvane mod package (.corvmod)";
    table.failed_count = [](void* u) { return int32_t(self(u)->failed.size()); };
    table.failed_get = [](void* u, int32_t i, SkiffLauncherCModDiagnostic* out) { return row(self(u)->failed, i, out); };
    table.prepare = [](void* u, const char* image) {
        FakeModProvider* p = self(u);
        // Logged directly and not through mutated(): the refuse list does not apply and the token
        // stays, so preparing does not itself look like a change.
        p->calls.push_back("prepare(" + text(image) + ")");
        return int32_t(p->prepare_result);
    };
    table.plan_token = [](void* u) { return self(u)->token; };
}

// Keeps packages sorted by id, which the binary search relies on: "b" added to "a" and "c" lands
// between them, and an equal id goes after the existing one. The reference returned holds only
// until the next package is added.
FakeModPackage& FakeModProvider::add_package(const std::string& id, const std::string& name, const std::string& version)
{
    FakeModPackage p{};
    put(p.record.id, id);
    put(p.record.name, name);
    put(p.record.version, version);
    put(p.record.author, "Test Author");
    p.record.removable = 1;
    SkiffLauncherCModVersion v{};
    put(v.version, version);
    v.current = 1;
    p.versions.push_back(v);
    auto at = std::upper_bound(packages.begin(), packages.end(), id,
                               [](const std::string& a, const FakeModPackage& b) { return a < b.record.id; });
    return *packages.insert(at, p);
}

FakeModFeature& FakeModProvider::add_feature(const std::string& package_id, const std::string& id, bool hidden,
                                             bool enabled)
{
    FakeModFeature f{};
    put(f.record.id, id);
    put(f.record.package_id, package_id);
    put(f.record.name, id);
    put(f.record.group, "General");
    f.record.hidden = hidden;
    f.record.enabled = enabled;
    // Version, name and author are copied now, so the package must be added first, or they stay
    // empty; later edits to the package do not reach the feature.
    if (const FakeModPackage* p = package(package_id.c_str())) {
        put(f.record.package_version, p->record.version);
        put(f.record.package_name, p->record.name);
        put(f.record.author, p->record.author);
    }
    // Groups features by package in id order, and within a package keeps the order they were added
    // in.
    auto at = std::upper_bound(features.begin(), features.end(), package_id,
                               [](const std::string& a, const FakeModFeature& b) { return a < b.record.package_id; });
    return *features.insert(at, f);
}

FakeModPackage* FakeModProvider::package(const char* id)
{
    for (FakeModPackage& p : packages)
        if (id && std::strcmp(p.record.id, id) == 0)
            return &p;
    return nullptr;
}

FakeModFeature* FakeModProvider::feature(const char* package_id, const char* feature_id)
{
    for (FakeModFeature& f : features)
        if (package_id && feature_id && std::strcmp(f.record.package_id, package_id) == 0 &&
            std::strcmp(f.record.id, feature_id) == 0)
            return &f;
    return nullptr;
}

// An entry in `refuse` must equal the whole logged text, such as "enable(pkg,1)", to make that one
// call answer 0; other calls answer mutator_result. Refused calls are logged too.
int FakeModProvider::mutated(const std::string& call)
{
    calls.push_back(call);
    const int r = std::find(refuse.begin(), refuse.end(), call) != refuse.end() ? 0 : mutator_result;
    // Only an accepted call moves the token, so two equal readings of plan_token mean no change
    // was accepted between them.
    if (r)
        token++;
    return r;
}
