// The one thin layer over SDL. The program is written against SDL3's calls; Debian ships
// SDL2 (2.26), so this layer gives the rest of the code those calls in SDL3's shape (float
// texture copies, the logical presentation query, 64-bit ticks) on SDL2. Callers: the host
// shell (on-screen display, window icon) and, as they are built, audio output, input and
// start-up, which add the calls they need here. SDL's windows, renderers and textures pass
// through as opaque handles, so callers need no SDL header.
//
// Functions that can fail return 1 on success and 0 on failure, with SDL's text in
// plat_sdl_error().
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct VkInstance_T;   // Vulkan's handles on 64-bit hosts, so callers need no SDL header
struct VkSurfaceKHR_T;

// SDL's text for the latest failure on this thread.
const char* plat_sdl_error(void);

// The video subsystem (windows, renderers). SDL counts the starts: each successful
// plat_sdl_video_init is paired with one plat_sdl_video_quit.
int plat_sdl_video_init(void);
// Whether the video driver SDL started is one that shows nothing (its offscreen or dummy
// driver, taken when no display answers) without SDL_VIDEODRIVER having asked for it.
bool plat_sdl_video_unseen(void);
void plat_sdl_video_quit(void);
// Every subsystem stopped (SDL_Quit); the next init starts afresh.
void plat_sdl_quit_all(void);

// Milliseconds since SDL's tick origin (its first use), never wrapping.
uint64_t plat_sdl_ticks_ms(void);
// The high-resolution performance counter and its ticks per second.
uint64_t plat_sdl_perf_counter(void);
uint64_t plat_sdl_perf_frequency(void);
// The folder SDL reports for the running program, with its trailing "/"; empty when SDL
// cannot say.
std::string plat_sdl_base_path(void);

// Start-up: a modal message box without a parent window (SDL's simple box; the video
// subsystem is started around it), and a gamepad button by its SDL name (0..20 here, -1
// unknown or null).
enum PlatSdlMessageKind { PLAT_SDL_MESSAGE_INFO, PLAT_SDL_MESSAGE_WARNING, PLAT_SDL_MESSAGE_ERROR };
int plat_sdl_show_message(PlatSdlMessageKind kind, const char* title, const char* text);
int plat_sdl_gamepad_button_from_string(const char* name);

enum : uint32_t {
    PLAT_SDL_WINDOW_HIDDEN = 1u << 0,
    PLAT_SDL_WINDOW_RESIZABLE = 1u << 1,
    PLAT_SDL_WINDOW_OPENGL = 1u << 2, // for OpenGL contexts (plat_sdl_gl.h)
    PLAT_SDL_WINDOW_HIGH_DPI = 1u << 3, // drawable in the display's own pixels
    PLAT_SDL_WINDOW_VULKAN = 1u << 4,   // for Vulkan surfaces (fails without a Vulkan loader)
};
// A window of w x h pixels, centred, with PLAT_SDL_WINDOW_ flags; null on failure.
SDL_Window* plat_sdl_window_create(const char* title, int w, int h, uint32_t flags);
void plat_sdl_window_destroy(SDL_Window* window); // null is ignored
// The window's size in pixels (its drawable, which differs from its size in screen units on
// high-density displays); 0 with 0 x 0 for a null window.
int plat_sdl_window_size_in_pixels(SDL_Window* window, int* w, int* h);
// The window's title ("" for null) and setting it.
std::string plat_sdl_window_title(SDL_Window* window);
void plat_sdl_window_set_title(SDL_Window* window, const char* title);
// The window's X11 id, 0 when it is not an X11 window.
unsigned long plat_sdl_window_x11_id(SDL_Window* window);
// Sets the window's icon from w x h pixels of 4 bytes in the order R, G, B, A, rows
// without gaps. The pixels are copied.
int plat_sdl_window_set_icon_rgba(SDL_Window* window, const void* rgba, int w, int h);

// A 2D renderer for the window: SDL's software renderer on the window's own framebuffer
// when software is non-zero (its pictures are exact, no GL is loaded), else the best one SDL
// offers. Null on failure.
SDL_Renderer* plat_sdl_renderer_create(SDL_Window* window, int software);
void plat_sdl_renderer_destroy(SDL_Renderer* renderer); // null is ignored; frees its textures
// The logical presentation size (0 x 0 while none is set) and setting it (0 x 0 turns it off).
int plat_sdl_render_logical_presentation(SDL_Renderer* renderer, int* w, int* h);
int plat_sdl_render_set_logical_presentation(SDL_Renderer* renderer, int w, int h);
// The output size in pixels.
int plat_sdl_render_output_size(SDL_Renderer* renderer, int* w, int* h);
// Fills the whole target with one 0xAARRGGBB colour.
int plat_sdl_render_clear(SDL_Renderer* renderer, uint32_t argb);
// Draws the whole texture into the rectangle (x, y, w, h) of the target, scaled.
int plat_sdl_render_texture(SDL_Renderer* renderer, SDL_Texture* texture, float x, float y, float w, float h);
// Reads the w x h pixels at the top left of the target as 0xAARRGGBB words, rows without
// gaps (before plat_sdl_render_present, which may discard the target).
int plat_sdl_render_read_argb(SDL_Renderer* renderer, uint32_t* pixels, int w, int h);
void plat_sdl_render_present(SDL_Renderer* renderer);

// A streaming texture of w x h 0xAARRGGBB pixels, drawn with alpha blending and nearest
// scaling; null on failure.
SDL_Texture* plat_sdl_texture_create_argb(SDL_Renderer* renderer, int w, int h);
void plat_sdl_texture_destroy(SDL_Texture* texture); // null is ignored
// The renderer a texture of plat_sdl_texture_create_argb was made on.
SDL_Renderer* plat_sdl_texture_renderer(SDL_Texture* texture);
// Locks the whole texture for writing: *pixels and *pitch (bytes per row) until unlock.
int plat_sdl_texture_lock(SDL_Texture* texture, void** pixels, int* pitch);
void plat_sdl_texture_unlock(SDL_Texture* texture);

// Vulkan through SDL (plat_sdl_vulkan.cpp), in SDL3's shape. The Vulkan loader library (SDL
// counts the loads; a window made with PLAT_SDL_WINDOW_VULKAN holds one), its
// vkGetInstanceProcAddr (null before a load), the instance extensions SDL's surfaces need
// (null on failure; the names stay valid until the next call), and a surface for a window
// made with PLAT_SDL_WINDOW_VULKAN on the instance (no allocator).
int plat_sdl_vulkan_load_library(void);
void plat_sdl_vulkan_unload_library(void);
void* plat_sdl_vulkan_get_instance_proc_addr(void);
const char* const* plat_sdl_vulkan_instance_extensions(SDL_Window* window, uint32_t* count);
int plat_sdl_vulkan_create_surface(SDL_Window* window, VkInstance_T* instance, VkSurfaceKHR_T** surface);

// The launcher's window calls (plat_sdl_window.cpp). The launcher starts SDL whole: video,
// game controllers and sensors, after marking main ready and asking for HIDAPI on PS5 pads; 1
// on success. The linked SDL version with its revision text.
int plat_sdl_init_launcher(void);
bool plat_sdl_video_running(void); // whether the video subsystem is started
void plat_sdl_linked_version(int* major, int* minor, int* micro, const char** revision);
// Moving the window (its size, rectangle, maximising and the usable bounds are
// plat_sdl_present.h's), centring it, its frame's borders (0 when the window system does not
// say) and whether it is minimised.
void plat_sdl_window_set_position(SDL_Window* window, int x, int y);
void plat_sdl_window_centre(SDL_Window* window);
int plat_sdl_window_borders(SDL_Window* window, int* top, int* left, int* bottom, int* right);
bool plat_sdl_window_minimised(SDL_Window* window);
// The mouse position on the whole desktop, and the running video driver's name ("" none).
void plat_sdl_global_mouse(int* x, int* y);
const char* plat_sdl_video_driver(void);
// Waits up to timeout_ms for the next event (0 only takes a waiting one): its class, with
// *raw at this layer's copy of it (valid until the next call on this thread); -1 when none
// came.
enum PlatSdlEventClass {
    PLAT_SDL_EC_OTHER = 0,
    PLAT_SDL_EC_QUIT,
    PLAT_SDL_EC_WINDOW_CLOSE,
    PLAT_SDL_EC_PAD_BUTTON_DOWN, // gamepad or joystick button down
};
int plat_sdl_wait_event(int timeout_ms, union SDL_Event** raw);
// Divides the window coordinates of a mouse event (motion with its deltas, buttons, the wheel's
// mouse position) by scale, turning them into logical units.
void plat_sdl_event_scale_mouse(union SDL_Event* raw, float scale);
