// The front end's run loop (see launcher_backend.h).
#include "launcher/ui/launcher_backend.h"

#include <GL/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "launcher/core/launcher_mod_listing.h"
#include "launcher/core/launcher.h"
#include "launcher/core/launcher_mod_prep.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/launcher_pad_sync.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_capture.h"
#include "launcher/ui/launcher_fonts.h"
#include "launcher/ui/launcher_frame.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/plat_env.h"
#include "platform/sdl/imgui/plat_sdl_imgui.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "platform/sdl/plat_sdl_present.h"
#include "platform/sdl/plat_sdl_synthetic.h"

// Runs the launcher window from ImGui set-up to the action handed back to the caller. Each pass of
// the loop takes events, polls gamepads, draws the pages and presents them. Content is prepared
// for launch by a job with its own worker thread; while it is active the pages, captures and pad
// polling rest, a dialog is drawn alone, and a request to close waits for the worker. The textures
// and the pad list are globals, filled during the run; the textures are released at its end.
LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark, g_cart[5], g_tpak, g_verdict_ok,
    g_verdict_warn, g_verdict_bad, g_verdict_none, g_memcard;
// Eight is also the limit passed to launcher_input_poll, so the two must change together. Only the
// first g_pad_count entries are current, and they stand still while a commit runs.
LauncherPad g_pads[8];
int g_pad_count;

namespace {

// Borrowed from the caller of launcher_backend_run and null outside a run.
const LauncherTheme* g_th;
// False until a gamepad button goes down in this run; until then ImGui's gamepad navigation stays
// off.
bool s_pad_nav_armed;
// Points at the running loop's job so that other code can queue a commit; null outside a run.
LauncherModPreparation* s_launch_commit;

std::string img(const char* name) { return asset((std::string("assets/img/") + name).c_str()); }

void load_plain(LauncherTexture& t, const std::string& path) { launcher_texture_load(&t, path.c_str()); }

} // namespace

// Byte 16 of a TGA header is the bits per pixel. At 32 the image brings its own alpha and is
// loaded as it is; any other depth, and a file that is missing or shorter than the header, goes to
// the colour-key loader.
void launcher_load_pad_art(LauncherTexture& t, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char header[18];
    if (in && in.read(reinterpret_cast<char*>(header), sizeof header) && header[16] == 32)
        launcher_texture_load(&t, path.c_str());
    else
        launcher_texture_load_colorkey(&t, path.c_str(), 24);
}

namespace {

bool named(const char* s) { return s && *s; }

void load_textures(const LauncherModel* m)
{
    const LauncherSystemProfile* profile = m->system_profile;
    load_plain(g_boxart, named(m->boxart_path) ? asset(m->boxart_path) : img("boxart.tga"));
    launcher_load_pad_art(g_pad, img(profile && named(profile->pad_image) ? profile->pad_image : "pad.tga"));
    // Without a name the analog and digital textures stay empty; there is no default image for
    // them.
    if (profile && named(profile->pad_image_analog))
        load_plain(g_pad_analog, img(profile->pad_image_analog));
    if (profile && named(profile->pad_image_digital))
        load_plain(g_pad_digital, img(profile->pad_image_digital));
    // Three cases: no profile or a null name loads brand_mark.tga, an empty name means no brand at
    // all, and any other name is loaded.
    if (!(profile && profile->brand_image && !*profile->brand_image))
        load_plain(g_brand, img(profile && profile->brand_image ? profile->brand_image : "brand_mark.tga"));
    if (profile && named(profile->wordmark_image))
        load_plain(g_wordmark, img(profile->wordmark_image));
    // The cartridge and tpak pictures are loaded only for a model with at least one pak port, so
    // elsewhere those textures are empty.
    if (launcher_model_pak_ports(m) >= 1) {
        static const char* const carts[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                             "cart_green.tga"};
        for (int i = 0; i < 5; i++)
            load_plain(g_cart[i], img(carts[i]));
        load_plain(g_tpak, img("tpak_empty.tga"));
    }
    load_plain(g_verdict_ok, img("verdict_ok.tga"));
    load_plain(g_verdict_warn, img("verdict_warn.tga"));
    load_plain(g_verdict_bad, img("verdict_bad.tga"));
    load_plain(g_verdict_none, img("verdict_none.tga"));
    load_plain(g_memcard, img("memcard.tga"));
}

void free_textures(void)
{
    // A new texture global must be added here too. Clearing each handle after the free matters
    // because load_textures skips some images, and a later run would otherwise find a stale
    // handle.
    LauncherTexture* all[] = {&g_boxart, &g_pad, &g_pad_analog, &g_pad_digital, &g_brand, &g_wordmark, &g_cart[0],
                              &g_cart[1], &g_cart[2], &g_cart[3], &g_cart[4], &g_tpak, &g_verdict_ok,
                              &g_verdict_warn, &g_verdict_bad, &g_verdict_none, &g_memcard};
    for (LauncherTexture* t : all) {
        launcher_texture_free(t);
        *t = LauncherTexture{};
    }
}

// The indeterminate progress: a band a quarter of the bar wide sweeping across it.
void sweeping_bar(float height)
{
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImGuiStyle& st = ImGui::GetStyle();
    dl->AddRectFilled(pos, ImVec2(pos.x + w, pos.y + height), ImGui::GetColorU32(ImGuiCol_FrameBg), st.FrameRounding);
    const float band = w * 0.25f;
    const float t = float(ImGui::GetTime());
    // Keeps the fraction of t * 0.8, from 0 up to 1: at 3 s the product is 2.4 and the phase 0.4.
    const float phase = t * 0.8f - float(int(t * 0.8f)); // one sweep every 1.25 s
    // The band travels from just left of the bar to its right end. On a bar 400 wide the band is
    // 100, and phase 0.4 puts its left edge at -100 + 0.4 * 500 = 100.
    const float x0 = pos.x - band + phase * (w + band);
    // Clips the band to the bar, so it slides in and out at the ends; when nothing is left, b is
    // not above a and nothing is drawn.
    const float a = x0 < pos.x ? pos.x : x0, b = x0 + band > pos.x + w ? pos.x + w : x0 + band;
    if (b > a)
        dl->AddRectFilled(ImVec2(a, pos.y), ImVec2(b, pos.y + height), ImGui::GetColorU32(ImGuiCol_PlotHistogram),
                          st.FrameRounding);
    // Drawing through the draw list does not move the layout cursor, so this reserves the bar's
    // space for the text that follows.
    ImGui::Dummy(ImVec2(w, height));
}

void draw_commit_dialog(const LauncherTheme& theme, bool closing)
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of 0.5 puts the window's centre on the viewport's centre on every frame, and the
    // height of 0 below lets it fit its text.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(theme.bg.r, theme.bg.g, theme.bg.b, theme.bg.a));
    if (ImGui::Begin("Preparing game##launch_commit", nullptr,
                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                         ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::TextUnformatted(launcher_i18n_text("Preparing your game..."));
        sweeping_bar(12);
        ImGui::TextWrapped("%s", launcher_i18n_text(closing ? "Closing when preparation finishes."
                                                            : "Checking and preparing your selected content. Please wait."));
    }
    // ImGui needs End even when Begin returned false, so it stays outside the block.
    ImGui::End();
    ImGui::PopStyleColor();
}

// Text longer than mod_status is cut to fit, and the "%s" keeps percent signs in a provider's
// message from being read as formats.
void set_status(LauncherModel* m, const char* text) { std::snprintf(m->mod_status, sizeof m->mod_status, "%s", text); }

// Views on which the loop does not start the automatic mod preparation.
bool netplay_view(int v) { return v == 3 || v == 7 || v == 8 || v == 9; }

// Matches the start of the name only, with case significant. The loop reads the desktop's mouse
// position only under these drivers.
bool driver_prefix(const char* d)
{
    static const char* const names[] = {"windows", "cocoa", "x11", "DIVE", "VMAN"};
    for (const char* n : names)
        if (std::strncmp(d, n, std::strlen(n)) == 0)
            return true;
    return false;
}

} // namespace

const LauncherTheme* launcher_current_theme(void) { return g_th; }

LauncherModPreparation* launcher_launch_commit(void) { return s_launch_commit; }

// Returns model->action, which the closing steps may still change after the loop. Platform, model
// and theme are borrowed for the length of the call.
int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme)
{
    auto prep = std::make_unique<LauncherModPreparation>();
    LauncherModPreparation& job = *prep;
    s_launch_commit = &job;
    launcher_boot_timing_mark("skf:backend_run:begin");

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Stops ImGui from reading or writing a layout file.
    io.IniFilename = nullptr;
    // A static outlives the run, so a second run has to disarm it again.
    s_pad_nav_armed = false;
    const char* nav_always_env = plat_env_get("DUV_NAV_ALWAYS");
    const bool nav_always = nav_always_env && nav_always_env[0] == '1';

    g_th = theme;
    plat_sdl_imgui_init(platform->window, platform->gl_context);
    plat_sdl_imgui_set_text_filter(emoji_text_event_filter);
    launcher_boot_timing_mark("skf:imgui_gl_ready");

    load_textures(model);
    if (!skiff_emoji_flags_load(asset("assets/img/flags.png").c_str()))
        std::fprintf(stderr, "[skf] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
    launcher_boot_timing_mark("skf:textures_loaded");

    // Resolved once and kept as strings, because apply_scale needs them again at each change of
    // scale.
    const LauncherFontPaths fonts = {asset("assets/fonts/LatoLatin-Regular.ttf"),
                                     asset("assets/fonts/NotoSansJP-Subset.ttf"),
                                     asset("assets/fonts/NotoSansSymbols2-Regular.ttf"),
                                     asset("assets/fonts/OpenMoji-black-glyf.ttf")};
    launcher_fonts_reset();

    launcher_debug_init();
    skiff_moderation_load(asset("").c_str());

    const char* smoke_env = plat_env_get("DUV_SMOKE_FRAMES");
    // An unset or non-numeric value gives 0, which switches the limit off.
    const int smoke_limit = smoke_env ? std::atoi(smoke_env) : 0;
    int smoke_count = 0;
    // Differs from any real scale, so the first pass builds the fonts.
    float built_scale = 0;
    bool first_swap = false;

    for (;;) {
        launcher_mod_listing_new_frame(); // the package filter walks the features once a frame
        // 1. Exit test.
        if (model->action == 0) {
            // Neither branch leaves the loop while a job is active, so the worker is always joined
            // first.
            if (platform->close_requested && !job.active)
                break;
        } else if (!job.active) {
            break;
        }
        // 2. Commit completion.
        if (job.active && job.finished.load(std::memory_order_acquire)) {
            // After the join the worker has ended, so its result fields can be read below without
            // a lock.
            if (job.worker.joinable())
                job.worker.join();
            job.active = false;
            // A wish to close outranks the outcome: even a successful commit then does not set the
            // launch action.
            if (job.close_after_commit || platform->close_requested) {
                platform->close_requested = true;
            } else if (job.succeeded) {
                model->mod_status[0] = 0;
                if (job.launch_after_commit)
                    model->action = 1;
            } else {
                // A failed commit returns the user to view 4 with the reason in the status text.
                set_status(model, job.commit_error);
                launcher_model_set_view(model, 4);
            }
            // Leaves at once, without drawing the pages another time.
            if (platform->close_requested || model->action != 0)
                break;
        }
        // 3. Smoke limit.
        if (smoke_limit > 0 && ++smoke_count >= smoke_limit) {
            // A running job is not cut off. It is told to close when done, and the loop goes on
            // until the completion step above ends it.
            if (!job.active) {
                platform->close_requested = true;
                break;
            }
            job.close_after_commit = true;
        }
        // 4. Events.
        const bool hidden = launcher_debug_hidden();
        SDL_Event* ev = nullptr;
        // Only the first call may wait; the rest pass 0 and drain the queue until a negative class
        // says it is empty. This paces an idle launcher without delaying a burst of input.
        for (int cls = plat_sdl_wait_event(16, &ev); cls >= 0; cls = plat_sdl_wait_event(0, &ev)) {
            // Done before the event is handed on, so that captures and ImGui see the same
            // coordinates.
            if (platform->coord_scale != 1.0f)
                plat_sdl_event_scale_mouse(ev, platform->coord_scale);
            if (cls == PLAT_SDL_EC_QUIT || cls == PLAT_SDL_EC_WINDOW_CLOSE) {
                // During a commit the request is only noted, and the completion step turns it into
                // close_requested.
                if (job.active)
                    job.close_after_commit = true;
                else
                    platform->close_requested = true;
            }
            // With the test driver in charge, real input is dropped, but the quit and close events
            // above still count.
            if (hidden)
                continue;
            // No capture is tried while a job runs. Otherwise an event taken by try_capture goes
            // no further, so a button pressed to bind it neither moves the focus nor arms
            // navigation.
            if (job.active) {
                plat_sdl_imgui_process_event(ev);
            } else if (!try_capture(model, ev)) {
                plat_sdl_imgui_process_event(ev);
            } else {
                continue;
            }
            if (cls == PLAT_SDL_EC_PAD_BUTTON_DOWN) {
                s_pad_nav_armed = true;
                launcher_frame_note_pad_button(plat_sdl_event_pad_button(ev));
            }
        }
        // 5. Metrics and fonts.
        launcher_platform_refresh_metrics(platform);
        // Also rebuilds when the emoji atlas is marked dirty. This has to happen before NewFrame,
        // as ImGui does not allow its font atlas to change within a frame.
        if (platform->ui_scale != built_scale || g_emoji_atlas_dirty) {
            apply_scale(*theme, platform->ui_scale, fonts, true);
            built_scale = platform->ui_scale;
            if (!first_swap)
                launcher_boot_timing_mark("skf:fonts_built");
        }
        // 6. Gamepads.
        if (!job.active) {
            // The poll comes first because the three calls after it work on the list it fills.
            g_pad_count = launcher_input_poll(g_pads, 8, model->offers_gyro ? 1 : 0);
            launcher_binds_sync_psx_pad_sources(model, g_pads, g_pad_count);
            launcher_binds_hydrate_snes_pad_names(model, g_pads, g_pad_count);
            launcher_pad_capture_step(model, g_pads, g_pad_count);
        }
        // 7. Frame start.
        plat_sdl_imgui_new_frame_renderer();
        // Off during any capture or pad mapping, so that the button being recorded does not also
        // operate the menu. Worked out afresh on each frame, after the capture step and before
        // NewFrame reads the flags.
        const bool pad_nav = !job.active && !model->capturing && !model->hotkey_capturing &&
                             !model->camera_capturing && !launcher_pad_mapping_running() && s_pad_nav_armed;
        if (pad_nav)
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        else
            io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        // Keeps ImGui from changing the desktop's cursor or moving the pointer during a hidden
        // run.
        if (hidden) {
            io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
            io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableSetMousePos;
        }
        plat_sdl_imgui_new_frame_platform();
        // 8. Scale correction where the window system does not scale.
        if (platform->window && platform->coord_scale != 1.0f && platform->logical_width > 0 &&
            platform->logical_height > 0) {
            // A minimised window gets an empty display size. These values are set after the
            // platform's frame call so that they are the ones NewFrame sees.
            if (plat_sdl_window_minimised(platform->window)) {
                io.DisplaySize = ImVec2(0, 0);
            } else {
                io.DisplaySize = ImVec2(float(platform->logical_width), float(platform->logical_height));
                io.DisplayFramebufferScale = ImVec2(platform->ui_scale, platform->ui_scale);
            }
            if (driver_prefix(plat_sdl_video_driver()) && plat_sdl_keyboard_focus() == platform->window) {
                // Window-relative position in logical units: a pointer at 900 with the window at
                // 300 and a scale of 1.5 gives 400.
                int gx = 0, gy = 0;
                PlatRect r{};
                plat_sdl_global_mouse(&gx, &gy);
                plat_sdl_window_get_rect(platform->window, &r);
                io.MousePos = ImVec2(float(gx - r.x) / platform->coord_scale, float(gy - r.y) / platform->coord_scale);
            }
        }
        // 9. The test driver's input.
        if (hidden) {
            // ImGui is told that it has focus, so that the scripted input counts although the
            // window is hidden.
            io.AddFocusEvent(true);
            SDL_Event* dev = nullptr;
            while (launcher_debug_next_event(&dev))
                if (!try_capture(model, dev))
                    plat_sdl_imgui_process_event(dev);
            float mx = 0, my = 0;
            bool down = false;
            // Comes after the real pointer position was set, so the scripted one wins.
            if (launcher_debug_mouse_frame(&mx, &my, &down)) {
                io.MousePos = ImVec2(mx, my);
                io.MouseDown[0] = down;
            }
        }
        // 10. The pages, or the commit dialog alone.
        ImGui::NewFrame();
        // Set after NewFrame, which may have hidden the highlight, so that keyboard focus stays
        // visible on this frame.
        if (nav_always)
            GImGui->NavDisableHighlight = false;
        // The pages are left out entirely during a commit, so nobody can edit the model through
        // them while the worker runs.
        if (job.active) {
            const ImGuiViewport* vp = ImGui::GetMainViewport();
            draw_crt_background(*theme, vp->Pos.x, vp->Pos.y, vp->Size.x, vp->Size.y);
            draw_commit_dialog(*theme, job.close_after_commit);
        } else {
            draw_ui(model, *theme, platform->logical_width, 0);
        }
        ImGui::Render();
        // 11. Automatic mod preparation on idle frames.
        if (!job.active && model->action == 0 && !platform->close_requested && model->rom_loaded &&
            !model->job_running && !netplay_view(model->view) && !ImGui::IsAnyItemActive() &&
            !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
            // Tried only when no item is active and no popup is open, so a failure does not switch
            // the view in the middle of an edit. Result 1 clears the status; 3 shows the
            // preparation's error, or the commit's if that is empty, on view 4; others change
            // nothing.
            const int r = job.prepare_if_changed(model->mod_provider, model->in_game,
                                                 launcher_model_effective_rom_path(model));
            if (r == 1) {
                model->mod_status[0] = 0;
            } else if (r == 3) {
                set_status(model, job.prepare_error[0] ? job.prepare_error : job.commit_error);
                launcher_model_set_view(model, 4);
            }
        }
        // 12. A queued commit starts its worker.
        if (job.start_requested) {
            // The pages drawn above may have queued the commit and a close in the same frame. The
            // close is noted before the worker starts, so the completion step honours it.
            if (platform->close_requested)
                job.close_after_commit = true;
            job.start();
        }
        // 13. Draw.
        glViewport(0, 0, platform->pixel_width, platform->pixel_height);
        glClearColor(theme->bg.r, theme->bg.g, theme->bg.b, theme->bg.a);
        glClear(GL_COLOR_BUFFER_BIT);
        plat_sdl_imgui_render(ImGui::GetDrawData());
        // 14. The test driver's step.
        if (job.active) {
            // While a job runs the test driver may not act on the model; a pending step only asks
            // to close afterwards.
            if (launcher_debug_step_pending(platform))
                job.close_after_commit = true;
        } else {
            launcher_debug_step(platform, model);
        }
        // 15. Present.
        launcher_platform_present(platform);
        if (!first_swap) {
            first_swap = true;
            launcher_boot_timing_mark("skf:first_swap");
        }
    }

    launcher_boot_timing_mark("skf:action_requested");
    // Teardown runs in dependency order: the textures go while the graphics context is still in
    // use, the ImGui back ends before the context they belong to.
    launcher_input_shutdown();
    launcher_debug_shutdown();
    launcher_boot_timing_mark("skf:input_closed");
    free_textures();
    plat_sdl_imgui_shutdown();
    ImGui::DestroyContext();
    launcher_boot_timing_mark("skf:backend_closed");

    // Closing without a chosen action gives 2 outside a game. In a game the mod changes are
    // committed and the action becomes 1 even if that fails, with the reason left in mod_status.
    if (platform->close_requested && model->action == 0) {
        if (!model->in_game) {
            model->action = 2;
        } else {
            const SkiffLauncherCModProvider* p = model->mod_provider;
            if (p && p->commit && !p->commit(p->user, launcher_model_effective_rom_path(model))) {
                // The provider's error text is optional, so a null or empty one is replaced by a
                // general message.
                const char* e = p->error ? p->error(p->user) : nullptr;
                set_status(model, e && *e ? e : "The mod operation failed.");
            }
            model->action = 1;
        }
    }
    // Works on the pad list from the last poll, since input has already been shut down.
    if (model->action == 1 || model->action == 3)
        launcher_binds_prepare_psx_launch(model, g_pads, g_pad_count);
    launcher_model_stop_jobs(model);
    s_launch_commit = nullptr;
    g_th = nullptr; // the caller's theme may not outlive the run
    // Destroyed only after s_launch_commit was cleared, so launcher_launch_commit never hands out
    // a dangling pointer.
    prep.reset();
    return model->action;
}
