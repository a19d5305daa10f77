"""A ctypes mirror of the launcher's C interface records, written from their field tables
(field order, types, widths), not from the header. `layout` prints every record's size and
each field's offset and size, one "Record.field offset size" line each; `c-source` prints a C
program that includes the header and prints the same lines for the same fields, so the two
outputs must agree line for line on x86-64."""
import ctypes as C
import sys

i32, u32, u64, i64, f32, u8 = C.c_int32, C.c_uint32, C.c_uint64, C.c_int64, C.c_float, C.c_uint8
ptr = C.c_void_p  # every text, list, record pointer and callback is one pointer word


def chars(n):
    return C.c_char * n


def rec(name, fields):
    return type(name, (C.Structure,), {"_fields_": fields})


NetplayLaunch = rec("SkiffLauncherCNetplayLaunch", [
    ("active", i32), ("local_slot", i32), ("local_port", i32), ("bind_address", chars(64)),
    ("peer_address", chars(64)), ("session_id", u32), ("input_delay", i32), ("input_prediction", i32),
    ("seat_count", i32), ("local_index", i32), ("player_count", i32), ("force_input_relay", i32),
    ("force_turn", i32), ("rollback", i32), ("spectator", i32), ("spectator_relay_slot", i32),
    ("guest_memcard_active", i32), ("host_spectates", i32), ("plan_valid", i32), ("wire_mask", i32),
    ("wire_seat", i32 * 8), ("relay_via_host", i32)])

Settings = rec("SkiffLauncherCSettings", [
    ("output_method", i32), ("window_scale", i32), ("fullscreen", i32), ("ignore_aspect_ratio", i32),
    ("linear_filtering", i32), ("widescreen", i32), ("enable_audio", i32), ("audio_freq", i32), ("volume", i32),
    ("player_source", i32 * 8), ("player_deadzone", i32 * 8), ("skip_launcher", i32), ("msu1_enabled", i32),
    ("msu1_dir", chars(512)), ("pad_mode", i32 * 8), ("display_aspect", i32), ("window_width", i32),
    ("renderer_index", i32), ("supersampling", i32), ("antialiasing", i32), ("texture_filter", i32),
    ("screen_kind", i32), ("frame_interpolation", i32), ("interp_fps", i32), ("spu_hq", i32), ("skip_fmv", i32),
    ("turbo_loads", i32), ("language", i32), ("bios_path", chars(512)), ("memcard_path", chars(512) * 2),
    ("memcard_enabled", i32 * 2), ("audio_device", chars(128)), ("tpak_rom_path", chars(512) * 4),
    ("tpak_save_path", chars(512) * 4), ("tpak_enabled", i32 * 4), ("mouse_source", i32),
    ("mouse_sensitivity", f32), ("mouse_invert_x", i32), ("mouse_invert_y", i32), ("mouse_binds", i32 * 3),
    ("integer_scale", i32), ("hdpack_enabled", i32), ("hdpack_dir", chars(512)), ("ws_cells", i32),
    ("adaptive_view", i32), ("player_name", chars(64)), ("netplay_launch", NetplayLaunch),
    ("player_pad_guid", chars(40) * 8), ("gyro_sensitivity", f32), ("sharp_fractional", i32),
    ("affine_smoothing", i32), ("solar_zip", chars(16)), ("solar_country", chars(8)), ("solar_source", i32),
    ("solar_manual_step", i32), ("solar_full_sun", i32), ("display_layout", i32), ("geometry_correction", i32),
    ("perspective_textures", i32), ("multitap", i32), ("multitap_analog", i32), ("assist_enabled", i32),
    ("key_binds", (i32 * 24) * 8), ("pad_binds", (i32 * 24) * 8), ("fast_forward_speed", i32),
    ("assist_keys", i32 * 8), ("assist_buttons", i32 * 8), ("rewind_depth", i32), ("rewind_interval", i32),
    ("identity_name", chars(64)), ("shader_path", chars(512)), ("fmv_filter", i32), ("vsync", i32),
    ("rom_patch_enabled", i32), ("rom_patch_path", chars(512)), ("patched_source_path", chars(512)),
    ("patched_sha1", chars(41)), ("patched_crc32", chars(9)), ("rewind_enabled", i32), ("disc_number", i32),
    ("virtual_stylus", i32), ("frame_blend", i32), ("run_ahead", i32), ("renderer_id", chars(64)),
    ("player_pad_bound", i32 * 8), ("scanlines", i32), ("scanline_strength", i32), ("netplay_view", i32),
    ("internal_resolution", i32), ("zapper_mouse_setting", i32), ("zapper_crosshair_setting", i32),
    ("dynamic_resolution", i32), ("dynamic_resolution_min", i32), ("render_thread", i32),
    ("present_thread", i32), ("smooth_motion", i32), ("quality_preset", i32), ("quality_base_preset", i32)])

Disc = rec("SkiffLauncherCDisc", [("number", i32), ("label", ptr), ("suggested_path", ptr)])
DiscVerify = rec("SkiffLauncherCDiscVerify", [
    ("serial", chars(16)), ("region", chars(8)), ("iso_header_ok", i32), ("verdict", i32), ("track_count", i32),
    ("expected_match", i32), ("fingerprint", chars(65)), ("note", chars(160))])
BiosVerify = rec("SkiffLauncherCBiosVerify", [
    ("ok", i32), ("needs_build", i32), ("message", chars(160)), ("needs_prepare", i32), ("not_required", i32)])
Memcard = rec("SkiffLauncherCMemcard", [("formatted", i32), ("blocks_used", i32), ("block_used", u8 * 15)])

# The game information: (field, type) in the record's order, texts, lists and callbacks as
# pointers.
T, F, P = ptr, i32, ptr
GameInfo = rec("SkiffLauncherCGameInfo", [
    ("title", T), ("subtitle", T),
    ("rom_crc32", u32), ("rom_crc32_valid", F), ("rom_sha256", P), ("rom_sha256_count", u64), ("rom_sha1", P),
    ("rom_sha1_count", u64),
    ("has_widescreen", F), ("max_players", i32), ("has_msu1", F), ("msu1_note", T), ("msu1_patch_path", T),
    ("sram_path", T), ("console_name", T), ("console_id", T), ("config_path", T), ("bindings_path", T),
    ("offers_pad_mode", F), ("offers_analog", F), ("pad_kind", i32), ("has_transfer_pak", F),
    ("aspect_flags", i32), ("offers_window_scale", F), ("offers_renderer", F), ("offers_internal_resolution", F),
    ("offers_antialiasing", F), ("offers_texture_filter", F), ("offers_screen_model", F),
    ("offers_frame_interpolation", F), ("offers_hq_spu", F), ("offers_skip_fmv", F), ("uses_bios", F),
    ("offers_deadzone", F), ("media_noun", T), ("languages", P), ("language_count", i32), ("disc_verify", P),
    ("memcard_inspect", P), ("boxart_path", T), ("aspect_labels", P), ("aspect_label_count", i32),
    ("aspect_experimental", F), ("audio_labels", P), ("audio_label_count", i32), ("renderer_labels", P),
    ("renderer_count", i32), ("renderer_ids", P), ("renderer_note", T), ("pak_port_count", i32),
    ("tpak_inspect", P), ("hide_binding_list", F), ("offers_mouse_source", F), ("offers_integer_scaling", F),
    ("has_hd_pack", F), ("password_text_path", T), ("password_label", T), ("password_save_path", T),
    ("password_hint", T), ("password_file_size", i32), ("password_offset", i32), ("has_zapper", F),
    ("has_solar_sensor", F), ("offers_adaptive_view", F),
    ("netplay_enabled", F), ("netplay", P), ("return_to_lobby", F), ("return_lan_endpoint", T),
    ("force_setup", F),
    ("bios_verify", P), ("prepare_disc", P), ("setup_generate_button", T), ("setup_generate_text", T),
    ("rom_cache_file", T), ("persist_paths", P), ("persist_user", P), ("mod_provider", P), ("offers_gyro", F),
    ("offers_scaling_filter", F), ("offers_affine_smoothing", F), ("display_layout_labels", P),
    ("display_layout_count", i32), ("generate_without_media", F), ("setup_generate_title", T),
    ("prepare_disc_progress_text", T), ("prepare_disc_done_text", T), ("prepare_disc_into", P), ("rebuild", P),
    ("rebuild_after_prepare", F), ("restart_after_build", F), ("rebuild_progress_text", T),
    ("rebuild_done_text", T), ("pgo_optimize", P), ("pgo_progress_text", T), ("pgo_done_text", T),
    ("fmv_timing_optimize", P), ("fmv_timing_progress_text", T), ("fmv_timing_done_text", T),
    ("require_built_media", F), ("toolchain_required", F), ("toolchain_ready", P), ("ensure_toolchain", P),
    ("offers_perspective_textures", F), ("offers_rewind", F), ("offers_vsync", F), ("setup_jobs_enabled", F),
    ("toolchain_version", P), ("startup_notice", P), ("aspect_row_label", T), ("aspect_row_tooltip", T),
    ("default_settings", P), ("hotkeys_need_assist_tools", F), ("assist_note", T), ("credits_text", T),
    ("binds_in_settings", F), ("assist_labels", P), ("assist_count", i32), ("offers_identity", F),
    ("identity_note", T), ("offers_shader", F), ("offers_fmv_filter", F), ("assist_default_keys", P),
    ("assist_default_buttons", P), ("fast_forward_min", i32), ("fast_forward_max", i32), ("has_rom_patch", F),
    ("rom_patch_note", T), ("rom_patch_cache_dir", T), ("rom_patch_sha1", T), ("discs", P), ("disc_count", i32),
    ("icon_path", T), ("persist_disc_set", P), ("has_virtual_stylus", F), ("offers_frame_blend", F),
    ("offers_run_ahead", F), ("offers_display_aspect", F), ("in_game", F), ("offers_launcher_hotkey", F),
    ("offers_scanlines", F), ("netplay_view_labels", P), ("netplay_view_count", i32), ("media_filters", P),
    ("media_filter_count", i32), ("media_filter_name", T), ("bios_file_name", T), ("bios_filters", P),
    ("bios_filter_count", i32), ("bios_filter_name", T), ("bios_verify_ex", P), ("bios_verify_user", P),
    ("host_persists_paths", F), ("internal_resolution_labels", P), ("internal_resolution_values", P),
    ("internal_resolution_count", i32), ("internal_resolution_note", T), ("offers_dynamic_resolution", F),
    ("offers_render_pipeline", F), ("netplay_mode_changed", P), ("prepare_bios", P), ("prepare_bios_title", T),
    ("prepare_bios_note", T), ("prepare_bios_button", T), ("prepare_bios_progress_text", T),
    ("prepare_bios_done_text", T), ("assist_pad_capture_index", i32), ("quality_flags", i32),
    ("quality_detected", i32), ("quality_detected_text", T), ("quality_apply", P), ("quality_detect", P),
    ("allow_shared_gamepads", F)])

Lobby = rec("SkiffLauncherCNetplayLobby", [
    ("lobby_id", chars(40)), ("name", chars(64)), ("game_name", chars(64)), ("game_version", chars(32)),
    ("player_count", i32), ("max_slots", i32), ("has_password", i32), ("rtt_ms", i32), ("host_country", chars(4)),
    ("allow_spectators", i32), ("max_spectators", i32), ("spectator_count", i32)])
Member = rec("SkiffLauncherCNetplayMember", [
    ("slot", i32), ("display_name", chars(64)), ("account", chars(40)), ("ready", i32), ("is_host", i32),
    ("latency_ms", i32), ("is_self", i32), ("bios_offer_present", i32), ("can_openbios", i32),
    ("can_scph1001", i32), ("prefer_openbios", i32), ("memcard_offer_present", i32), ("has_card", i32),
    ("share", i32), ("country", chars(4)), ("is_spectator", i32), ("mods_known", i32), ("missing_mods", i32),
    ("missing_files", i32), ("missing_file_keys", chars(256))])
ChatMessage = rec("SkiffLauncherCNetplayChatMessage", [
    ("from", chars(64)), ("mid", chars(40)), ("from_account", chars(40)), ("text", chars(256)), ("is_self", i32),
    ("system", i32), ("seq", i32)])
OnlinePlayer = rec("SkiffLauncherCNetplayOnlinePlayer", [
    ("display_name", chars(64)), ("account", chars(40)), ("country", chars(4)), ("lobby_name", chars(64)),
    ("in_lobby", i32), ("hosting", i32), ("is_self", i32)])
Ruleset = rec("SkiffLauncherCNetplayRuleset", [
    ("id", chars(48)), ("name", chars(64)), ("description", chars(128)), ("tag", chars(48)), ("players", i32)])
Found = rec("SkiffLauncherCNetplayFound", [
    ("opponent", chars(64)), ("opponent_account", chars(64)), ("country", chars(4)), ("ruleset", chars(64)),
    ("latency_ms", i32), ("accept_secs", i32)])
NeedMod = rec("SkiffLauncherCNetplayNeedMod", [
    ("id", chars(96)), ("version", chars(32)), ("name", chars(64)), ("builtin", i32), ("size", u32)])
LobbyMod = rec("SkiffLauncherCNetplayLobbyMod", [
    ("id", chars(96)), ("version", chars(32)), ("name", chars(64)), ("installed", i32),
    ("local_note", chars(96)), ("builtin", i32), ("size", u32), ("features", chars(384))])
LocalAddress = rec("SkiffLauncherCNetplayLocalAddress", [("address", chars(64)), ("adapter", chars(64))])

# The netplay table by slot number: 125 pointer slots, each named slot at its number.
NETPLAY_SLOTS = {
    0: "user", 1: "default_url", 2: "set_lobby_url", 3: "connect", 4: "connected", 5: "pump",
    6: "set_player_name", 7: "player_name", 8: "request_list", 9: "list_count", 10: "list_get", 11: "local_ip",
    12: "external_ip", 13: "create", 14: "join", 15: "leave", 16: "in_lobby", 17: "is_host", 18: "member_count",
    19: "member_get", 20: "move_member", 21: "local_ready", 22: "all_ready", 23: "set_ready",
    24: "request_start", 25: "launch_pending", 26: "clear_launch_pending", 27: "fill_launch",
    28: "local_address_get", 29: "kick_member", 30: "last_error", 31: "clear_last_error",
    32: "input_delay_get", 33: "input_delay_set", 34: "force_input_relay_get", 35: "force_input_relay_set",
    36: "lobby_max_slots", 37: "force_turn_get", 38: "force_turn_set", 39: "rollback_get", 40: "rollback_set",
    41: "input_prediction_get", 42: "input_prediction_set", 43: "multitap_analog_get",
    44: "multitap_analog_set", 45: "connecting", 46: "need_mods_count", 47: "need_mods_get",
    48: "need_mods_can_transfer", 49: "mod_xfer_start", 50: "mod_xfer_cancel", 51: "mod_xfer_progress",
    52: "mod_xfer_failed", 53: "lobby_kind_available", 54: "lobby_kind_get", 55: "lobby_kind_set",
    56: "push_match_caps", 57: "lobby_mods_count", 58: "lobby_mods_get", 59: "lobby_mods_missing",
    60: "lobby_mods_download", 61: "lobby_mods_can_download", 62: "lobby_mod_state", 63: "lobby_mod_progress",
    64: "seat_move_self", 65: "seat_swap_request", 66: "seat_swap_incoming", 67: "seat_swap_respond",
    68: "seat_swap_outgoing", 69: "seat_swap_clear", 70: "allow_spectators_get", 71: "allow_spectators_set",
    72: "lobby_allow_spectators", 73: "lobby_max_spectators", 74: "lobby_spectator_count",
    75: "local_is_spectator", 76: "spectator_slot", 77: "memcard_offer_set", 78: "guest_memcard_get",
    79: "guest_memcard_set", 80: "chat_send", 81: "chat_count", 82: "chat_get", 83: "host_can_spectate",
    84: "online_count", 85: "online_get", 86: "server_chat_send", 87: "server_chat_count",
    88: "server_chat_get", 89: "name_rejected", 90: "account_available", 91: "account_login_begin",
    92: "account_state", 93: "account_handle", 94: "account_username", 95: "account_error",
    96: "account_sign_out", 97: "account_set_handle", 98: "chat_report", 99: "set_blocks",
    100: "list_scope_set", 101: "automatch_available", 102: "automatch_ruleset_count",
    103: "automatch_ruleset_get", 104: "automatch_queue", 105: "automatch_cancel", 106: "automatch_state",
    107: "automatch_queued_secs", 108: "automatch_pool", 109: "automatch_found_get", 110: "automatch_accept",
    111: "automatch_error", 112: "connection_type_count", 113: "connection_type_label",
    114: "connection_type_get", 115: "connection_type_set", 116: "room_max_players", 117: "set_room_players",
    118: "ingest_launch", 119: "relay_host_get", 120: "relay_host_set", 121: "relay_status",
    122: "launch_ready_set", 123: "relay_via_ice_get", 124: "relay_via_ice_set"}
assert sorted(NETPLAY_SLOTS) == list(range(125))
NetplayCallbacks = rec("SkiffLauncherCNetplayCallbacks", [(NETPLAY_SLOTS[n], ptr) for n in range(125)])

AuthorLink = rec("SkiffLauncherCModAuthorLink", [("name", chars(64)), ("url", chars(256))])
ModPackage = rec("SkiffLauncherCModPackage", [
    ("id", chars(96)), ("version", chars(32)), ("name", chars(128)), ("author", chars(96)),
    ("author_links", AuthorLink * 8), ("author_link_count", i32), ("description", chars(512)),
    ("license", chars(64)), ("source_name", chars(128)), ("source_url", chars(256)), ("list_error", chars(256)),
    ("enabled", i32), ("option_count", i32), ("removable", i32), ("has_list_error", i32)])
ModVersion = rec("SkiffLauncherCModVersion", [("version", chars(32)), ("current", i32), ("removable", i32)])
ModFeature = rec("SkiffLauncherCModFeature", [
    ("id", chars(96)), ("package_id", chars(96)), ("package_version", chars(32)), ("package_name", chars(128)),
    ("name", chars(128)), ("author", chars(96)), ("author_links", AuthorLink * 8), ("author_link_count", i32),
    ("description", chars(512)), ("source_name", chars(128)), ("source_url", chars(256)), ("group", chars(96)),
    ("diagnostic", chars(256)), ("enabled", i32), ("option_count", i32), ("has_diagnostic", i32),
    ("camera_binds", i32), ("hidden", i32), ("channel", i32)])
ModOption = rec("SkiffLauncherCModOption", [
    ("id", chars(96)), ("label", chars(128)), ("description", chars(512)), ("group", chars(96)),
    ("value", chars(128)), ("default_value", chars(128)), ("kind", i32), ("min", i64), ("max", i64),
    ("step", i64), ("choice_count", i32), ("disabled", i32)])
ModChoice = rec("SkiffLauncherCModChoice", [("value", chars(128)), ("label", chars(128))])
ModDiagnostic = rec("SkiffLauncherCModDiagnostic", [
    ("severity", i32), ("resource", chars(192)), ("message", chars(512)), ("other_package", chars(96)),
    ("other_feature", chars(96))])
ModResource = rec("SkiffLauncherCModResource", [
    ("id", chars(96)), ("label", chars(128)), ("description", chars(512)), ("path", chars(1024)),
    ("status", chars(256)), ("file_patterns", chars(128)), ("file_description", chars(128)), ("required", i32),
    ("present", i32), ("format", chars(64))])

# The provider: 33 words; 22 and 23 are text pointers, word 30 holds the two int32 flags.
PROVIDER_WORDS = {
    0: "user", 1: "package_count", 2: "package_get", 3: "option_get", 4: "choice_get", 5: "version_count",
    6: "version_get", 7: "install", 8: "remove", 9: "enable", 10: "select", 11: "set_option", 12: "commit",
    13: "error", 14: "feature_count", 15: "feature_get", 16: "feature_option_get", 17: "feature_choice_get",
    18: "feature_enable", 19: "feature_set_option", 20: "diagnostic_count", 21: "diagnostic_get",
    22: "package_extension", 23: "package_description", 24: "commit_netplay", 25: "feature_resource_count",
    26: "feature_resource_get", 27: "feature_resource_set_path", 28: "failed_count", 29: "failed_get",
    30: ("conceal_hidden", "background_prepare"), 31: "prepare", 32: "plan_token"}
assert sorted(PROVIDER_WORDS) == list(range(33))
provider_fields = []
for n in range(33):
    word = PROVIDER_WORDS[n]
    provider_fields += [(w, i32) for w in word] if isinstance(word, tuple) else [(word, ptr)]
ModProvider = rec("SkiffLauncherCModProvider", provider_fields)

RECORDS = [NetplayLaunch, Settings, Disc, DiscVerify, BiosVerify, Memcard, GameInfo, Lobby, Member, ChatMessage,
           OnlinePlayer, Ruleset, Found, NeedMod, LobbyMod, LocalAddress, NetplayCallbacks, AuthorLink, ModPackage,
           ModVersion, ModFeature, ModOption, ModChoice, ModDiagnostic, ModResource, ModProvider]


def layout_lines():
    for r in RECORDS:
        yield "%s %d %d" % (r.__name__, C.sizeof(r), C.alignment(r))
        for name, _ in r._fields_:
            d = getattr(r, name)
            yield "%s.%s %d %d" % (r.__name__, name, d.offset, d.size)


def c_source():
    out = ['#include <stdio.h>', '#include <stddef.h>', '#include "launcher/core/skiff_launcher_c.h"',
           '#define F(R, f) printf(#R "." #f " %zu %zu\\n", offsetof(R, f), sizeof(((R*)0)->f))',
           '#ifdef __cplusplus', '#define ALIGN_OF alignof', '#else', '#define ALIGN_OF _Alignof', '#endif',
           '#define R(R) printf(#R " %zu %zu\\n", sizeof(R), ALIGN_OF(R))', 'int main(void)', '{']
    for r in RECORDS:
        out.append("    R(%s);" % r.__name__)
        out += ["    F(%s, %s);" % (r.__name__, name) for name, _ in r._fields_]
    out += ["    return 0;", "}"]
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    assert C.sizeof(C.c_void_p) == 8, "the mirror is of x86-64"
    sys.stdout.write(c_source() if sys.argv[1:] == ["c-source"] else "\n".join(layout_lines()) + "\n")
