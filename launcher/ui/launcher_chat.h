// The launcher's chat views (lobby chat and server-wide chat), the right-click menu on a
// player's name (ignore, block, report, the moderation list) and the country flags beside
// names. Drawn with Dear ImGui on the interface thread by the Lobby and Netplay pages; texts
// pass through the emoji display form (launcher_emoji.h) and the moderation list hides the
// lines of ignored players.
#pragma once

#include <cstdint>

#include "launcher/core/skiff_launcher_c.h"

struct LauncherModel;
struct LauncherTheme;

// What a chat view draws from, copied out of the netplay callback table.
struct ChatPanelIo {
    void* chat_ctx;
    int32_t (*send)(void* ctx, const char* text); // 0 when the line was accepted
    int32_t (*count)(void* ctx);
    int32_t (*get)(void* ctx, int32_t index, SkiffLauncherCNetplayChatMessage* out); // non-zero: filled
};

// The lobby chat (slots 80 to 82) and the server chat (slots 86 to 88) of a table; the
// functions stay null where the table has none.
ChatPanelIo launcher_chat_lobby_io(const SkiffLauncherCNetplayCallbacks* table);
ChatPanelIo launcher_chat_server_io(const SkiffLauncherCNetplayCallbacks* table);

// One chat view: the title, the log (own lines in the success colour, others' names with the
// player menu), and the input with its Send button. input is 256 bytes; seen is the sequence
// number of the last line the log scrolled to; refocus gives the input the keyboard focus.
void draw_chat_panel(LauncherModel* model, const LauncherTheme& theme, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_text, const char* hint, const char* fail_text, char* input,
                     uint32_t* seen, bool* refocus);
// The right-click menu of the last drawn item, online only.
void np_player_menu(LauncherModel* model, const LauncherTheme& theme, const char* account_id, const char* display_name,
                    const char* message_id);
// A flag (or "[XX]") for a two-letter country code, then a 6-pixel gap on the same line.
void np_draw_country_flag(const LauncherTheme& theme, const char* code);
