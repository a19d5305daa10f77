// The mod plan: what the runtime applies to one executable and one disc for the user's
// enabled features, worked out whole by resolution and never edited afterwards. A plain
// value; apart from `packages` (pointers into the catalogue that made it) and the shared
// media bytes of resources it owns everything, so it outlives later edits of the selections.
#pragma once

#include "mods/packages/mod_package.h"
#include "mods/packages/mod_selection.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace CorvaneV4 {

struct ModResolution {
    // One guarded write: plain (the whole guard replaced) when fields is empty, sparse (only
    // the fields stored, the rest of the guard compared) otherwise.
    struct Write {
        struct Field {
            uint64_t offset = 0; // from the write's address
            std::vector<uint8_t> bytes;
        };
        ModPatchTarget target = ModPatchTarget::main_exe;
        uint64_t address = 0; // guest address, or byte offset in the disc stream
        std::vector<uint8_t> expected;
        std::vector<uint8_t> replacement; // same length as expected; empty for a sparse write
        std::vector<Field> fields;        // ascending, inside the guard, not overlapping
        std::string package_id;
        std::string feature_id;
    };

    struct Overlay {
        ModPatchTarget target = ModPatchTarget::disc_raw;
        uint64_t offset = 0;
        std::vector<uint8_t> payload;
        std::string sha256;          // of payload
        std::string expected_sha256; // of the stock bytes covered; empty when unchecked
        std::string package_id;
        std::string feature_id;
    };

    struct DerivedDisc {
        std::string kind = "vcdiff";
        std::filesystem::path patch_path;
        std::string patch_sha256;
        uint64_t output_size = 0;
        std::string output_sha256;
        std::string package_id;
    };

    struct Plugin {
        std::string id;
        std::string package_id;
        std::string feature_id;
        bool netplay_local_view = false;
        bool netplay_input = false;
    };

    struct Resource {
        std::string package_id;
        std::string feature_id;
        std::string resource_id;
        std::filesystem::path path;
        std::string format;
        std::string sha256; // declared digest; empty when none
        std::shared_ptr<const std::vector<uint8_t>> media; // null when sha256 is empty
    };

    // A problem between two owners, or a feature requirement that cannot be met.
    struct Diagnostic {
        std::string message; // also in errors
        std::string resource; // "plugin:<id>", a contested byte, or "requirement:<package>/<feature>"
        std::string package_id;
        std::string feature_id;
        std::string other_package_id;
        std::string other_feature_id;
    };

    // A feature that is on only because an enabled feature requires it.
    struct ImplicitFeature {
        std::string package_id;
        std::string feature_id;
        std::string required_by_package_id;
        std::string required_by_feature_id;
    };

    bool ok = false;         // set last, only when resolution found no error
    std::string fingerprint; // 64 lower-case hex digits; empty unless ok
    std::vector<const ModPackage*> packages; // dependency order
    std::vector<Write> writes;
    std::vector<Overlay> overlays;
    std::vector<DerivedDisc> derived_discs;
    std::vector<Plugin> plugins;
    std::vector<Resource> resources;
    std::vector<Diagnostic> diagnostics;
    std::vector<ImplicitFeature> implicit_features;
    ModSelections selections; // the effective selections; filled only when ok
    std::vector<std::string> errors;

    ModResolution() = default;
    ModResolution(const ModResolution&) = default;
    ModResolution& operator=(const ModResolution&) = default;
    // A moved-from plan keeps ok and holds nothing else.
    ModResolution(ModResolution&& other) noexcept { take(other); }
    ModResolution& operator=(ModResolution&& other) noexcept
    {
        if (this != &other)
            take(other);
        return *this;
    }

private:
    void take(ModResolution& other) noexcept;
};

} // namespace CorvaneV4
