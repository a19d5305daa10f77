// The audio and system rows of the Settings page: output rate, volume and device, sound
// processing, the add-on audio music, rewind, movie skipping, fast loading, the game language,
// the shared stick deadzone and the skip-launcher switch with its confirmation. See
// launcher_model_settings.h.
#include <cstdio>

#include "launcher/core/launcher_model_settings.h"
#include "launcher/core/launcher_model_util.h"

namespace {

// Each list gives its values in stepping order. A stored value outside its list shows as 50
// (depth) or 15 (interval), and the cycles send it to 100 or 30, the entry after the one shown, so
// change a label default and its cycle fallback together.
const int32_t k_rewind_depths[] = {50, 100, 150, 200};
const int32_t k_rewind_intervals[] = {1, 4, 8, 12, 15, 30};

// Returns the position of v, or -1 when it is not listed. N comes from the array type, so the
// lists can grow without a separate count.
template <size_t N> int index_of(const int32_t (&list)[N], int32_t v)
{
    for (size_t i = 0; i < N; i++)
        if (list[i] == v)
            return (int)i;
    return -1;
}

// The next value of a fixed cycle; a value outside it goes to fallback.
template <size_t N> int32_t next_of(const int32_t (&list)[N], int32_t v, int32_t fallback)
{
    const int i = index_of(list, v);
    // The modulo wraps the last entry to the first: a depth of 200 is at index 3, and (3 + 1) % 4
    // gives 0, so 50 follows.
    return i < 0 ? fallback : list[(i + 1) % N];
}

// Taking the array by reference keeps its size, so sizeof is 16 here and not the size of a
// pointer. The result points into the caller's buffer.
const char* number_label(char (&buffer)[16], int value)
{
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return buffer;
}

// Any nonzero value turns to 0 and 0 turns to 1, so a stored 7 reads as on and flips to off.
// Returns the new value.
int32_t flip(int32_t& v) { return v = v == 0; }

} // namespace

void launcher_model_cycle_freq(LauncherModel* m)
{
    static const int32_t k_rates[] = {32000, 44100, 48000, 32040};
    if (m)
        m->settings.audio_freq = next_of(k_rates, m->settings.audio_freq, 32000);
}

void launcher_model_volume_delta(LauncherModel* m, int delta)
{
    if (m)
        m->settings.volume = lm_clamp(m->settings.volume + delta, 0, 100);
}

void launcher_model_set_audio_device(LauncherModel* m, const char* name)
{
    if (m)
        lm_copy_text(m->settings.audio_device, name, 127);
}

const char* launcher_model_audio_device_label(const LauncherModel* m)
{
    return m && m->settings.audio_device[0] ? m->settings.audio_device : "(system default)";
}

// Returns the new state, so 0 means either switched off or no model.
int launcher_model_toggle_spu_hq(LauncherModel* m) { return m ? flip(m->settings.spu_hq) : 0; }

void launcher_model_toggle_msu1(LauncherModel* m)
{
    if (m && m->has_msu1)
        flip(m->settings.msu1_enabled);
}

void launcher_model_set_msu1_dir(LauncherModel* m, const char* folder)
{
    if (m)
        lm_copy_text(m->settings.msu1_dir, folder, 511);
}

void launcher_model_toggle_rewind_enabled(LauncherModel* m)
{
    if (m && m->offers_rewind)
        flip(m->settings.rewind_enabled);
}

void launcher_model_cycle_rewind_depth(LauncherModel* m)
{
    if (m && m->offers_rewind)
        m->settings.rewind_depth = next_of(k_rewind_depths, m->settings.rewind_depth, 100);
}

const char* launcher_model_rewind_depth_label(const LauncherModel* m)
{
    // The text stays valid until this label is asked for again. The interval label has its own
    // buffer, so both can be held at once.
    static char s_label[16];
    const int v = m ? m->settings.rewind_depth : 0;
    return number_label(s_label, index_of(k_rewind_depths, v) < 0 ? 50 : v);
}

void launcher_model_cycle_rewind_interval(LauncherModel* m)
{
    if (m && m->offers_rewind)
        m->settings.rewind_interval = next_of(k_rewind_intervals, m->settings.rewind_interval, 30);
}

const char* launcher_model_rewind_interval_label(const LauncherModel* m)
{
    static char s_label[16];
    const int v = m ? m->settings.rewind_interval : 0;
    return number_label(s_label, index_of(k_rewind_intervals, v) < 0 ? 15 : v);
}

int launcher_model_toggle_skip_fmv(LauncherModel* m) { return m ? flip(m->settings.skip_fmv) : 0; }

int launcher_model_toggle_turbo_loads(LauncherModel* m) { return m ? flip(m->settings.turbo_loads) : 0; }

void launcher_model_cycle_language(LauncherModel* m)
{
    // A count of zero must leave here, as the modulo below would divide by it.
    if (!m || m->language_count <= 0)
        return;
    // Clamping first makes the step start from the language the label shows: with 3 languages, a
    // stored 9 counts as 2 and moves on to 0.
    const int current = lm_clamp(m->settings.language, 0, m->language_count - 1);
    m->settings.language = (current + 1) % m->language_count;
}

const char* launcher_model_language_label(const LauncherModel* m)
{
    if (!m || !m->languages || m->language_count <= 0)
        return "";
    const char* name = m->languages[lm_clamp(m->settings.language, 0, m->language_count - 1)];
    return name ? name : "";
}

int launcher_model_cycle_deadzone_pct(LauncherModel* m)
{
    if (!m)
        return 0;
    // Integer division rounds down to a multiple of 5, so 13 counts as 10 and goes to 15. At 50
    // the cycle returns to 0.
    const int step = lm_clamp(m->settings.player_deadzone[0], 0, 50) / 5 * 5;
    const int next = step >= 50 ? 0 : step + 5;
    // Both players get the same value; only the first entry is read back.
    m->settings.player_deadzone[0] = m->settings.player_deadzone[1] = next;
    return next;
}

const char* launcher_model_deadzone_pct_label(const LauncherModel* m)
{
    static char s_label[16];
    std::snprintf(s_label, sizeof s_label, "%d%%", lm_clamp(m ? m->settings.player_deadzone[0] : 0, 0, 50));
    return s_label;
}

void launcher_model_request_skip_toggle(LauncherModel* m)
{
    if (!m)
        return;
    // Switching off takes effect at once. Switching on only raises the pending flag, and the
    // setting stays 0 until launcher_model_skip_confirm sets it.
    if (m->settings.skip_launcher)
        m->settings.skip_launcher = 0;
    else
        m->skip_confirm_pending = true;
}

void launcher_model_skip_confirm(LauncherModel* m)
{
    if (!m)
        return;
    m->settings.skip_launcher = 1;
    m->skip_confirm_pending = false;
}

void launcher_model_skip_cancel(LauncherModel* m)
{
    if (m)
        m->skip_confirm_pending = false;
}
