// The launcher's mod provider: the one table of plain functions through which the launcher
// lists, installs, removes, enables and configures mod packages, picks feature resources,
// sees conflicts and commits the plan (offline or for a netplay match). Every listing reads
// the live catalogue and selections; every edit saves "state.toml" and re-resolves the plan
// the launcher shows; failures leave their text for the table's error slot. Texts are cut to
// their field at a UTF-8 character boundary. Main thread (the launcher's) only.
#pragma once

#include <string>

#include "launcher/core/skiff_launcher_c.h"

// The table handed to the launcher; its words never change but the hidden-features switch.
const SkiffLauncherCModProvider* mod_runtime_launcher_provider(void);

// The table's functions; each takes the table's user word first and ignores it. Listing:
extern "C" {
int32_t provider_package_count(void* u);
int32_t provider_package_get(void* u, int32_t index, SkiffLauncherCModPackage* out);
int32_t provider_option_get(void* u, const char* package_id, int32_t index, SkiffLauncherCModOption* out);
int32_t provider_choice_get(void* u, const char* package_id, const char* option_id, int32_t index,
                            SkiffLauncherCModChoice* out);
int32_t provider_version_count(void* u, const char* package_id);
int32_t provider_version_get(void* u, const char* package_id, int32_t index, SkiffLauncherCModVersion* out);
int32_t provider_feature_count(void* u);
int32_t provider_feature_get(void* u, int32_t index, SkiffLauncherCModFeature* out);
int32_t provider_feature_option_get(void* u, const char* package_id, const char* feature_id, int32_t index,
                                    SkiffLauncherCModOption* out);
int32_t provider_feature_choice_get(void* u, const char* package_id, const char* feature_id, const char* option_id,
                                    int32_t index, SkiffLauncherCModChoice* out);
int32_t provider_diagnostic_count(void* u, const char* package_id, const char* feature_id);
int32_t provider_diagnostic_get(void* u, const char* package_id, const char* feature_id, int32_t index,
                                SkiffLauncherCModDiagnostic* out);
int32_t provider_feature_resource_count(void* u, const char* package_id, const char* feature_id);
int32_t provider_feature_resource_get(void* u, const char* package_id, const char* feature_id, int32_t index,
                                      SkiffLauncherCModResource* out);
const char* provider_error(void* u);
// Editing (each saves "state.toml" and re-resolves) and committing:
int32_t provider_install(void* u, const char* archive_path);
int32_t provider_remove(void* u, const char* package_id, const char* version);
int32_t provider_enable(void* u, const char* package_id, int32_t on);
int32_t provider_select(void* u, const char* package_id, const char* version);
int32_t provider_set_option(void* u, const char* package_id, const char* option_id, const char* value);
int32_t provider_feature_enable(void* u, const char* package_id, const char* feature_id, int32_t on);
int32_t provider_feature_set_option(void* u, const char* package_id, const char* feature_id, const char* option_id,
                                    const char* value);
int32_t provider_feature_resource_set_path(void* u, const char* package_id, const char* feature_id,
                                           const char* resource_id, const char* path);
int32_t provider_commit(void* u, const char* disc_path);
int32_t provider_commit_netplay(void* u, const char* disc_path);
}

namespace CorvaneV4 {

void mod_runtime_set_hide_hidden_features(bool on);

} // namespace CorvaneV4

namespace CorvaneV4::mod_provider {

// Copies text into a field of size bytes, cut to size - 1 at a character boundary, terminated.
void copy_text(char* field, size_t size, const std::string& text);

} // namespace CorvaneV4::mod_provider
