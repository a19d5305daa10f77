// Which mod features and packages the Mods page and its Features view list: a feature its
// manifest marks hidden is concealed while the provider's conceal_hidden is set, and
// otherwise shown only while it is on (so that it can be switched off). The pages call these
// for every drawn row on every frame. The package filter walks the features once per frame
// for all packages (the front end marks each frame); the others fetch their records afresh.
#pragma once

#include "launcher/core/skiff_launcher_c.h"

// 1 when the feature is hidden and the provider conceals hidden features; 0 otherwise,
// also for a null provider or feature.
int launcher_mod_feature_concealed(const SkiffLauncherCModProvider* provider, const SkiffLauncherCModFeature* feature);

// Whether the feature is shown: a visible one always, a hidden one only while it is on and
// the provider (when there is one) does not conceal hidden features. 0 for a null feature.
int launcher_mod_feature_listed(const SkiffLauncherCModProvider* provider, const SkiffLauncherCModFeature* feature);

// Whether the package is shown: only a package whose every feature is hidden disappears, and
// only while the provider conceals hidden features; one without features stays. Listed too
// without a provider, a feature getter or an id. The answer comes from one walk of the
// features made at the frame's first call (again for another provider or feature count).
int launcher_mod_package_listed(const SkiffLauncherCModProvider* provider, const char* package_id);
// A new frame: the next package filter walks the features again.
void launcher_mod_listing_new_frame(void);

// The number of features shown (0 without a provider or its feature getters).
int launcher_mod_listed_feature_count(const SkiffLauncherCModProvider* provider);
