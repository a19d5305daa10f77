// The launcher's C interface records: their layout in C and C++ against a Python mirror
// written from the field tables, and the test fixtures every later launcher test uses (the C
// fake host, the scriptable netplay table, the fake mod provider) read back field by field
// and slot by slot through the header, so that neither can drift from the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "launcher/core/skiff_launcher_c.h"
#include "tests/support/fake_launcher_host.h"
#include "tests/support/fake_mod_provider.h"
#include "tests/support/fake_netplay.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

// An absolute path put together from string literals at compile time, so the test does not depend
// on the directory it is started from.
const std::string k_mirror = CORVANE_SOURCE_DIR "/tests/launcher/core/records_mirror.py";

// Compares every byte, padding included. The static object has zeroed padding because static
// storage is zeroed before anything else happens to it, so a record passes only if its gaps were
// cleared along with its fields. T has to be a plain record without constructors of its own for
// this to mean anything.
template <class T> bool all_zero(const T& rec)
{
    static const T zero{};
    return std::memcmp(&rec, &zero, sizeof rec) == 0;
}

// Returns the line for one record or field without its newline, or an empty string when there is
// none. The leading newline ties the match to the start of a line, so the very first line of the
// text cannot be found. The trailing space keeps "SkiffLauncherCModProvider" from matching
// "SkiffLauncherCModProvider.background_prepare".
std::string line_of(const std::string& text, const std::string& record)
{
    const size_t at = text.find("\n" + record + " ");
    // at is the newline before the match, hence the + 1. In "\nA 8 4\n" at is 0 and the next
    // newline is at 6, so 5 characters, "A 8 4", are taken. If no newline follows, the length
    // becomes huge and substr stops at the end of the text.
    return at == std::string::npos ? std::string() : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

} // namespace

// The script plays two parts. Without arguments it prints the layout it expects; with "c-source"
// it prints a C program that reports the layout a compiler really gives. That program is built
// once as C and once as C++, and both outputs have to equal the script's own text exactly.
TEST(LauncherRecords, LayoutInCAndCxxMatchesTheMirror)
{
    ScratchDir dir;
    const ProcessRun mirror = run_process({"python3", k_mirror});
    ASSERT_EQ(mirror.status, 0) << mirror.err;
    const ProcessRun source = run_process({"python3", k_mirror, "c-source"});
    ASSERT_EQ(source.status, 0) << source.err;
    write_file(dir / "layout.c", source.out);
    // argv holds only the flags here; the loop appends the paths, which is why it takes each entry
    // by non-const reference. "-x c++" makes the compiler treat layout.c as C++ despite its
    // ending, and has to stand before the file name to apply to it.
    struct Compiler {
        const char* name;
        std::vector<std::string> argv;
    } compilers[] = {
        {"C", {CORVANE_C_COMPILER, "-std=c11", "-pedantic", "-Werror", "-Wall", "-Wextra"}},
        {"C++", {CORVANE_CXX_COMPILER, "-std=c++20", "-pedantic", "-Werror", "-Wall", "-Wextra", "-x", "c++"}},
    };
    for (Compiler& c : compilers) {
        SCOPED_TRACE(c.name);
        // name[1] is the terminator for "C" and '+' for "C++", giving layout_c and layout_cxx.
        // With separate names the second build cannot be mistaken for the first one's program.
        const std::string exe = (dir / (std::string("layout_") + (c.name[1] ? "cxx" : "c"))).string();
        c.argv.insert(c.argv.end(), {"-I", CORVANE_SOURCE_DIR, (dir / "layout.c").string(), "-o", exe});
        const ProcessRun built = run_process(c.argv, 120000);
        // With -Werror a mere warning in the header fails the build too, and the compiler's
        // messages become the failure text.
        ASSERT_EQ(built.status, 0) << built.err;
        const ProcessRun printed = run_process({exe});
        ASSERT_EQ(printed.status, 0);
        EXPECT_EQ(printed.out, mirror.out);
    }
    // This binary's own build of the header agrees too, and the tables are whole words.
    const std::string& m = mirror.out;
    // The compilers above ran as separate processes with their own flags. This compares the size
    // seen by the test binary itself with the mirror, so a build option that changed the layout
    // here would show.
    EXPECT_EQ(line_of(m, "SkiffLauncherCSettings"), "SkiffLauncherCSettings " + std::to_string(sizeof(SkiffLauncherCSettings)) + " 4");
    EXPECT_EQ(line_of(m, "SkiffLauncherCGameInfo"), "SkiffLauncherCGameInfo " + std::to_string(sizeof(SkiffLauncherCGameInfo)) + " 8");
    // One user pointer and 124 functions with no gaps. The slot tests below rely on this when they
    // walk the table as an array of pointers.
    EXPECT_EQ(sizeof(SkiffLauncherCNetplayCallbacks), 125 * sizeof(void*));
    EXPECT_EQ(sizeof(SkiffLauncherCModProvider), 33 * sizeof(void*));
    // 992 is 124 * 8, the last of the 125 words, and 8 is the size of the entry. A slot added or
    // dropped anywhere before it would move this number.
    EXPECT_EQ(line_of(m, "SkiffLauncherCNetplayCallbacks.relay_via_ice_set"),
              "SkiffLauncherCNetplayCallbacks.relay_via_ice_set 992 8");
    // 244 is 30 * 8 + 4: this 4-byte flag is the second half of word 30, whose first half is
    // conceal_hidden. That is how 34 members fit into 33 words.
    EXPECT_EQ(line_of(m, "SkiffLauncherCModProvider.background_prepare"),
              "SkiffLauncherCModProvider.background_prepare 244 4");
    // Fixed word positions in the provider table. The provider test below uses the same numbers
    // when it looks for empty entries.
    EXPECT_EQ(offsetof(SkiffLauncherCModProvider, package_extension), 22 * sizeof(void*));
    EXPECT_EQ(offsetof(SkiffLauncherCModProvider, conceal_hidden), 30 * sizeof(void*));
    EXPECT_EQ(offsetof(SkiffLauncherCModProvider, plan_token), 32 * sizeof(void*));
}

TEST(LauncherRecords, FakeHostReadsBackThroughTheHeader)
{
    FakeNetplay netplay;
    FakeModProvider mods;
    SkiffLauncherCGameInfo info;
    // Filled with a non-zero pattern first, so a byte that the zero fill missed stays visible to
    // all_zero.
    std::memset(&info, 0x5A, sizeof info);
    fake_launcher_host_fill_zero(&info);
    EXPECT_TRUE(all_zero(info)) << "a host that offers nothing";

    fake_launcher_host_fill(&info, &netplay.table, &mods.table);
    EXPECT_STREQ(info.title, "Test Game");
    EXPECT_STREQ(info.subtitle, "NTSC-U");
    EXPECT_EQ(info.max_players, 2);
    EXPECT_STREQ(info.console_name, "PLAYSTATION");
    EXPECT_STREQ(info.console_id, "psx");
    EXPECT_STREQ(info.config_path, "config.ini");
    EXPECT_STREQ(info.bindings_path, "keybinds.ini");
    EXPECT_STREQ(info.media_noun, "Disc");
    // Counts are asserted and not merely expected, because the next lines index the lists up to
    // their last entry.
    ASSERT_EQ(info.language_count, 2);
    EXPECT_STREQ(info.languages[1], "Japanese");
    ASSERT_EQ(info.renderer_count, 3);
    EXPECT_STREQ(info.renderer_labels[1], "OpenGL (Recommended)");
    EXPECT_STREQ(info.renderer_ids[2], "vulkan");
    EXPECT_EQ(info.netplay, &netplay.table);
    EXPECT_EQ(info.netplay_enabled, 1);
    EXPECT_EQ(info.mod_provider, &mods.table);
    ASSERT_EQ(info.assist_count, 4);
    EXPECT_STREQ(info.assist_labels[3], "Fast-forward toggle");
    EXPECT_EQ(info.assist_default_keys[0], 0);
    EXPECT_EQ(info.assist_default_buttons[0], 1272);
    EXPECT_EQ(info.assist_default_buttons[1], 2040);
    EXPECT_EQ(info.assist_default_buttons[2], 1528);
    ASSERT_EQ(info.disc_count, FAKE_LAUNCHER_HOST_DISCS);
    EXPECT_EQ(info.discs[1].number, 2);
    EXPECT_STREQ(info.discs[1].label, "Disc 2");
    EXPECT_STREQ(info.discs[0].suggested_path, "discs/Game (Disc 1).cue");
    EXPECT_STREQ(info.icon_path, "assets/img/icon.png");
    EXPECT_STREQ(info.bios_file_name, "SCPH1001.BIN");
    // Labels and values are parallel lists. Entry 7 pairs "Match display" with -1, a marker and
    // not a size, while entry 4 holds a real one, 2160.
    ASSERT_EQ(info.internal_resolution_count, 8);
    EXPECT_STREQ(info.internal_resolution_labels[7], "Match display");
    EXPECT_EQ(info.internal_resolution_values[7], -1);
    EXPECT_EQ(info.internal_resolution_values[4], 2160);
    // Asserted because the next two lines read through the pointer.
    ASSERT_NE(info.default_settings, nullptr);
    EXPECT_EQ(info.default_settings->audio_freq, 44100);
    EXPECT_STREQ(info.default_settings->renderer_id, "opengl");

    // The callbacks answer through the records the header declares.
    SkiffLauncherCDiscVerify disc{};
    // Called through the record as the launcher would do it. The result is asserted, since the
    // record is only worth reading after a 1.
    ASSERT_EQ(info.disc_verify("game.cue", &disc), 1);
    EXPECT_STREQ(disc.serial, "SCUS-94900");
    EXPECT_EQ(disc.verdict, 1);
    EXPECT_EQ(disc.expected_match, 1);
    EXPECT_EQ(std::strlen(disc.fingerprint), 64u);
    SkiffLauncherCMemcard card{};
    ASSERT_EQ(info.memcard_inspect("card1.mcd", &card), 1);
    EXPECT_EQ(card.formatted, 1);
    EXPECT_EQ(card.block_used[2], 1);
    SkiffLauncherCBiosVerify bios{};
    // An empty path is a valid question here: the answer is still 1, with a message about the
    // bundled BIOS.
    ASSERT_EQ(info.bios_verify("", &bios), 1);
    EXPECT_STREQ(bios.message, "Using bundled OpenBIOS.");
    // The host's own pointer goes back to it as the first argument, as with the disc set below.
    info.persist_paths(info.persist_user, "game.cue", "");
    const char* const set[] = {"d1.cue", "d2.cue"};
    info.persist_disc_set(info.persist_user, set, 2, "");
    info.netplay_mode_changed(1);
    // The counters are global to the process, so a value of exactly 1 means they started from zero
    // for this record and each callback ran once.
    EXPECT_EQ(g_fake_launcher_host_calls.disc_verify, 1);
    EXPECT_EQ(g_fake_launcher_host_calls.memcard_inspect, 1);
    EXPECT_EQ(g_fake_launcher_host_calls.bios_verify, 1);
    EXPECT_EQ(g_fake_launcher_host_calls.persist_paths, 1);
    EXPECT_EQ(g_fake_launcher_host_calls.persist_disc_set, 1);
    // Depends on the order of the calls above: persist_paths came first with "game.cue", then
    // persist_disc_set left the first path of its set here.
    EXPECT_STREQ(g_fake_launcher_host_calls.last_path, "d1.cue");
    EXPECT_EQ(g_fake_launcher_host_calls.last_netplay_mode, 1);

    // Every flag the host sets is 1; with those, the texts, lists and callbacks above cleared,
    // nothing else in the record is set.
    for (int32_t* flag : {&info.offers_pad_mode, &info.offers_analog, &info.offers_window_scale, &info.offers_renderer,
                          &info.offers_internal_resolution, &info.offers_antialiasing, &info.offers_texture_filter,
                          &info.offers_screen_model, &info.offers_frame_interpolation, &info.offers_hq_spu,
                          &info.uses_bios, &info.offers_deadzone, &info.offers_perspective_textures,
                          &info.offers_rewind, &info.offers_vsync, &info.binds_in_settings, &info.offers_fmv_filter,
                          &info.offers_scanlines, &info.host_persists_paths, &info.offers_dynamic_resolution,
                          &info.offers_render_pipeline}) {
        // Each flag is checked and cleared in the same pass. A flag that the host starts to set
        // without being listed here stays non-zero and fails the all_zero check below, which is
        // the sign to extend the list.
        EXPECT_EQ(*flag, 1);
        *flag = 0;
    }
    // Each chain joins fields of one pointer type, because an assignment passes on the typed
    // pointer and not nullptr itself. persist_user is not cleared anywhere, so the host has to
    // leave it null for the check below to pass.
    info.title = info.subtitle = info.console_name = info.console_id = info.config_path = info.bindings_path =
        info.media_noun = info.icon_path = info.bios_file_name = nullptr;
    info.languages = info.renderer_labels = info.renderer_ids = info.assist_labels = info.internal_resolution_labels =
        nullptr;
    info.max_players = info.language_count = info.renderer_count = info.netplay_enabled = info.assist_count =
        info.disc_count = info.internal_resolution_count = 0;
    info.netplay = nullptr;
    info.mod_provider = nullptr;
    info.assist_default_keys = info.assist_default_buttons = info.internal_resolution_values = nullptr;
    info.discs = nullptr;
    info.default_settings = nullptr;
    info.disc_verify = nullptr;
    info.memcard_inspect = nullptr;
    info.bios_verify = nullptr;
    info.persist_paths = nullptr;
    info.persist_disc_set = nullptr;
    info.netplay_mode_changed = nullptr;
    EXPECT_TRUE(all_zero(info)) << "no job callbacks, no other console's options";

    // Filled again, now without tables. netplay_enabled follows the netplay pointer: it was 1 with
    // a table above and has to be 0 here.
    fake_launcher_host_fill(&info, nullptr, nullptr);
    EXPECT_EQ(info.netplay_enabled, 0) << "no netplay table, no netplay";
    EXPECT_EQ(info.mod_provider, nullptr);
}

// Scripts the fake by slot name, then calls each slot through the table as the launcher would.
// Results come from f.ints and f.texts, list rows from the vectors, and the calls are logged in
// f.calls. The order matters: later steps overwrite values scripted earlier, and leave_unfilled
// has to come last because it empties slots.
TEST(LauncherRecords, FakeNetplayAnswersEverySlot)
{
    FakeNetplay f;
    const SkiffLauncherCNetplayCallbacks& t = f.table;
    // Views the table as plain words, which holds because the layout test pins its size to 125
    // pointers. Word 0 is the user pointer, so functions start at 1.
    void* const* slots = reinterpret_cast<void* const*>(&t);
    EXPECT_EQ(slots[0], &f);
    for (int n = 1; n < 125; n++)
        EXPECT_NE(slots[n], nullptr) << "slot " << n;
    void* u = t.user;

    // Numbers and texts by slot name; setters land in the getter the launcher reads.
    int value = 1;
    // Numbers the slots 1, 2, 3 and so on, so that a slot wired to the wrong name returns the
    // wrong number. The names have to stay in the order of the calls below: kick_member is the
    // eighth name, and its call expects 8. A name with an index, such as "lobby_mod_state[1]",
    // scripts the answer for that argument only.
    for (const char* name : {"connect", "connected", "in_lobby", "is_host", "local_ready", "all_ready", "launch_pending",
                             "kick_member", "lobby_max_slots", "connecting", "need_mods_can_transfer", "mod_xfer_start",
                             "mod_xfer_progress", "lobby_kind_available", "push_match_caps", "lobby_mods_missing",
                             "lobby_mods_download", "lobby_mods_can_download", "seat_move_self", "seat_swap_request",
                             "seat_swap_respond", "seat_swap_outgoing", "lobby_allow_spectators",
                             "lobby_max_spectators", "lobby_spectator_count", "local_is_spectator", "chat_send",
                             "host_can_spectate", "server_chat_send", "name_rejected", "account_available",
                             "account_login_begin", "account_state", "account_set_handle", "chat_report",
                             "set_blocks", "automatch_available", "automatch_queue", "automatch_cancel",
                             "automatch_state", "automatch_queued_secs", "automatch_pool", "automatch_accept",
                             "connection_type_count", "set_room_players", "move_member", "request_start", "create",
                             "join", "lobby_mod_state[1]", "lobby_mod_progress[1]", "spectator_slot[1]",
                             "room_max_players[4]", "seat_swap_incoming", "automatch_found_get"})
        f.ints[name] = value++;
    // Starts again at 1 to replay the numbering against the calls.
    value = 1;
    EXPECT_EQ(t.connect(u), value++);
    EXPECT_EQ(t.connected(u), value++);
    EXPECT_EQ(t.in_lobby(u), value++);
    EXPECT_EQ(t.is_host(u), value++);
    EXPECT_EQ(t.local_ready(u), value++);
    EXPECT_EQ(t.all_ready(u), value++);
    EXPECT_EQ(t.launch_pending(u), value++);
    EXPECT_EQ(t.kick_member(u, 1), value++);
    EXPECT_EQ(t.lobby_max_slots(u), value++);
    EXPECT_EQ(t.connecting(u), value++);
    EXPECT_EQ(t.need_mods_can_transfer(u), value++);
    EXPECT_EQ(t.mod_xfer_start(u), value++);
    EXPECT_EQ(t.mod_xfer_progress(u), value++);
    EXPECT_EQ(t.lobby_kind_available(u), value++);
    EXPECT_EQ(t.push_match_caps(u), value++);
    EXPECT_EQ(t.lobby_mods_missing(u), value++);
    EXPECT_EQ(t.lobby_mods_download(u), value++);
    EXPECT_EQ(t.lobby_mods_can_download(u), value++);
    EXPECT_EQ(t.seat_move_self(u, 2), value++);
    EXPECT_EQ(t.seat_swap_request(u, 1), value++);
    EXPECT_EQ(t.seat_swap_respond(u, 1), value++);
    EXPECT_EQ(t.seat_swap_outgoing(u), value++);
    EXPECT_EQ(t.lobby_allow_spectators(u), value++);
    EXPECT_EQ(t.lobby_max_spectators(u), value++);
    EXPECT_EQ(t.lobby_spectator_count(u), value++);
    EXPECT_EQ(t.local_is_spectator(u), value++);
    EXPECT_EQ(t.chat_send(u, "hi"), value++);
    EXPECT_EQ(t.host_can_spectate(u), value++);
    EXPECT_EQ(t.server_chat_send(u, "all"), value++);
    EXPECT_EQ(t.name_rejected(u, "room"), value++);
    EXPECT_EQ(t.account_available(u), value++);
    EXPECT_EQ(t.account_login_begin(u), value++);
    EXPECT_EQ(t.account_state(u), value++);
    EXPECT_EQ(t.account_set_handle(u, "me"), value++);
    const char* const lines[] = {"one", "two"};
    EXPECT_EQ(t.chat_report(u, lines, 2, "p7", "spam"), value++);
    EXPECT_EQ(t.set_blocks(u, "p7,p8"), value++);
    EXPECT_EQ(t.automatch_available(u), value++);
    EXPECT_EQ(t.automatch_queue(u, "casual"), value++);
    EXPECT_EQ(t.automatch_cancel(u), value++);
    EXPECT_EQ(t.automatch_state(u), value++);
    EXPECT_EQ(t.automatch_queued_secs(u), value++);
    EXPECT_EQ(t.automatch_pool(u), value++);
    EXPECT_EQ(t.automatch_accept(u, 1), value++);
    EXPECT_EQ(t.connection_type_count(u), value++);
    EXPECT_EQ(t.set_room_players(u, 4), value++);
    EXPECT_EQ(t.move_member(u, 0, 1), value++);
    SkiffLauncherCSettings s{};
    s.display_aspect = 2;
    // The settings are passed by pointer and the fake keeps what it was given in last_settings, so
    // a test can see what the launcher sent.
    EXPECT_EQ(t.request_start(u, &s), value++);
    EXPECT_EQ(f.last_settings.display_aspect, 2);
    f.texts["create"] = "0.0.0.0:7000";
    char bind[96] = "";
    // bind goes in empty and comes back holding the scripted address. No buffer size is passed, so
    // the caller's array has to be large enough for whatever is written; the same holds for join
    // below.
    EXPECT_EQ(t.create(u, "Room", bind, "pw", &s, 1, 4), value++);
    EXPECT_STREQ(bind, "0.0.0.0:7000");
    char joined[64] = "";
    f.texts["join"] = "joined";
    EXPECT_EQ(t.join(u, "lan:1", "", joined), value++);
    EXPECT_STREQ(joined, "joined");
    EXPECT_EQ(t.lobby_mod_state(u, 1), value++);
    EXPECT_EQ(t.lobby_mod_progress(u, 1), value++);
    EXPECT_EQ(t.spectator_slot(u, 1), value++);
    EXPECT_EQ(t.room_max_players(u, 4), value++);
    f.texts["seat_swap_incoming"] = "Bob";
    f.ints["seat_swap_incoming_from"] = 1;
    char asker[16] = "";
    int32_t from = -1;
    // Takes three scripted parts: the number for the return value, the text for the name, and the
    // key ending in "_from" for the seat.
    EXPECT_EQ(t.seat_swap_incoming(u, asker, sizeof asker, &from), value++);
    EXPECT_STREQ(asker, "Bob");
    EXPECT_EQ(from, 1);
    f.found.country[0] = 'D';
    SkiffLauncherCNetplayFound found{};
    // The script gave this name 55, the last number, yet the slot answers 1: any such value only
    // means that there is something to offer, and the record itself comes from f.found.
    EXPECT_EQ(t.automatch_found_get(u, &found), 1) << "scripted as offered";
    EXPECT_EQ(found.country[0], 'D');

    // The rows pair each setter with its getter, so one loop can check that both use the same
    // stored value.
    struct Pair {
        void (*set)(void*, int32_t);
        int32_t (*get)(void*);
    } pairs[] = {{t.input_delay_set, t.input_delay_get},         {t.force_input_relay_set, t.force_input_relay_get},
                 {t.force_turn_set, t.force_turn_get},           {t.rollback_set, t.rollback_get},
                 {t.input_prediction_set, t.input_prediction_get}, {t.multitap_analog_set, t.multitap_analog_get},
                 {t.lobby_kind_set, t.lobby_kind_get},           {t.allow_spectators_set, t.allow_spectators_get},
                 {t.connection_type_set, t.connection_type_get}, {t.relay_host_set, t.relay_host_get},
                 {t.relay_via_ice_set, t.relay_via_ice_get}};
    for (const Pair& p : pairs) {
        // 7 is neither 0 nor 1, so a setter that reduced its value to a flag would be noticed,
        // even for options that are normally on or off.
        p.set(u, 7);
        EXPECT_EQ(p.get(u), 7);
    }
    // The 0 is the answer of set_ready itself, not the state. The state lands in local_ready,
    // where it replaces the number scripted above.
    EXPECT_EQ(t.set_ready(u, 1), 0);
    EXPECT_EQ(t.local_ready(u), 1);
    EXPECT_EQ(t.guest_memcard_set(u, 1), 0);
    EXPECT_EQ(t.guest_memcard_get(u), 1);
    t.list_scope_set(u, 2);
    t.launch_ready_set(u, 1);
    // These setters are checked through the fake itself, under the slot name without "_set".
    EXPECT_EQ(f.number("list_scope"), 2);
    EXPECT_EQ(f.number("launch_ready"), 1);
    // The result is not looked at; the call only has to be possible.
    t.memcard_offer_set(u, 1, 0);

    for (const char* name : {"default_url", "last_error", "account_handle", "account_username", "account_error",
                             "automatch_error", "local_ip", "external_ip", "mod_xfer_failed", "relay_status"})
        f.texts[name] = std::string("text of ") + name;
    EXPECT_STREQ(t.default_url(u), "text of default_url");
    EXPECT_STREQ(t.last_error(u), "text of last_error");
    EXPECT_STREQ(t.account_handle(u), "text of account_handle");
    EXPECT_STREQ(t.account_username(u), "text of account_username");
    EXPECT_STREQ(t.account_error(u), "text of account_error");
    EXPECT_STREQ(t.automatch_error(u), "text of automatch_error");
    // 12 bytes hold 11 characters and the terminator, so "text of local_ip" ends after "loc". The
    // slot still answers 1: a shortened text is not a failure, and the caller is not told of the
    // cut.
    char buffer[12];
    EXPECT_EQ(t.local_ip(u, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "text of loc") << "cut to the buffer";
    EXPECT_EQ(t.external_ip(u, buffer, sizeof buffer), 1);
    EXPECT_EQ(t.mod_xfer_failed(u, buffer, sizeof buffer), 1);
    EXPECT_EQ(t.relay_status(u, buffer, sizeof buffer), 1);
    t.clear_last_error(u);
    // After clearing, the text is empty and not null, so it can be printed without a check.
    EXPECT_STREQ(t.last_error(u), "");
    t.set_lobby_url(u, "ws://127.0.0.1:1");
    // Stored under the setter's full name, unlike the player name, which comes back through its
    // getter.
    EXPECT_EQ(f.texts["set_lobby_url"], "ws://127.0.0.1:1");
    t.set_player_name(u, "Ann");
    EXPECT_STREQ(t.player_name(u), "Ann");
    // The fake does not hand back the fallback it is given. It answers null, and the caller has to
    // use its own text.
    EXPECT_EQ(t.connection_type_label(u, 0, "fallback"), nullptr) << "no label scripted";
    f.texts["connection_type_label[0]"] = "Direct";
    EXPECT_STREQ(t.connection_type_label(u, 0, "fallback"), "Direct");
    char error[32] = "";
    // Here 0 means accepted, the reverse of the slots that answer 1 for success. Scripting a text
    // under the slot's name turns the call into a failure with that text as the reason.
    EXPECT_EQ(t.ingest_launch(u, "record", error, sizeof error), 0);
    f.texts["ingest_launch"] = "bad record";
    EXPECT_NE(t.ingest_launch(u, "record", error, sizeof error), 0);
    EXPECT_STREQ(error, "bad record");
    SkiffLauncherCNetplayLaunch launch{};
    EXPECT_EQ(t.fill_launch(u, &launch), 0) << "no match started";
    f.launch.active = f.launch.plan_valid = 1;
    f.launch.wire_seat[1] = 2;
    // Answers 1 only now that the scripted launch has been marked active and valid, and copies it
    // out, seats included.
    EXPECT_EQ(t.fill_launch(u, &launch), 1);
    EXPECT_EQ(launch.wire_seat[1], 2);
    f.ints["launch_pending"] = 1;
    t.clear_launch_pending(u);
    EXPECT_EQ(t.launch_pending(u), 0);
    EXPECT_EQ(t.pump(u), 0);
    // Exactly one pump, so none of the many calls above pumped on the quiet.
    EXPECT_EQ(f.pumps, 1);
    // These five share one signature, which the braced list needs to deduce a single type. They
    // return nothing, so being callable is all that is checked.
    for (auto action : {t.request_list, t.leave, t.mod_xfer_cancel, t.seat_swap_clear, t.account_sign_out})
        action(u);

    // Lists: count, then one row per index; a scripted failing index leaves its row out.
    f.rooms.resize(3);
    // resize leaves the rows zeroed, so only the fields set here differ from an empty row. Each
    // count below is the size of its vector.
    std::strcpy(f.rooms[2].lobby_id, "lan:7");
    f.members.resize(2);
    f.members[1].slot = 1;
    f.local_addresses.resize(1);
    f.need_mods.resize(1);
    f.lobby_mods.resize(1);
    f.chat.resize(1);
    f.server_chat.resize(2);
    f.online.resize(1);
    f.rulesets.resize(1);
    f.rulesets[0].players = 4;
    SkiffLauncherCNetplayLobby room{};
    EXPECT_EQ(t.list_count(u), 3);
    EXPECT_EQ(t.list_get(u, 2, &room), 1);
    EXPECT_STREQ(room.lobby_id, "lan:7");
    // Valid indexes run from 0 to count - 1. With three rooms, 3 and -1 both have to answer 0.
    EXPECT_EQ(t.list_get(u, 3, &room), 0);
    EXPECT_EQ(t.list_get(u, -1, &room), 0);
    // Makes a row that does exist fail, so callers can be tested against a gap inside a list and
    // not only at its end.
    f.fail_row = 1;
    EXPECT_EQ(t.list_get(u, 1, &room), 0);
    // -1 matches no index, which switches the failure off again.
    f.fail_row = -1;
    SkiffLauncherCNetplayMember member{};
    EXPECT_EQ(t.member_count(u), 2);
    EXPECT_EQ(t.member_get(u, 1, &member), 1);
    EXPECT_EQ(member.slot, 1);
    SkiffLauncherCNetplayLocalAddress address{};
    EXPECT_EQ(t.local_address_get(u, 0, &address), 1);
    EXPECT_EQ(t.local_address_get(u, 1, &address), 0);
    SkiffLauncherCNetplayNeedMod need{};
    EXPECT_EQ(t.need_mods_count(u), 1);
    EXPECT_EQ(t.need_mods_get(u, 0, &need), 1);
    SkiffLauncherCNetplayLobbyMod plan{};
    EXPECT_EQ(t.lobby_mods_count(u), 1);
    EXPECT_EQ(t.lobby_mods_get(u, 0, &plan), 1);
    SkiffLauncherCNetplayChatMessage line{};
    EXPECT_EQ(t.chat_count(u), 1);
    EXPECT_EQ(t.chat_get(u, 0, &line), 1);
    EXPECT_EQ(t.server_chat_count(u), 2);
    // Room chat and server chat share one message type, so the same variable serves both.
    EXPECT_EQ(t.server_chat_get(u, 1, &line), 1);
    SkiffLauncherCNetplayOnlinePlayer player{};
    EXPECT_EQ(t.online_count(u), 1);
    EXPECT_EQ(t.online_get(u, 0, &player), 1);
    SkiffLauncherCNetplayRuleset rules{};
    EXPECT_EQ(t.automatch_ruleset_count(u), 1);
    EXPECT_EQ(t.automatch_ruleset_get(u, 0, &rules), 1);
    EXPECT_EQ(rules.players, 4);

    EXPECT_EQ(f.calls.front(), "connect");
    // The log shows the bind argument empty although the buffer later held an address, so the call
    // is logged before the result is written back. The settings are not part of the entry.
    EXPECT_NE(std::find(f.calls.begin(), f.calls.end(), "create(Room,,pw,1,4)"), f.calls.end());
    // Each reported line is followed by a bar, hence "one|two|" for two lines.
    EXPECT_NE(std::find(f.calls.begin(), f.calls.end(), "chat_report(one|two|,p7,spam)"), f.calls.end());
    EXPECT_NE(std::find(f.calls.begin(), f.calls.end(), "input_delay_set(7)"), f.calls.end());

    // Empties the slots that a launcher has to be able to do without. No call through one of them
    // is allowed after this point. The slots view sees the change because it points into the same
    // table.
    f.leave_unfilled();
    for (int n : {53, 54, 55, 62, 63, 89, 112, 113, 114, 115, 116, 117, 122})
        EXPECT_EQ(slots[n], nullptr) << "slot " << n;
    int filled = 0;
    for (int n = 1; n < 125; n++)
        filled += slots[n] != nullptr;
    // 124 functions less the 13 listed above leave 111. The total also catches a further slot
    // emptied by mistake, which the list alone would not.
    EXPECT_EQ(filled, 111) << "the 45 slots set at build time and the 66 the filler adds";
}

// Builds two packages with one feature each, reads them back through the table, then changes them
// and checks both the effect and the log. The log is compared as a whole, so mutator calls added
// before that comparison have to be added to the expected list as well.
TEST(LauncherRecords, FakeProviderAnswersEveryEntry)
{
    FakeModProvider f;
    const SkiffLauncherCModProvider& t = f.table;
    void* u = t.user;
    EXPECT_EQ(u, &f);
    void* const* words = reinterpret_cast<void* const*>(&t);
    // These entries start out null, so a user of the table has to test them before calling.
    // offer_all fills such entries at the end of the test, among them package_extension at 22 and
    // plan_token at 32.
    for (int n : {22, 23, 28, 29, 31, 32})
        EXPECT_EQ(words[n], nullptr) << "entry " << n << " as this program's table has it";
    // Word 30 holds two 32-bit flags and not a pointer, so they are checked by name and left out
    // of the loop.
    EXPECT_EQ(t.conceal_hidden, 0);
    EXPECT_EQ(t.background_prepare, 0);

    FakeModPackage& pkg = f.add_package("b.pkg", "B");
    SkiffLauncherCModVersion v{};
    std::strcpy(v.version, "1.10.0");
    // add_package has already given the package one version, so this makes two, and the insert at
    // the front puts 1.10.0 at index 0.
    pkg.versions.insert(pkg.versions.begin(), v);
    SkiffLauncherCModOption popt{};
    std::strcpy(popt.id, "volume");
    pkg.options.push_back(popt);
    SkiffLauncherCModChoice pchoice{};
    std::strcpy(pchoice.value, "loud");
    pkg.choices.push_back(pchoice);
    // Runs parallel to choices: entry n names the option that choice n belongs to. Both lists have
    // to grow together, or choice_get cannot match a choice to its option.
    pkg.choice_option.push_back("volume");
    // Added after "b.pkg" on purpose, so that the sorted order read back below differs from the
    // order of adding. pkg is not used beyond this point, so it does not matter whether adding
    // moves the stored packages.
    f.add_package("a.pkg", "A");
    FakeModFeature& feat = f.add_feature("b.pkg", "hud", false, false);
    SkiffLauncherCModOption fopt{};
    std::strcpy(fopt.id, "scale");
    feat.options.push_back(fopt);
    SkiffLauncherCModChoice fchoice{};
    std::strcpy(fchoice.label, "Big");
    feat.choices.push_back(fchoice);
    // The same pairing as for the package, one level down: choices of a feature are found by
    // package, feature and option.
    feat.choice_option.push_back("scale");
    SkiffLauncherCModDiagnostic diag{};
    diag.severity = 2;
    feat.diagnostics.push_back(diag);
    SkiffLauncherCModResource res{};
    std::strcpy(res.id, "font");
    feat.resources.push_back(res);
    f.add_feature("a.pkg", "intro", true, true);

    SkiffLauncherCModPackage p{};
    ASSERT_EQ(t.package_count(u), 2);
    ASSERT_EQ(t.package_get(u, 0, &p), 1);
    EXPECT_STREQ(p.id, "a.pkg") << "packages in byte order of their ids";
    EXPECT_EQ(t.package_get(u, 2, &p), 0);
    SkiffLauncherCModOption o{};
    EXPECT_EQ(t.option_get(u, "b.pkg", 0, &o), 1);
    EXPECT_STREQ(o.id, "volume");
    // An unknown package gives 0 like an index out of range; the caller cannot tell the two apart.
    EXPECT_EQ(t.option_get(u, "nobody", 0, &o), 0);
    SkiffLauncherCModChoice c{};
    EXPECT_EQ(t.choice_get(u, "b.pkg", "volume", 0, &c), 1);
    EXPECT_STREQ(c.value, "loud");
    EXPECT_EQ(t.choice_get(u, "b.pkg", "volume", 1, &c), 0);
    EXPECT_EQ(t.version_count(u, "b.pkg"), 2);
    EXPECT_EQ(t.version_count(u, "nobody"), 0);
    EXPECT_EQ(t.version_get(u, "b.pkg", 0, &v), 1);
    EXPECT_STREQ(v.version, "1.10.0");
    EXPECT_EQ(t.version_get(u, "nobody", 0, &v), 0);

    SkiffLauncherCModFeature ft{};
    ASSERT_EQ(t.feature_count(u), 2);
    ASSERT_EQ(t.feature_get(u, 0, &ft), 1);
    EXPECT_STREQ(ft.package_id, "a.pkg") << "features in package order";
    EXPECT_EQ(ft.hidden, 1);
    EXPECT_EQ(t.feature_get(u, 1, &ft), 1);
    EXPECT_STREQ(ft.author, "Test Author") << "the package's author when the feature names none";
    // Makes an existing feature fail to read. It has to go back to -1 afterwards, since index 1 is
    // read again further down.
    f.fail_feature_index = 1;
    EXPECT_EQ(t.feature_get(u, 1, &ft), 0);
    f.fail_feature_index = -1;
    EXPECT_EQ(t.feature_option_get(u, "b.pkg", "hud", 0, &o), 1);
    EXPECT_STREQ(o.id, "scale");
    EXPECT_EQ(t.feature_choice_get(u, "b.pkg", "hud", "scale", 0, &c), 1);
    EXPECT_STREQ(c.label, "Big");
    EXPECT_EQ(t.diagnostic_count(u, "b.pkg", "hud"), 1);
    SkiffLauncherCModDiagnostic d{};
    EXPECT_EQ(t.diagnostic_get(u, "b.pkg", "hud", 0, &d), 1);
    EXPECT_EQ(d.severity, 2);
    EXPECT_EQ(t.feature_resource_count(u, "b.pkg", "hud"), 1);
    SkiffLauncherCModResource r{};
    EXPECT_EQ(t.feature_resource_get(u, "b.pkg", "hud", 0, &r), 1);
    EXPECT_STREQ(r.id, "font");

    // Mutators log, take effect and answer as scripted; after a failure error gives the reason.
    EXPECT_EQ(t.feature_enable(u, "b.pkg", "hud", 1), 1);
    // The record was filled by an earlier call and does not follow the change, so it has to be
    // fetched again.
    EXPECT_EQ(t.feature_get(u, 1, &ft), 1);
    EXPECT_EQ(ft.enabled, 1);
    EXPECT_EQ(t.package_get(u, 1, &p), 1);
    // Index 1 is "b.pkg" in the sorted order. The package reads as enabled once its feature has
    // been switched on.
    EXPECT_EQ(p.enabled, 1);
    EXPECT_EQ(t.feature_set_option(u, "b.pkg", "hud", "scale", "2"), 1);
    EXPECT_EQ(t.feature_option_get(u, "b.pkg", "hud", 0, &o), 1);
    // Option values travel as text, so a scale of 2 is the string "2".
    EXPECT_STREQ(o.value, "2");
    EXPECT_EQ(t.set_option(u, "b.pkg", "volume", "loud"), 1);
    EXPECT_EQ(t.feature_resource_set_path(u, "b.pkg", "hud", "font", "/fonts/a.ttf"), 1);
    EXPECT_EQ(t.feature_resource_get(u, "b.pkg", "hud", 0, &r), 1);
    EXPECT_STREQ(r.path, "/fonts/a.ttf");
    // For this call and the five after it only the answer is checked here; their arguments are
    // checked through the log below.
    EXPECT_EQ(t.enable(u, "b.pkg", 0), 1);
    EXPECT_EQ(t.select(u, "b.pkg", "1.10.0"), 1);
    EXPECT_EQ(t.install(u, "/x.corvmod"), 1);
    EXPECT_EQ(t.remove(u, "b.pkg", "1.0.0"), 1);
    EXPECT_EQ(t.commit(u, "game.cue"), 1);
    EXPECT_EQ(t.commit_netplay(u, "game.cue"), 1);
    // From here the mutators answer 0 until this is set back.
    f.mutator_result = 0;
    f.error_text = "not allowed";
    EXPECT_EQ(t.commit(u, "game.cue"), 0);
    EXPECT_STREQ(t.error(u), "not allowed");
    const std::vector<std::string> expected = {
        "feature_enable(b.pkg,hud,1)", "feature_set_option(b.pkg,hud,scale,2)", "set_option(b.pkg,volume,loud)",
        "feature_resource_set_path(b.pkg,hud,font,/fonts/a.ttf)", "enable(b.pkg,0)", "select(b.pkg,1.10.0)",
        "install(/x.corvmod)", "remove(b.pkg,1.0.0)", "commit(game.cue)", "commit_netplay(game.cue)",
        "commit(game.cue)"};
    // Compares the whole log, so the getters called in between must not appear in it.
    // "commit(game.cue)" stands there twice because a refused call is logged as well.
    EXPECT_EQ(f.calls, expected);

    f.offer_all();
    EXPECT_STREQ(t.package_extension, ".corvmod");
    EXPECT_STREQ(t.package_description, "Corvane mod package (.corvmod)");
    f.failed.push_back(d);
    // Failed packages are served as a list of diagnostics, by count and index like the others.
    EXPECT_EQ(t.failed_count(u), 1);
    EXPECT_EQ(t.failed_get(u, 0, &d), 1);
    // Answers 1 although mutator_result is still 0, so prepare does not follow that switch.
    EXPECT_EQ(t.prepare(u, "game.cue"), 1);
    const uint64_t token = t.plan_token(u);
    // Changes have to succeed again, so that the feature_enable below is an accepted change of the
    // selection. The token is read before it and compared after it; only the difference counts,
    // not the value.
    f.mutator_result = 1;
    t.feature_enable(u, "b.pkg", "hud", 0);
    EXPECT_NE(t.plan_token(u), token) << "a selection change moves the token";
}
