// A small host of the in-game menu for the Dear ImGui renderer's tests: a window with its
// OpenGL context, a picture drawn over the whole display, and the menu in the same ImGui
// frame. It writes to the log file (one line each, flushed): the host callbacks as they come,
// the menu's cursor and the mouse after every frame, the ImGui windows with their places and font scale
// whenever they change, and the frame's vertex count whenever it changes. Ends on SIGTERM
// (SDL's quit event) or after a minute.
//
// usage: ingame_imgui_host LOG TITLE WIDTH HEIGHT [touch] [enter=N] [toast] [zero] [closed]
#include <GL/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "launcher/core/window/launcher_platform.h"
#include "launcher/ui/ingame/runtime_ui.h"
#include "platform/sdl/imgui/plat_sdl_imgui.h"
#include "platform/sdl/plat_sdl.h"
#include "tests/launcher/ui/ingame/runtime_ui_host.h"

namespace {

// Opens a window, builds the menu over the static values below, and then repeats one frame until a
// quit event or the time limit: handle events, start the ImGui frame, draw the picture and the
// menu, present, log. The menu reads and changes the values through the callbacks that fill
// installs, and those that change something write a log line first. Setup runs from window to
// ImGui context to backend to menu, and teardown takes them down in the reverse order.
FILE* s_log = nullptr;
// The filter is stored as its value, 8, and not as its place in the choice list. Text and action
// items have no entry, so get_value answers false for them.
std::map<std::string, int> s_values = {{"display.fullscreen", 0}, {"audio.volume", 50},   {"graphics.filter", 8},
                                       {"audio.locked", 30},      {"system.slot", 3}};
std::string s_name = "Player";

// Flushing after each line lets a test follow the log while the host runs, and keeps the lines
// already written if the process is killed.
void log_line(const std::string& line)
{
    std::fprintf(s_log, "%s\n", line.c_str());
    std::fflush(s_log);
}

// Values and labels pair up by index, so 8 shows as "Eight". Both arrays and the choice_count of 3
// must change together.
const int32_t k_filter_values[] = {4, 8, 16};
const char* const k_filter_labels[] = {"Four", "Eight", "Sixteen"};

SkiffRuntimeUiItem item(const char* id, const char* section, const char* label, int kind, int min = 0, int max = 1,
                        int step = 1, const char* help = nullptr)
{
    SkiffRuntimeUiItem it = menu_item(id, section, kind, min, max, step);
    it.label = label;
    it.help = help;
    return it;
}

// Static because the description holds a pointer to the array. The item_count of 8 in fill must
// match its size.
SkiffRuntimeUiItem s_items[8];

void make_items()
{
    s_items[0] = item("display.fullscreen", "Display", "Fullscreen", SKIFF_RUNTIME_UI_TOGGLE);
    s_items[1] = item("audio.volume", "Display", "Volume", SKIFF_RUNTIME_UI_RANGE, 0, 100, 5, "Set the mixer volume.");
    s_items[2] = item("graphics.filter", "Display", "Filter", SKIFF_RUNTIME_UI_CHOICE, 4, 16);
    s_items[2].choice_labels = k_filter_labels;
    s_items[2].choice_values = k_filter_values;
    s_items[2].choice_count = 3;
    s_items[3] = item("audio.locked", "Display", "Locked", SKIFF_RUNTIME_UI_RANGE, 0, 100, 5);
    s_items[4] = item("player.name", "Display", "Name", SKIFF_RUNTIME_UI_TEXT);
    s_items[5] = item("system.reset", "Display", "Reset game", SKIFF_RUNTIME_UI_ACTION);
    s_items[6] = item("system.slot", "System", "State slot", SKIFF_RUNTIME_UI_RANGE, 1, 10, 1);
    s_items[7] = item("system.quit", "Other", "Quit", SKIFF_RUNTIME_UI_ACTION);
}

void fill(SkiffRuntimeUiDesc& d)
{
    d.title = "Corvane";
    d.subtitle = "Disc 1";
    d.theme = "psx";
    d.items = s_items;
    d.item_count = 8;
    d.get_value = [](void*, const SkiffRuntimeUiItem* it, int32_t* out) {
        // A lookup with find leaves the map alone. Indexing would add an unknown id with the value
        // 0 and then report it as found.
        auto v = s_values.find(it->id);
        if (v == s_values.end())
            return false;
        *out = v->second;
        return true;
    };
    d.set_value = [](void*, const SkiffRuntimeUiItem* it, int32_t v) {
        log_line("set " + std::string(it->id) + " " + std::to_string(v));
        s_values[it->id] = v;
        return true;
    };
    d.activate = [](void*, const SkiffRuntimeUiItem* it) {
        log_line("activate " + std::string(it->id));
        return true;
    };
    d.is_enabled = [](void*, const SkiffRuntimeUiItem* it) { return std::strcmp(it->id, "audio.locked") != 0; };
    d.on_open = [](void*, bool open) { log_line(open ? "opened" : "closed"); };
    // The item is ignored because the menu has a single text item. A name longer than the buffer
    // is cut and still terminated.
    d.get_text = [](void*, const SkiffRuntimeUiItem*, char* buf, size_t cap) {
        std::snprintf(buf, cap, "%s", s_name.c_str());
        return true;
    };
    d.set_text = [](void*, const SkiffRuntimeUiItem* it, const char* text) {
        log_line("text " + std::string(it->id) + " " + text);
        s_name = text;
        return true;
    };
}

// Builds one line from ImGui's window list, so the loop can compare it with the last one as a
// plain string. The list is in drawing order, so a change of order also counts as a change.
std::string windows_line()
{
    std::string out;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (ImGuiWindow* w : g.Windows) {
        // WasActive refers to the preceding frame, so a window enters the line one frame after it
        // is first drawn.
        if (!w->WasActive || std::strncmp(w->Name, "##skiff", 7) != 0)
            continue;
        const char* slash = std::strrchr(w->Name, '/');
        std::string name = slash ? std::string(slash + 1) : std::string(w->Name);
        // Cuts at the last underscore, so underscores inside a child's own name survive:
        // "##skiff/left_col_0A1B2C3D" becomes "left_col". A name without a slash stays whole.
        size_t us = name.rfind('_');
        if (slash && us != std::string::npos)
            name = name.substr(0, us); // children carry "_<id>"
        char buf[200];
        // Places are rounded to whole pixels, so a smaller drift does not produce a new line; the
        // font scale keeps three decimals.
        std::snprintf(buf, sizeof buf, " %s=%.0f,%.0f,%.0f,%.0f,%.3f", name.c_str(), w->Pos.x, w->Pos.y, w->Size.x,
                      w->Size.y, w->FontWindowScale);
        out += buf;
    }
    return "windows" + out;
}

} // namespace

int main(int argc, char** argv)
{
    // The exit code tells a test how far startup came: 2 for arguments or the log, 3 for the
    // window, 4 for the ImGui backend.
    if (argc < 5)
        return 2;
    s_log = std::fopen(argv[1], "w");
    if (!s_log)
        return 2;
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    bool touch = false, toast = false, zero = false, closed = false;
    int enter = -1;
    for (int i = 5; i < argc; ++i) {
        std::string a = argv[i];
        // Or-ing each comparison in keeps a flag set once it has been seen, so the options may
        // come in any order.
        touch |= a == "touch";
        toast |= a == "toast";
        zero |= a == "zero";
        closed |= a == "closed";
        if (a.rfind("enter=", 0) == 0)
            enter = std::atoi(a.c_str() + 6);
    }
    LauncherPlatform p{};
    if (!launcher_platform_open(&p, argv[2], width, height))
        return 3;
    ImGui::CreateContext();
    // Without a file name ImGui neither loads nor saves window places, so one run cannot affect
    // the next.
    ImGui::GetIO().IniFilename = nullptr;
    if (!plat_sdl_imgui_init(p.window, p.gl_context))
        return 4;

    make_items();
    SkiffRuntimeUiDesc desc{};
    fill(desc);
    // Has to be set before the menu is created, since the description is handed over there.
    desc.scale_to_screen = touch;
    SkiffRuntimeUi* ui = skiff_runtime_ui_create(&desc);
    if (!closed)
        skiff_runtime_ui_open(ui);
    if (enter >= 0)
        skiff_runtime_ui_enter_section(ui, uint32_t(enter));
    if (toast)
        skiff_runtime_ui_set_toast(ui, "Saved state", "Slot 3");

    // Both remembered values start at something a frame cannot produce, an empty line and -1
    // vertices, so the first frame logs both.
    std::string last_windows;
    long frame = 0;
    int last_vertices = -1;
    const auto start = std::chrono::steady_clock::now();
    bool running = true;
    // The limit ends a host whose test never stopped it.
    while (running && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        SDL_Event* ev = nullptr;
        // Waits up to 10 ms for the first event and then drains the rest without waiting, which
        // paces an idle loop. A quit event does not cut this short: the remaining events and the
        // current frame are still handled and logged.
        for (int cls = plat_sdl_wait_event(10, &ev); cls >= 0; cls = plat_sdl_wait_event(0, &ev)) {
            if (cls == PLAT_SDL_EC_QUIT || cls == PLAT_SDL_EC_WINDOW_CLOSE)
                running = false;
            plat_sdl_imgui_process_event(ev);
        }
        launcher_platform_refresh_metrics(&p);
        plat_sdl_imgui_new_frame_renderer();
        plat_sdl_imgui_new_frame_platform();
        plat_sdl_imgui_mouse_from_window();
        ImGuiIO& io = ImGui::GetIO();
        // Must come after the platform step, which sets the display size, and before NewFrame,
        // which uses it.
        if (zero)
            io.DisplaySize = ImVec2(0, 0); // as a minimised window reports it
        ImGui::NewFrame();
        if (io.DisplaySize.x > 0 && io.DisplaySize.y > 0)
            ImGui::GetBackgroundDrawList()->AddRectFilledMultiColor(ImVec2(0, 0), io.DisplaySize,
                                                                    IM_COL32(200, 40, 40, 255), IM_COL32(40, 200, 40, 255),
                                                                    IM_COL32(40, 40, 200, 255), IM_COL32(200, 200, 40, 255));
        skiff_runtime_ui_render_imgui(ui);
        ImGui::Render();
        // The viewport is in pixels, which can outnumber window units on a high-density display.
        glViewport(0, 0, p.pixel_width, p.pixel_height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        plat_sdl_imgui_render(ImGui::GetDrawData());
        launcher_platform_present(&p);

        char state[200];
        // A hovered item that is disabled is written as 0, the same as no hovered item.
        std::snprintf(state, sizeof state,
                      "state open=%d in_section=%d section=%u item=%u text_active=%d hover=%u display=%.0fx%.0f mouse=%.0f,%.0f",
                      int(ui->open), int(ui->in_section), ui->section, ui->item, int(ui->text_active), ImGui::GetCurrentContext()->HoveredIdDisabled ? 0u : ImGui::GetCurrentContext()->HoveredId,
                      io.DisplaySize.x,
                      io.DisplaySize.y, io.MousePos.x, io.MousePos.y);
        // Written after presenting, so a test that reads this line knows the frame has been handed
        // to the window. The count starts at 1.
        log_line(std::string(state) + " frame=" + std::to_string(++frame));
        std::string windows = windows_line();
        if (windows != last_windows)
            log_line(last_windows = windows);
        const int vertices = ImGui::GetDrawData()->TotalVtxCount;
        if (vertices != last_vertices)
            log_line("vertices " + std::to_string(last_vertices = vertices));
    }
    // The menu and the backend go first, while the ImGui context and the OpenGL context they were
    // made with still exist.
    skiff_runtime_ui_destroy(ui);
    plat_sdl_imgui_shutdown();
    ImGui::DestroyContext();
    launcher_platform_close(&p);
    log_line("exit");
    std::fclose(s_log);
    return 0;
}
