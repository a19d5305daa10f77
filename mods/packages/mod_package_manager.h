// The mod package manager. Its static manifest reader is the one code that turns a
// package's manifest.toml into a ModPackage; the catalogue, selections and resolution
// join it here as they are built. No operation throws: each returns bool and gives its
// error text through an optional trailing pointer.
#pragma once

#include "mods/packages/mod_package.h"

#include <filesystem>
#include <string>

namespace CorvaneV4 {

class ModPackageManager {
public:
    // Reads manifest (a manifest.toml) into out, checking every rule of the format. False on
    // the first failure, with "<manifest path>: <message>" in *error when error is not null
    // (the TOML library's own text for syntax errors, missing keys and wrong types); out is
    // then partly filled and to be discarded.
    static bool read_manifest(const std::filesystem::path& manifest, ModPackage& out, std::string* error);
};

} // namespace CorvaneV4
