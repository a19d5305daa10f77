// The steps of ModPackageManager::resolve after the package checks: each active package's
// writes and derived discs, then its overlays, plugins and resources; the settling of
// conflicts between owners; the plan text the fingerprint hashes. Every step appends its
// failures to plan.errors and goes on, so one resolution reports all it finds. Internal to
// mods/packages/.
#pragma once

#include "mods/packages/mod_package.h"
#include "mods/packages/mod_resolution.h"
#include "mods/packages/mod_selection.h"

#include <cstdint>
#include <map>
#include <string>

namespace CorvaneV4 {

// package id -> the catalogue version that is active in the plan.
using ModActivePackages = std::map<std::string, const ModPackage*>;

struct ModPlanInputs {
    const ModActivePackages* active = nullptr;
    const ModSelections* selections = nullptr; // the effective selections
    bool skip_prepared_resources = false;
};

// The resolver id of a package whose `resolver` is "builtin:" and an id; false for the
// declarative route.
bool mod_builtin_resolver_id(const ModPackage& package, std::string& id);

// The option value text plus addend, encoded as an unsigned value of the encoding's range;
// false for a text that is not canonical decimal, an overflowing sum or one out of range.
bool mod_encode_option_value(const std::string& text, int64_t addend, ModValueEncoding encoding, uint64_t& out);

// Appends the package's derived discs and writes: from its manifest, or from the built-in
// resolver its `resolver` names.
void plan_package_writes(const ModPackage& package, const ModPlanInputs& in, ModResolution& plan);
// Appends the package's overlays (each payload read and verified), its plugins (each must be
// registered) and its selected resources (media loaded and verified when a digest is given).
void plan_package_items(const ModPackage& package, const ModPlanInputs& in, ModResolution& plan);

// "main_exe:0x8001a2b4-0x8001a2b5": the one byte at address of the target.
std::string byte_resource(ModPatchTarget target, uint64_t address);
// Drops duplicates and refuses the later of two clashing items, with a diagnostic and an
// error for each refusal; more than one derived disc is an error.
void settle_plan_conflicts(ModResolution& plan);

// The canonical text of a finished plan, whose SHA-256 is its fingerprint.
std::string mod_plan_text(const ModResolution& plan, const std::string& disc_sha256, const ModSelections& selections);

} // namespace CorvaneV4
