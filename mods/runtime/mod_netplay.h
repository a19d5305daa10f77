// The mod runtime's netplay side: whether peers agree mod content, the plans a match runs
// instead of the offline one (the title's own plan, the lobby host's mods proved by
// fingerprint, a LAN plan with a verified fingerprint, or only the features that touch one
// player's own view), the vanilla clearing they all start from, the feature text in which a
// host's features and options travel, and the return to the offline selections after a
// match. Main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mods/runtime/psx_mod_netplay.h"

struct PsxLobbyMatchCaps;

namespace CorvaneV4 {

class ModPackageManager;
struct ModResolution;

void mod_runtime_set_netplay_content_negotiation(bool on);
bool mod_runtime_netplay_content_negotiation(void);

// Commits the empty plan (a vanilla session) and ends a profile session; never fails.
bool mod_runtime_clear_for_netplay(std::string* error);

// The feature text: ","-separated tokens "feature[=option~value+option~value]".
void feat_token_split(const std::string& token, std::string& feature, std::string& options);
bool feat_csv_wants(const char* feats, const std::string& feature);
// Sets the options the text's first token for the feature gives; true without one.
bool feat_csv_apply_options(ModPackageManager& manager, const std::string& package_id, const std::string& feature_id,
                            const char* feats, std::string* error);

// The title plan: the settings selection of the profile's options feature (over the declared
// defaults when the caps hold an offer, else over the local values) and its fingerprint.
bool prepare_profile_settings(const ZUDIvaNetplayProfile& profile, const PsxLobbyMatchCaps* caps,
                              ModResolution& plan, std::string& fingerprint, std::string* error);
bool mod_runtime_netplay_settings_fingerprint(const PsxLobbyMatchCaps* caps, std::string& fingerprint,
                                              std::string* error);
bool mod_runtime_commit_netplay(const std::filesystem::path& disc, std::string* error);
// The same over given caps instead of the lobby's current ones (null: none).
bool mod_runtime_commit_netplay_with(const PsxLobbyMatchCaps* caps, const std::filesystem::path& disc,
                                     std::string* error);

// The host's plan from the lobby caps (the LAN plan without them).
bool mod_runtime_commit_for_netplay(const std::filesystem::path& disc, std::string* error);
bool mod_runtime_commit_for_netplay_with(const PsxLobbyMatchCaps* caps, const std::filesystem::path& disc,
                                         std::string* error);
// The local plan for a LAN match; it must resolve to a verified (portable) fingerprint.
bool mod_runtime_commit_for_direct_netplay(const std::filesystem::path& disc, std::string* error);
// Only the features that touch this player's own view or input, else a vanilla session.
bool mod_runtime_commit_netplay_view(const std::filesystem::path& disc, std::string* error);
// The package/feature keys of the plan whose every item affects only this player's view or input.
std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution& plan);
// An own-view plan with at least one plugin is committed (the renderer then draws only the
// local player's view).
bool mod_runtime_netplay_view_active(void);
// An own-view plan with a plugin marked for netplay input is committed.
bool mod_runtime_netplay_input_active(void);
// After a match: the offline selections come back (a lobby rematch commits again).
void mod_runtime_end_netplay(void);

} // namespace CorvaneV4
