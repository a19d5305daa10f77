// The texture-replacement session's life (see gpu_hd_textures.h): configuring, reloading and
// closing, the switches, the VRAM image and the diagnostics. A new session is built whole
// before it replaces the installed one, so a failed configuration changes nothing.
#include "render/textures/gpu_hd_textures_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "render/gl/gl_draw.h"
#include "render/gl/gl_render_thread.h"

namespace fs = std::filesystem;

// Owns the process-wide g_hd record and the entry points that install, replace, query and close
// its session. Configure and reload share one path: open the packs, flush the outgoing session's
// dumps, carry its tracking over when the root is the same, and only then move the new session in
// and advance the generation. Turning off clears the renderer's mode and cache before the session
// goes. The other entries flip the dump switch, swap the VRAM pointer, count what the renderer
// reports or copy state out, and they accept that there may be no session.
HdSessionGlobals g_hd;

namespace {

// A root whose name ends like this is treated as a Hashes.ini pack even when no such file is
// found, so failing to open it is reported instead of falling back to the folder layout.
constexpr const char* k_replacement_suffix = "-texture-replacements";

void put_message(char* error, size_t size, const std::string& text)
{
    if (error && size > 0)
        std::snprintf(error, size, "%s", text.c_str());
}

// Returns 0 so that int and bool functions alike can end with it; a null or zero-sized buffer just
// loses the text, and a long text is cut to fit.
int fail(char* error, size_t size, const std::string& text)
{
    put_message(error, size, text);
    return 0;
}

// The root's last component, trailing separators aside.
std::string last_component(const std::string& root)
{
    std::string r = root;
    // With the separator left on, "packs/a/" would have an empty filename. The size test keeps a
    // bare "/" from becoming empty.
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return fs::path(r).filename().string();
}

fs::path without_trailing_separators(const std::string& root)
{
    std::string r = root;
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return fs::path(r);
}

// Does not follow links, so a dangling link counts as present; a path that cannot be examined
// counts as absent, without throwing.
bool entry_exists(const fs::path& p)
{
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

bool ends_with(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool names_hashes_ini_pack(const std::string& root)
{
    const fs::path dir = without_trailing_separators(root);
    // The parent is tried too, so root may name a folder directly inside the pack.
    return entry_exists(dir / "Hashes.ini") || entry_exists(dir.parent_path() / "Hashes.ini") ||
           ends_with(last_component(root), k_replacement_suffix);
}

// Gives the new session the installed one's tracking (a reload of the same folder).
bool carry_tracking(HdSession& from, HdSession& to, char* error, size_t size)
{
    // Writes go to the new session alone, so a failure at any step lets the caller drop it and
    // keep the installed one.
    if (!folder_texture_pack_copy_tracking(to.folder_pack, from.folder_pack))
        return fail(error, size, "Could not preserve texture-upload tracking during reload.");
    to.folder_uploads = from.folder_uploads;
    // Without a Hashes.ini pack on both sides, the folder-layout tracking copied above is all
    // there is to carry.
    if (!from.hd_pack || !to.hd_pack)
        return true;
    void* state = nullptr;
    size_t length = 0;
    if (!hd_texture_pack_tracking_state_save(from.hd_pack, &state, &length))
        return fail(error, size, "Could not save Hashes.ini texture-upload tracking during reload.");
    const int loaded = hd_texture_pack_tracking_state_load(to.hd_pack, state, length);
    // The saved state is a malloc'd buffer owned here; freeing it before the result is tested
    // covers both outcomes.
    std::free(state);
    if (!loaded)
        return fail(error, size, "Could not restore Hashes.ini texture-upload tracking during reload.");
    to.replaced_uploads = from.replaced_uploads;
    return true;
}

// The renderer lets go of its mode and cache first, then the packs are destroyed. The generation
// moves even when no session was open.
void turn_off(void)
{
    gl_renderer_set_hd_texture_mode(0);
    gl_renderer_clear_hd_texture_cache();
    g_hd.session.reset();
    g_hd.generation++;
}

int configure(const char* root_arg, int replacements, int dumps, char* error, size_t error_size)
{
    const std::string root = root_arg ? root_arg : "";
    if (root.empty()) {
        if (!replacements && !dumps) {
            turn_off();
            return 1;
        }
        return fail(error, error_size, "Select an external texture-pack directory.");
    }
    // Every early return below destroys this object and whatever packs it has opened so far.
    auto s = std::make_unique<HdSession>();
    s->root = root;
    s->replacements = replacements != 0;
    s->dumps = dumps != 0;

    const bool hashes_ini = names_hashes_ini_pack(root);
    if (hashes_ini) {
        if (!hd_texture_pack_create(root.c_str(), &s->hd_pack, error, error_size))
            return 0;
    } else {
        // Nothing marks the folder as a Hashes.ini pack, but opening it as one is still tried.
        // Failure is no error here: a null hd_pack selects the folder layout.
        char ignored[256];
        hd_texture_pack_create(root.c_str(), &s->hd_pack, ignored, sizeof ignored);
    }
    if (!s->hd_pack) {
        fs::path dir = without_trailing_separators(root);
        // If root is itself the "replacements" folder, its parent is the base: "a/replacements"
        // yields "a/replacements" and "a/dumps", not a nested pair.
        if (last_component(root) == "replacements")
            dir = dir.parent_path();
        try {
            fs::create_directories(dir / "replacements");
            fs::create_directories(dir / "dumps");
        } catch (const fs::filesystem_error& e) {
            return fail(error, error_size, e.what());
        }
    }
    // Opened for Hashes.ini sessions as well, because dumping goes through the folder pack.
    if (!folder_texture_pack_create(root.c_str(), &s->folder_pack, error, error_size))
        return 0;

    // The last steps that can fail. The old pack's dumps must be flushed while it still exists; on
    // failure the current session stays and keeps the message for its diagnostics.
    if (HdSession* current = g_hd.session.get()) {
        gl_renderer_clear_hd_texture_cache();
        char flush_error[256] = "";
        if (!folder_texture_pack_flush_dumps(current->folder_pack, flush_error, sizeof flush_error)) {
            current->last_error = flush_error;
            return fail(error, error_size, flush_error);
        }
        // With both switches off the renderers send no notes, so that session's tracking may be
        // out of date and is not carried. Roots are compared as typed: "pack" and "pack/" count as
        // different folders.
        if ((current->replacements || current->dumps) && current->root == s->root &&
            !carry_tracking(*current, *s, error, error_size))
            return 0;
    }

    gl_renderer_set_hd_texture_mode(s->replacements ? 1 : s->dumps ? 1 : 0);
    gl_renderer_clear_hd_texture_cache();
    // The move destroys the previous session, so tracking has to be copied before it.
    g_hd.session = std::move(s);
    g_hd.generation++;

    HdSession& now = *g_hd.session;
    FolderTexturePackInfo folder{};
    folder_texture_pack_get_info(now.folder_pack, &folder);
    u64 count = folder.replacements, ambiguous = folder.ambiguous;
    // A Hashes.ini pack's own counts take precedence; the ignored count still comes from the
    // folder pack.
    if (now.hd_pack) {
        HdTexturePackInfo info{};
        hd_texture_pack_get_info(now.hd_pack, &info);
        count = info.replacements;
        ambiguous = info.ambiguous;
    }
    std::printf("corvane: texture pack '%s': %zu replacements, %zu ambiguous, %zu ignored\n", root.c_str(),
                size_t(count), size_t(ambiguous), size_t(folder.ignored));
    std::fflush(stdout);
    if (folder.summary && folder.summary[0])
        std::fprintf(stderr, "corvane: texture pack: %s\n", folder.summary);
    return 1;
}

void destroy_at_exit(void) { g_hd.session.reset(); }

// Registered after g_hd is initialised, so the handler runs before g_hd's destructor. Unlike
// turn_off, it makes no renderer calls.
const int s_exit_handler = std::atexit(destroy_at_exit);

const char* const k_empty = "";

} // namespace

HdSession::~HdSession()
{
    // hd_pack is null in a folder-layout session, and folder_pack is null when configure gives up
    // before opening it.
    hd_texture_pack_destroy(hd_pack);
    folder_texture_pack_destroy(folder_pack);
}

int gpu_hd_textures_configure(const char* root, int replacements, int dumps, char* error, size_t error_size)
{
    (void)s_exit_handler;
    if (error && error_size > 0)
        error[0] = 0;
    // Exceptions such as a failed allocation stop here and become a 0 with their text.
    try {
        return configure(root, replacements, dumps, error, error_size);
    } catch (const std::exception& e) {
        return fail(error, error_size, e.what());
    }
}

int gpu_hd_textures_reload(char* error, size_t error_size)
{
    if (error && error_size > 0)
        error[0] = 0;
    if (!g_hd.session)
        return fail(error, error_size, "No texture-pack session is active.");
    const std::string root = g_hd.session->root;
    // Passing the stored root unchanged makes configure's comparison succeed, which is what
    // preserves the tracking while either switch is on.
    return gpu_hd_textures_configure(root.c_str(), g_hd.session->replacements, g_hd.session->dumps, error,
                                     error_size);
}

void gpu_hd_textures_shutdown(void) { turn_off(); }

void gpu_hd_textures_set_dump_enabled(int on)
{
    HdSession* s = g_hd.session.get();
    // Asking for the state already set does nothing, so after a failed dump the switch must go off
    // and on again before dumping resumes.
    if (!s || s->dumps == (on != 0))
        return;
    // The render thread may be using the session, so its work is waited for before anything
    // changes.
    gl_renderer_render_thread_sync("hd_set_dump");
    if (!on) {
        char flush_error[256] = "";
        if (!folder_texture_pack_flush_dumps(s->folder_pack, flush_error, sizeof flush_error)) {
            // The switch stays on but dump_failed stops further dumps; another request to turn off
            // tries the flush again.
            s->last_error = flush_error;
            s->dump_failed = true;
            return;
        }
    } else if (!s->replacements) {
        // With both switches off no notes arrived, so whatever was tracked earlier can no longer
        // be relied on.
        hd_session_reset(*s);
    }
    gl_renderer_set_hd_texture_mode(on != 0 || s->replacements ? 1 : 0);
    s->dumps = on != 0;
    s->dump_failed = false;
}

int gpu_hd_textures_replacements_enabled(void) { return g_hd.session && g_hd.session->replacements ? 1 : 0; }
int gpu_hd_textures_dump_enabled(void) { return g_hd.session && g_hd.session->dumps ? 1 : 0; }

int gpu_hd_textures_report_renderer(const char* renderer_name)
{
    if (!gpu_hd_textures_replacements_enabled() || !renderer_name || std::strcmp(renderer_name, "opengl") == 0)
        return 0;
    std::printf("corvane: HD textures: replacement images are drawn by the OpenGL renderer only; the %s renderer "
                "draws the game's own textures%s\n",
                renderer_name, g_hd.session->dumps ? " (dumping goes on)" : "");
    std::fflush(stdout);
    return 1;
}
int gpu_hd_textures_active(void)
{
    const HdSession* s = g_hd.session.get();
    return s && (s->replacements || s->dumps) ? 1 : 0;
}

void gpu_hd_textures_reset_tracking(void)
{
    if (g_hd.session)
        hd_session_reset(*g_hd.session);
}

void gpu_hd_textures_get_diag(GpuHdTextureDiag* out)
{
    if (!out)
        return;
    *out = GpuHdTextureDiag{};
    // Set before the session test so that both texts are readable strings even when nothing is
    // open.
    out->root = k_empty;
    out->diagnostic = k_empty;
    if (!g_hd.session)
        return;
    gl_renderer_render_thread_sync("hd_diag");
    HdSession& s = *g_hd.session;
    FolderTexturePackInfo folder{};
    folder_texture_pack_get_info(s.folder_pack, &folder);
    out->root = s.root.c_str();
    out->active = s.replacements ? 1 : s.dumps ? 1 : 0;
    out->replacements = s.replacements ? 1 : 0;
    // Reads 0 after a failed dump although the switch itself is still on.
    out->dump = s.dumps && !s.dump_failed ? 1 : 0;
    out->format = s.hd_pack ? 1 : 2;
    out->draw_queries = s.draw_queries;
    out->matched_draws = s.matched_draws;
    out->ready_draws = s.ready_draws;
    out->applied_draws = s.applied_draws;
    out->dumped_textures = folder.dumps_queued;
    out->replacement_count = folder.replacements;
    if (s.hd_pack) {
        HdTexturePackInfo info{};
        hd_texture_pack_get_info(s.hd_pack, &info);
        out->replacement_count = info.replacements;
    }
    out->pending_dump_sources = folder.pending_sources;
    out->composition_hits = s.compositions.hits;
    out->composition_builds = s.compositions.builds;
    out->composition_pixels = s.compositions.pixels;
    out->gl_uploads = s.gl_uploads;
    out->gl_evictions = s.gl_evictions;
    out->decoded_images = folder.decodes_completed;
    out->decode_evictions = folder.decode_evictions;
    out->decoded_bytes = folder.decoded_bytes;
    std::string text = folder.summary ? folder.summary : "";
    // Summary "a" and error "b" give "a; b"; the separator is left out when there is no summary.
    if (!s.last_error.empty())
        text += (text.empty() ? "" : "; ") + s.last_error;
    try {
        // Repeated polls with the same text add nothing. A deque's push_back leaves existing
        // elements in place, so pointers handed out earlier stay valid.
        if (s.diagnostic_texts.empty() || s.diagnostic_texts.back() != text)
            s.diagnostic_texts.push_back(text);
        out->diagnostic = s.diagnostic_texts.back().c_str();
    } catch (...) {
        // If the new text cannot be stored, the last stored one is returned instead.
        out->diagnostic = s.diagnostic_texts.empty() ? k_empty : s.diagnostic_texts.back().c_str();
    }
}

void gpu_hd_textures_set_vram(u16* vram)
{
    // Stored before the reset: the tracking described the pixels of the previous image.
    g_hd.native_vram = vram;
    if (g_hd.session)
        hd_session_reset(*g_hd.session);
}

void gpu_hd_textures_bind_vram(u16* vram) { g_hd.native_vram = vram; }

// Atomic, unlike the rest of g_hd; the release store pairs with the acquire loads made before a
// draw is dumped.
void gpu_hd_textures_suppress_dumps(int on) { g_hd.dumps_suppressed.store(on != 0, std::memory_order_release); }

void gpu_hd_textures_note_applied(void)
{
    if (g_hd.session)
        g_hd.session->applied_draws++;
}

void gpu_hd_textures_note_gl_cache(int evicted)
{
    if (!g_hd.session)
        return;
    if (evicted)
        g_hd.session->gl_evictions++;
    else
        g_hd.session->gl_uploads++;
}
