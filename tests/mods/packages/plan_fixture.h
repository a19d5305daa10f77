// Plans over packages built in memory: each package is put straight into the catalogue of a
// manager over a scratch mods root (its files, such as overlay payloads, written beneath
// it), so a test states exactly the items resolution sees. Plan texts are hashed by
// Python's hashlib for the expected fingerprints.
#pragma once

#include "mods/packages/mod_package_manager.h"

#include "tests/support/files.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Bytes from hex digit pairs ("00 01 ff"); a bad text fails the test.
std::vector<uint8_t> hex(const std::string& text);

// Items with the fields a test sets; the rest keep their defaults.
// A choice option whose choices are any texts (a stored value reaches the plan as it is).
CorvaneV4::ModOption choice(const std::string& feature, const std::string& id, const std::string& fallback,
                            const std::vector<std::string>& choices);
CorvaneV4::ModPlugin plugin(const std::string& feature, const std::string& id, int64_t order = 0,
                            bool local_view = false, bool input = false);
CorvaneV4::ModResource resource(const std::string& feature, const std::string& id);
CorvaneV4::ModDerivedDisc derived_disc(const std::filesystem::path& patch, const std::string& patch_sha256,
                                       int64_t output_size, const std::string& output_sha256);

struct PlanFolder {
    ScratchDir dir;
    CorvaneV4::ModPackageManager manager { dir.path() };

    // A package of format 10 targeting every game ("*"), in the catalogue; features as
    // {id, default_enabled} pairs, none giving a legacy package (off until enabled).
    CorvaneV4::ModPackage& add(const std::string& id, const std::vector<std::pair<std::string, bool>>& features,
                               const std::string& version = "1.0.0");
    // A plain patch of the feature: guard and replacement as hex.
    CorvaneV4::ModPatch& patch(CorvaneV4::ModPackage& package, const std::string& feature, uint64_t address,
                               const std::string& expected, const std::string& replace,
                               CorvaneV4::ModPatchTarget target = CorvaneV4::ModPatchTarget::main_exe);
    // An overlay whose payload file is written under the package root, with its size and
    // digest as installation recorded them.
    CorvaneV4::ModOverlay& overlay(CorvaneV4::ModPackage& package, const std::string& feature, uint64_t offset,
                                   const std::vector<uint8_t>& payload,
                                   CorvaneV4::ModPatchTarget target = CorvaneV4::ModPatchTarget::disc_user);
    CorvaneV4::ModSelection& select(const std::string& id) { return manager.selections[id]; }
    void set_feature(const std::string& id, const std::string& feature, bool on);

    CorvaneV4::ModResolution resolve(const std::string& disc_sha256 = "", bool skip_prepared = false) const
    {
        return manager.resolve("SLUS-00001", "", disc_sha256, skip_prepared);
    }
};

// Python's hashlib SHA-256 of the text, 64 lower-case hex digits.
std::string python_sha256(const std::string& text);
