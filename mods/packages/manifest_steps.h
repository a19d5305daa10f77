// The steps of one manifest read, in the order read_manifest runs them; each fails through
// manifest_fail or the TOML library's exceptions. Internal to mods/packages/.
#pragma once

#include "mods/packages/manifest_keys.h"

namespace CorvaneV4 {

// The package keys with their checks, author links, targets, dependencies and conflicts.
void manifest_read_package_keys(ManifestRead& read);
// The [[feature]] entries, or the legacy feature when the top level has no feature key.
void manifest_read_features(ManifestRead& read);

} // namespace CorvaneV4
