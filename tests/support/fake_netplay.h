// A scriptable netplay back end for the launcher's tests: every slot of the netplay table
// filled, answering from what the test scripts (numbers and texts by slot name, the rows of
// each list, the launch record) and logging every call with its arguments. Setters store
// into the getter the launcher reads back. leave_unfilled() nulls the slots this program's
// back end does not fill.
#pragma once

#include "launcher/core/skiff_launcher_c.h"

#include <map>
#include <string>
#include <vector>

// A seated member record: ready, with the name, host and local flags and the latency given.
SkiffLauncherCNetplayMember fake_member(int slot, const char* name, bool host = false, bool self = false,
                                        int latency_ms = 20);

struct FakeNetplay {
    FakeNetplay();
    FakeNetplay(const FakeNetplay&) = delete;
    FakeNetplay& operator=(const FakeNetplay&) = delete;

    // Slots 53-55, 62, 63, 89, 112-117 and 122 null, as this program's back end has them.
    void leave_unfilled();

    SkiffLauncherCNetplayCallbacks table{};
    // Results by slot name ("connected", "input_delay_get", "create", ...); a setter stores
    // into its getter ("input_delay_set" into "input_delay_get"); per-index slots read
    // "name[index]" ("lobby_mod_state[1]"). Missing: 0.
    std::map<std::string, int32_t> ints;
    // Texts by slot name: the text getters' results, the buffers the buffer slots fill
    // ("local_ip", "relay_status", ...), the room id "create" writes back, the error
    // "ingest_launch" fails with (empty: it succeeds), "connection_type_label[i]" (missing:
    // null). Setters store theirs ("set_lobby_url", "set_player_name" into "player_name").
    std::map<std::string, std::string> texts;
    std::vector<SkiffLauncherCNetplayLobby> rooms;
    std::vector<SkiffLauncherCNetplayMember> members;
    std::vector<SkiffLauncherCNetplayLocalAddress> local_addresses;
    std::vector<SkiffLauncherCNetplayNeedMod> need_mods;
    std::vector<SkiffLauncherCNetplayLobbyMod> lobby_mods;
    std::vector<SkiffLauncherCNetplayChatMessage> chat, server_chat;
    std::vector<SkiffLauncherCNetplayOnlinePlayer> online;
    std::vector<SkiffLauncherCNetplayRuleset> rulesets;
    SkiffLauncherCNetplayFound found{};
    SkiffLauncherCNetplayLaunch launch{}; // what fill_launch copies out
    SkiffLauncherCSettings last_settings{}; // what create or request_start got last
    int fail_row = -1; // every list getter answers 0 for this index
    std::vector<std::string> calls; // "input_delay_set(3)", ... (pump is counted, not logged)
    int pumps = 0;

    int32_t number(const std::string& slot) const;
    const std::string& text(const std::string& slot);
    void log(const std::string& call) { calls.push_back(call); }
};
