// The Mods page and the mod widgets the launcher's mod views share: the ROM patch box, the
// installed packages with their versions and options, the features with their details, the
// option editors, the author line with its links, the searches, a feature's validation list
// and the prompts for the files a feature needs. Everything is read from and changed through
// the model's mod provider on every frame; nothing of a list survives its frame. Provider
// failures end in the model's mod_status line. UI thread, inside the Dear ImGui frame.
#pragma once

#include <cstdint>
#include <functional>

#include "launcher/core/skiff_launcher_c.h"

struct LauncherModel;
struct LauncherTheme;

// ---- The page ----

// The whole page: the ROM patch box, the failed packages, the view choice, then the Features
// view or the installed packages.
void page_mods_draw(LauncherModel* model, const LauncherTheme& theme);
void draw_rom_patch(LauncherModel* model, const LauncherTheme& theme);
// The installed packages view (features: the provider has a feature interface).
void draw_mod_packages(LauncherModel* model, const LauncherTheme& theme, bool features);
// The Features view: tool row, grouped list and the selected feature's details.
void draw_mod_features(LauncherModel* model, const LauncherTheme& theme);

// A package's option row; a change goes to the provider's set_option.
void draw_mod_package_option(LauncherModel* model, const SkiffLauncherCModPackage& package,
                             const SkiffLauncherCModOption& option);

// Asks for a package file of the provider's extension and installs it, the outcome in
// mod_status.
void mod_install_request(LauncherModel* model);
// A group's heading over a run of options: spacing, the text in the accent colour, a separator.
void mod_group_heading(const LauncherTheme& theme, const char* text);

// Whether the provider offers the five feature entries the Features view needs.
bool mod_has_feature_interface(const SkiffLauncherCModProvider* provider);

// ---- The feature list ----

struct ModFeatureListItem {
    int32_t index; // the provider's
    SkiffLauncherCModFeature feature;
};
// The list order: group, name, package id, feature id, each bytewise.
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b);
// Whether the feature matches the search text (name, id, group, author, description, package
// name and id, diagnostic, and the channel's word), ASCII letters in any case.
bool mod_feature_matches(const char* query, const SkiffLauncherCModFeature& feature);
// "Disable all": every listed feature that is on switched off, all of them switched back on
// when one fails; the outcome in mod_status.
void mod_disable_all_features(LauncherModel* model);

// ---- Shared widgets ----

// Whether the package matches the query (name, id, author, description); an empty query does.
bool mod_text_matches(const char* query, const SkiffLauncherCModPackage& package);
// The option's row editors: true when a new value was written to out (128 bytes).
bool draw_mod_text_option(const SkiffLauncherCModOption& option, char* out);
bool draw_mod_integer_option(const SkiffLauncherCModOption& option, char* out);
// The value the integer editor stores for v: clamped to the range, then snapped down to the
// step grid from the minimum (a step below 2 is 1). Exact for the whole 64-bit range.
int64_t mod_integer_snap(int64_t v, int64_t minimum, int64_t maximum, int64_t step);
// A feature's option row; a change goes to the provider's feature_set_option.
void draw_mod_feature_option(LauncherModel* model, const SkiffLauncherCModFeature& feature,
                             const SkiffLauncherCModOption& option);
// "by: " and the author text with each link's name, where it occurs, as a link to its page
// (only http and https addresses are links; any other is plain text).
void draw_linkified_mod_author(const char* author, const SkiffLauncherCModAuthorLink* links, int32_t count,
                               const LauncherTheme& theme);
// "Source: " and a link labelled label (or "Project page") to url.
void draw_mod_source_link(const char* label, const char* url, const LauncherTheme& theme);
// The feature's diagnostic text and the provider's validation findings for it.
void draw_mod_feature_diagnostics(const SkiffLauncherCModProvider* provider, const LauncherTheme& theme,
                                  const SkiffLauncherCModFeature& feature);

using ModResourceDone = std::function<void(const char* path, bool stored)>;
// Asks for the resource's file or folder and stores the choice through the provider; done
// (when given) is called after the answer, with null for a cancel.
void pick_mod_feature_resource(LauncherModel* model, const char* package_id, const char* feature_id,
                               const SkiffLauncherCModResource& resource, ModResourceDone done);
// Leads the user through every required resource of the feature without a path, from the
// resource at first on, one picker after the other; a cancel ends the chain with a note.
void prompt_missing_mod_resources(LauncherModel* model, const char* package_id, const char* feature_id,
                                  int32_t first);
