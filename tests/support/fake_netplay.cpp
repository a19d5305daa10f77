// The scriptable netplay back end (see fake_netplay.h). Each slot is a captureless lambda that
// finds the fake through the table's user pointer; the macros below are the four shapes most
// slots share (a number, a text, a setter of a number, a list row).
#include "tests/support/fake_netplay.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds a netplay callback table whose entries answer from maps, lists and records that a test
// fills in. The constructor gives the table its own object's address as user pointer, so a call
// through the table comes back to that object via self(). Numbers and texts are looked up by slot
// name, list rows go through row(), and calls that act or change something are logged. A value
// stored by a setter usually lands under the key its getter reads, so the launcher sees its own
// change. leave_unfilled() comes after construction, because the constructor fills the slots it
// nulls.
FakeNetplay* self(void* user) { return static_cast<FakeNetplay*>(user); }

std::string arg(const char* s) { return s ? s : "(null)"; }

// Cuts the text to size - 1 characters and always terminates it. The "%s" keeps percent signs in a
// scripted text from being read as formats.
void copy_out(char* buffer, size_t size, const std::string& text)
{
    if (buffer && size > 0)
        std::snprintf(buffer, size, "%s", text.c_str());
}

// Failure leaves *out untouched. The sign is tested before the cast, since a negative index would
// turn into a huge size_t. Negative indexes are refused anyway, so the default fail_row of -1
// disturbs no list; a value of 0 or more hits that row in every list at once.
template <class T> int32_t row(FakeNetplay* f, const std::vector<T>& rows, int32_t index, T* out)
{
    if (!out || index < 0 || size_t(index) >= rows.size() || index == f->fail_row)
        return 0;
    // A byte copy, so T has to stay a plain C record without members that own memory.
    std::memcpy(out, &rows[size_t(index)], sizeof *out);
    return 1;
}

// The result tells whether a text was scripted, not whether it fitted: a truncated text still
// answers 1. An unscripted slot answers 0 and also empties the buffer.
int32_t buffer_slot(void* u, const char* slot, char* buffer, size_t size)
{
    const std::string& t = self(u)->text(slot);
    copy_out(buffer, size, t);
    return t.empty() ? 0 : 1;
}

} // namespace

// The stringized slot name is the lookup key, so renaming a table field also renames the key that
// tests script. Reads like this one are not logged.
#define NUMBER(slot) t.slot = [](void* u) -> int32_t { return self(u)->number(#slot); }
// The pointer leads into the string held in texts, so it is good until that entry is assigned or
// erased. An unscripted slot gives "" and not null.
#define TEXT(slot) t.slot = [](void* u) -> const char* { return self(u)->text(#slot).c_str(); }
#define ACTION(slot) t.slot = [](void* u) { self(u)->log(#slot); }
// Logs before answering, so a call that is scripted to fail, or not scripted at all, still shows
// in the log.
#define ACTION_NUMBER(slot)                                                                                     \
    t.slot = [](void* u) -> int32_t {                                                                          \
        self(u)->log(#slot);                                                                                   \
        return self(u)->number(#slot);                                                                         \
    }
// The getter argument is a map key, given as a string. input_delay_set(3) logs
// "input_delay_set(3)" and sets ints["input_delay_get"] to 3, which the next input_delay_get
// returns. Values are stored as they come, with no range check.
#define SET(slot, getter)                                                                                      \
    t.slot = [](void* u, int32_t v) {                                                                          \
        self(u)->log(#slot "(" + std::to_string(v) + ")");                                                     \
        self(u)->ints[getter] = v;                                                                             \
    }
// The answer comes from the setter's own key, apart from the stored value: set_ready(1) with
// nothing scripted makes local_ready 1 but returns 0. A scripted refusal does not hold back the
// store either.
#define SET_ANSWER(slot, getter)                                                                               \
    t.slot = [](void* u, int32_t v) -> int32_t {                                                               \
        self(u)->log(#slot "(" + std::to_string(v) + ")");                                                     \
        self(u)->ints[getter] = v;                                                                             \
        return self(u)->number(#slot);                                                                         \
    }
// Changes no state beyond the log: after kick_member(2) the members list is as before, and a test
// that wants the seat gone has to erase it itself.
#define CALL_NUMBER(slot)                                                                                      \
    t.slot = [](void* u, int32_t v) -> int32_t {                                                               \
        self(u)->log(#slot "(" + std::to_string(v) + ")");                                                     \
        return self(u)->number(#slot);                                                                         \
    }
#define CALL_TEXT(slot)                                                                                        \
    t.slot = [](void* u, const char* s) -> int32_t {                                                           \
        self(u)->log(#slot "(" + arg(s) + ")");                                                                \
        return self(u)->number(#slot);                                                                         \
    }
// The index is not checked against any list; one without a scripted key simply reads 0.
#define PER_INDEX(slot)                                                                                        \
    t.slot = [](void* u, int32_t i) -> int32_t { return self(u)->number(#slot "[" + std::to_string(i) + "]"); }
// The count is the vector's size at the moment of the call, so rows added between two calls show
// at once. fail_row does not lower it, which gives the launcher a row that is counted but cannot
// be fetched.
#define ROWS(count, get, list, Rec)                                                                            \
    t.count = [](void* u) -> int32_t { return int32_t(self(u)->list.size()); };                                \
    t.get = [](void* u, int32_t i, Rec* out) -> int32_t { return row(self(u), self(u)->list, i, out); }
#define BUFFER(slot)                                                                                           \
    t.slot = [](void* u, char* b, size_t n) -> int32_t { return buffer_slot(u, #slot, b, n); }

FakeNetplay::FakeNetplay()
{
    // The slot macros assign through a local named t, so the alias must keep that name.
    SkiffLauncherCNetplayCallbacks& t = table;
    t.user = this;
    TEXT(default_url);
    t.set_lobby_url = [](void* u, const char* url) {
        self(u)->log("set_lobby_url(" + arg(url) + ")");
        // Stored under its own key; what default_url answers does not change. A null address is
        // stored as the text "(null)".
        self(u)->texts["set_lobby_url"] = arg(url);
    };
    ACTION_NUMBER(connect);
    NUMBER(connected);
    t.pump = [](void* u) -> int32_t { return self(u)->pumps++, 0; };
    t.set_player_name = [](void* u, const char* name) {
        self(u)->log("set_player_name(" + arg(name) + ")");
        self(u)->texts["player_name"] = arg(name);
    };
    TEXT(player_name);
    ACTION(request_list);
    ROWS(list_count, list_get, rooms, SkiffLauncherCNetplayLobby);
    BUFFER(local_ip);
    BUFFER(external_ip);
    t.create = [](void* u, const char* name, char* bind, const char* password, const SkiffLauncherCSettings* s,
                  int32_t lan, int32_t players) -> int32_t {
        FakeNetplay* f = self(u);
        // bind is both input and output, so the log entry is made first to keep the address the
        // launcher passed in.
        f->log("create(" + arg(name) + "," + arg(bind) + "," + arg(password) + "," + std::to_string(lan) + "," +
               std::to_string(players) + ")");
        if (s)
            f->last_settings = *s;
        // With no scripted room id the launcher's bind text is left alone. The copy may fill 96
        // bytes, so the caller's buffer has to be at least that large.
        if (bind && !f->text("create").empty())
            copy_out(bind, 96, f->text("create"));
        return f->number("create");
    };
    t.join = [](void* u, const char* id, const char* password, char* out) -> int32_t {
        FakeNetplay* f = self(u);
        f->log("join(" + arg(id) + "," + arg(password) + ")");
        // Unlike create, this writes whenever out is given, so an unscripted join leaves an empty
        // string there. The caller's buffer needs 64 bytes.
        copy_out(out, 64, f->text("join"));
        return f->number("join");
    };
    ACTION(leave);
    NUMBER(in_lobby);
    NUMBER(is_host);
    ROWS(member_count, member_get, members, SkiffLauncherCNetplayMember);
    t.move_member = [](void* u, int32_t from, int32_t to) -> int32_t {
        self(u)->log("move_member(" + std::to_string(from) + "," + std::to_string(to) + ")");
        return self(u)->number("move_member");
    };
    NUMBER(local_ready);
    NUMBER(all_ready);
    SET_ANSWER(set_ready, "local_ready");
    t.request_start = [](void* u, const SkiffLauncherCSettings* s) -> int32_t {
        self(u)->log("request_start");
        if (s)
            self(u)->last_settings = *s;
        return self(u)->number("request_start");
    };
    NUMBER(launch_pending);
    // Works like a setter of 0: a launch_pending scripted as 1 reads 0 from here on, until the
    // test sets it again.
    t.clear_launch_pending = [](void* u) {
        self(u)->log("clear_launch_pending");
        self(u)->ints["launch_pending"] = 0;
    };
    t.fill_launch = [](void* u, SkiffLauncherCNetplayLaunch* out) -> int32_t {
        FakeNetplay* f = self(u);
        f->log("fill_launch");
        // The record's own active flag decides the answer, so a test sets launch.active along with
        // the other fields. The call is logged even when it is refused.
        if (!out || !f->launch.active)
            return 0;
        *out = f->launch;
        return 1;
    };
    // This list has no count slot; the 0 that row() answers past the last element marks its end.
    t.local_address_get = [](void* u, int32_t i, SkiffLauncherCNetplayLocalAddress* out) -> int32_t {
        return row(self(u), self(u)->local_addresses, i, out);
    };
    CALL_NUMBER(kick_member);
    TEXT(last_error);
    t.clear_last_error = [](void* u) {
        self(u)->log("clear_last_error");
        self(u)->texts["last_error"].clear();
    };
    NUMBER(input_delay_get);
    SET(input_delay_set, "input_delay_get");
    NUMBER(force_input_relay_get);
    SET(force_input_relay_set, "force_input_relay_get");
    NUMBER(lobby_max_slots);
    NUMBER(force_turn_get);
    SET(force_turn_set, "force_turn_get");
    NUMBER(rollback_get);
    SET(rollback_set, "rollback_get");
    NUMBER(input_prediction_get);
    SET(input_prediction_set, "input_prediction_get");
    NUMBER(multitap_analog_get);
    SET(multitap_analog_set, "multitap_analog_get");
    NUMBER(connecting);
    ROWS(need_mods_count, need_mods_get, need_mods, SkiffLauncherCNetplayNeedMod);
    NUMBER(need_mods_can_transfer);
    ACTION_NUMBER(mod_xfer_start);
    ACTION(mod_xfer_cancel);
    NUMBER(mod_xfer_progress);
    BUFFER(mod_xfer_failed);
    NUMBER(lobby_kind_available);
    NUMBER(lobby_kind_get);
    SET(lobby_kind_set, "lobby_kind_get");
    ACTION_NUMBER(push_match_caps);
    ROWS(lobby_mods_count, lobby_mods_get, lobby_mods, SkiffLauncherCNetplayLobbyMod);
    NUMBER(lobby_mods_missing);
    ACTION_NUMBER(lobby_mods_download);
    NUMBER(lobby_mods_can_download);
    PER_INDEX(lobby_mod_state);
    PER_INDEX(lobby_mod_progress);
    CALL_NUMBER(seat_move_self);
    CALL_NUMBER(seat_swap_request);
    // The name and the seat are written whatever the result is, so they may be filled while the
    // answer is 0. The seat has a key of its own, "seat_swap_incoming_from".
    t.seat_swap_incoming = [](void* u, char* name, size_t size, int32_t* from) -> int32_t {
        FakeNetplay* f = self(u);
        copy_out(name, size, f->text("seat_swap_incoming"));
        if (from)
            *from = f->number("seat_swap_incoming_from");
        return f->number("seat_swap_incoming");
    };
    CALL_NUMBER(seat_swap_respond);
    NUMBER(seat_swap_outgoing);
    ACTION(seat_swap_clear);
    NUMBER(allow_spectators_get);
    SET(allow_spectators_set, "allow_spectators_get");
    NUMBER(lobby_allow_spectators);
    NUMBER(lobby_max_spectators);
    NUMBER(lobby_spectator_count);
    NUMBER(local_is_spectator);
    PER_INDEX(spectator_slot);
    t.memcard_offer_set = [](void* u, int32_t has_card, int32_t share) {
        self(u)->log("memcard_offer_set(" + std::to_string(has_card) + "," + std::to_string(share) + ")");
    };
    NUMBER(guest_memcard_get);
    SET_ANSWER(guest_memcard_set, "guest_memcard_get");
    CALL_TEXT(chat_send);
    ROWS(chat_count, chat_get, chat, SkiffLauncherCNetplayChatMessage);
    NUMBER(host_can_spectate);
    ROWS(online_count, online_get, online, SkiffLauncherCNetplayOnlinePlayer);
    CALL_TEXT(server_chat_send);
    ROWS(server_chat_count, server_chat_get, server_chat, SkiffLauncherCNetplayChatMessage);
    CALL_TEXT(name_rejected);
    NUMBER(account_available);
    ACTION_NUMBER(account_login_begin);
    NUMBER(account_state);
    TEXT(account_handle);
    TEXT(account_username);
    TEXT(account_error);
    ACTION(account_sign_out);
    CALL_TEXT(account_set_handle);
    // Each line is followed by a bar: lines "a" and "b", player "p" and reason "r" log
    // "chat_report(a|b|,p,r)". A null array counts as no lines, whatever count says.
    t.chat_report = [](void* u, const char* const* lines, int32_t count, const char* player, const char* reason)
        -> int32_t {
        std::string call = "chat_report(";
        for (int32_t i = 0; lines && i < count; i++)
            call += arg(lines[i]) + "|";
        self(u)->log(call + "," + arg(player) + "," + arg(reason) + ")");
        return self(u)->number("chat_report");
    };
    CALL_TEXT(set_blocks);
    // No slot reads "list_scope" back; the value is kept there for the test to look at. The same
    // goes for "launch_ready" below.
    SET(list_scope_set, "list_scope");
    NUMBER(automatch_available);
    ROWS(automatch_ruleset_count, automatch_ruleset_get, rulesets, SkiffLauncherCNetplayRuleset);
    CALL_TEXT(automatch_queue);
    ACTION_NUMBER(automatch_cancel);
    NUMBER(automatch_state);
    NUMBER(automatch_queued_secs);
    NUMBER(automatch_pool);
    t.automatch_found_get = [](void* u, SkiffLauncherCNetplayFound* out) -> int32_t {
        FakeNetplay* f = self(u);
        // A nonzero scripted number is what releases the found record; filling found alone still
        // answers 0.
        if (!out || !f->number("automatch_found_get"))
            return 0;
        *out = f->found;
        return 1;
    };
    CALL_NUMBER(automatch_accept);
    TEXT(automatch_error);
    NUMBER(connection_type_count);
    t.connection_type_label = [](void* u, int32_t i, const char* fallback) -> const char* {
        FakeNetplay* f = self(u);
        // Uses find because text() would add an empty entry and lose the difference between a
        // missing label and an empty one. The fallback is not used: a missing label answers null.
        const auto it = f->texts.find("connection_type_label[" + std::to_string(i) + "]");
        return it == f->texts.end() ? nullptr : it->second.c_str();
    };
    NUMBER(connection_type_get);
    SET(connection_type_set, "connection_type_get");
    t.room_max_players = [](void* u, int32_t all_seats) -> int32_t {
        // The argument becomes part of the key, so the two answers are scripted apart: all_seats 1
        // reads "room_max_players[1]".
        return self(u)->number("room_max_players[" + std::to_string(all_seats) + "]");
    };
    CALL_NUMBER(set_room_players);
    t.ingest_launch = [](void* u, const char* record, char* error, size_t size) -> int32_t {
        FakeNetplay* f = self(u);
        f->log("ingest_launch(" + arg(record) + ")");
        const std::string& failure = f->text("ingest_launch");
        copy_out(error, size, failure);
        // Here 0 means success, the reverse of most slots. On success the error buffer is emptied
        // as well.
        return failure.empty() ? 0 : 1;
    };
    NUMBER(relay_host_get);
    SET(relay_host_set, "relay_host_get");
    BUFFER(relay_status);
    SET(launch_ready_set, "launch_ready");
    NUMBER(relay_via_ice_get);
    SET(relay_via_ice_set, "relay_via_ice_get");
}

// Only the table changes. Numbers and texts scripted for these slots stay in the maps but cannot
// be reached through it, and filling the slots again takes a new object.
void FakeNetplay::leave_unfilled()
{
    table.lobby_kind_available = nullptr;
    table.lobby_kind_get = nullptr;
    table.lobby_kind_set = nullptr;
    table.lobby_mod_state = nullptr;
    table.lobby_mod_progress = nullptr;
    table.name_rejected = nullptr;
    table.connection_type_count = nullptr;
    table.connection_type_label = nullptr;
    table.connection_type_get = nullptr;
    table.connection_type_set = nullptr;
    table.room_max_players = nullptr;
    table.set_room_players = nullptr;
    table.launch_ready_set = nullptr;
}

int32_t FakeNetplay::number(const std::string& slot) const
{
    // Looks up without inserting, so reading an unscripted slot leaves ints as the test wrote it.
    const auto it = ints.find(slot);
    return it == ints.end() ? 0 : it->second;
}

// Adds an empty entry for an unknown slot, so there is always a string to refer to. A std::map
// does not move its elements, so the reference outlives later insertions under other keys.
const std::string& FakeNetplay::text(const std::string& slot) { return texts[slot]; }

SkiffLauncherCNetplayMember fake_member(int slot, const char* name, bool host, bool self, int latency_ms)
{
    // Starts zeroed, so fields that are not set below read 0 or empty.
    SkiffLauncherCNetplayMember r{};
    r.slot = slot;
    std::snprintf(r.display_name, sizeof r.display_name, "%s", name ? name : "");
    r.is_host = host;
    r.is_self = self;
    r.ready = 1;
    r.latency_ms = latency_ms;
    return r;
}
