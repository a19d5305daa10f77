// The audit of --audit-mod-plugins: every manifest.toml under the given folders is read and
// the plugin ids the manifests declare are compared with those registered, so a build can
// prove that none of its plugins is unreachable. Each folder's entries are visited in name
// order, so the report reads the same on every run.
#include "mods/runtime/mod_registry.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "mods/packages/mod_package_manager.h"

namespace fs = std::filesystem;

namespace CorvaneV4 {

namespace {

struct AuditWalk {
    ModPluginAudit& audit;
    std::set<std::string>& declared;

    void read(const fs::path& manifest)
    {
        ModPackage package;
        std::string error;
        if (!ModPackageManager::read_manifest(manifest, package, &error)) {
            // The reader's text starts with the manifest's path already.
            audit.errors.push_back(error);
            return;
        }
        audit.manifests++;
        for (const ModPlugin& p : package.plugins)
            declared.insert(p.id);
    }

    // False when a listing failed (ec set): the walk of the whole folder ends.
    bool walk(const fs::path& folder, std::error_code& ec)
    {
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(*it);
        if (ec)
            return false;
        std::sort(entries.begin(), entries.end(),
                  [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
        for (const fs::directory_entry& e : entries) {
            std::error_code kind_ec;
            // A linked folder is not entered (a link back up would never end).
            if (e.is_directory(kind_ec) && !e.is_symlink(kind_ec)) {
                if (!walk(e.path(), ec))
                    return false;
            } else if (e.path().filename() == "manifest.toml" && fs::is_regular_file(e.path(), kind_ec)) {
                read(e.path());
            }
        }
        return true;
    }
};

} // namespace

ModPluginAudit mod_audit_registered_plugins(const std::vector<std::string>& folders)
{
    ModPluginAudit audit;
    std::set<std::string> declared;
    AuditWalk walk{audit, declared};
    for (const std::string& folder : folders) {
        std::error_code ec;
        const fs::file_status status = fs::status(folder, ec);
        if (!fs::is_directory(status)) {
            // Say what is there instead, so a manifest or package file given in place of its
            // folder is plain.
            const char* why = fs::is_regular_file(status)
                                  ? "; this is a file: give the folder that holds the packages (each package a "
                                    "folder with its manifest.toml)"
                              : status.type() == fs::file_type::not_found ? "; nothing exists at this path"
                                                                          : "";
            audit.errors.push_back(folder + ": not a directory" + why);
            continue;
        }
        if (!walk.walk(folder, ec))
            audit.errors.push_back(folder + ": " + ec.message());
    }
    audit.declared.assign(declared.begin(), declared.end());
    for (const std::string& id : mod_registered_plugin_ids())
        if (!declared.count(id))
            audit.undeclared.push_back(id);
    return audit;
}

} // namespace CorvaneV4
