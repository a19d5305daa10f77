// The launcher model's renderer choice: the renderer index re-derived from the stored id and
// the host's list (or its labels, or the two built-in renderers), the renderer row's steps
// and labels. See launcher_model.h and launcher_model_settings.h.
#include "launcher/core/launcher_model_settings.h"

#include <cstring>

#include "launcher/core/launcher_model_util.h"

// Brings index and id into agreement with what the host offers. An id list takes priority over
// labels, and without either the two built-in renderers apply.
void launcher_model_apply_renderer_settings(LauncherModel* m)
{
    if (!m || !m->offers_renderer)
        return;
    SkiffLauncherCSettings& s = m->settings;
    if (m->renderer_ids) {
        // The stored id decides and the old index is ignored, so a reordered host list still finds
        // the same renderer. An empty or unknown id falls back to entry 0.
        int index = 0;
        for (int i = 0; s.renderer_id[0] && i < m->renderer_count; i++)
            if (m->renderer_ids[i] && std::strncmp(m->renderer_ids[i], s.renderer_id, sizeof s.renderer_id) == 0) {
                index = i;
                break;
            }
        s.renderer_index = index;
        // Rewrites the id to match the index, so an unknown one is replaced by the first entry's.
        // An empty list is never indexed.
        lm_copy_text(s.renderer_id, m->renderer_count > 0 ? m->renderer_ids[index] : "", 63);
    } else if (m->renderer_labels && m->renderer_count > 0) {
        // Without ids an index in range is trusted as it is. Otherwise the first label containing
        // "OpenGL" wins: with "Software" and "OpenGL", a stored 7 becomes 1. If no label matches,
        // entry 0 is used.
        if (s.renderer_index < 0 || s.renderer_index >= m->renderer_count) {
            s.renderer_index = 0;
            for (int i = 0; i < m->renderer_count; i++)
                if (m->renderer_labels[i] && std::strstr(m->renderer_labels[i], "OpenGL")) {
                    s.renderer_index = i;
                    break;
                }
        }
    } else {
        // Only indexes 0 and 1 exist here, so any nonzero value becomes 1.
        s.renderer_index = s.renderer_index != 0;
    }
}

namespace {

bool has_ids(const LauncherModel* m) { return m->renderer_ids != nullptr; }
// False whenever ids exist, even if labels do too; the labels then only serve as display text for
// the ids.
bool has_labels(const LauncherModel* m) { return !m->renderer_ids && m->renderer_labels && m->renderer_count > 0; }

// Call this after every index change in id mode, since launcher_model_apply_renderer_settings
// derives the index from the id and would otherwise bring back the old choice.
void rewrite_id(LauncherModel* m)
{
    SkiffLauncherCSettings& s = m->settings;
    const char* id = s.renderer_index >= 0 && s.renderer_index < m->renderer_count ? m->renderer_ids[s.renderer_index]
                                                                                    : nullptr;
    lm_copy_text(s.renderer_id, id, 63);
}

const char* builtin_label(const LauncherModel* m, int index)
{
    const LauncherSystemProfile* p = m->system_profile;
    // The profile's names are used only as a pair; if one is absent, both built-in names apply.
    if (p && p->renderer_labels[0] && p->renderer_labels[1])
        return index == 0 ? p->renderer_labels[0] : p->renderer_labels[1];
    return index == 0 ? "Software" : "OpenGL";
}

} // namespace

void launcher_model_toggle_renderer(LauncherModel* m)
{
    if (!m || !m->offers_renderer)
        return;
    SkiffLauncherCSettings& s = m->settings;
    if (has_ids(m)) {
        // An empty list must stop here, because the step below takes a remainder by the count.
        if (m->renderer_count <= 0)
            return;
        // Clamping first makes a stale index usable. With 3 entries, 2 wraps to 0, and a stale 9
        // is treated as 2 and also goes to 0.
        s.renderer_index = (lm_clamp(s.renderer_index, 0, m->renderer_count - 1) + 1) % m->renderer_count;
        rewrite_id(m);
    } else if (has_labels(m)) {
        s.renderer_index = (lm_clamp(s.renderer_index, 0, m->renderer_count - 1) + 1) % m->renderer_count;
    } else {
        s.renderer_index = s.renderer_index == 0;
    }
}

int launcher_model_renderer_count(const LauncherModel* m)
{
    if (!m)
        return 0;
    // A negative count is reported as 0 so that callers can loop over the result.
    if (has_ids(m))
        return m->renderer_count < 0 ? 0 : m->renderer_count;
    return has_labels(m) ? m->renderer_count : 2;
}

int launcher_model_renderer_offered(const LauncherModel* m)
{
    // Only an id list can be empty here, as the other two modes always have at least one entry.
    return m && m->offers_renderer && (!has_ids(m) || m->renderer_count > 0);
}

const char* launcher_model_renderer_id(const LauncherModel* m) { return m ? m->settings.renderer_id : ""; }

void launcher_model_set_renderer_id(LauncherModel* m, const char* id)
{
    if (!m || !m->offers_renderer || !has_ids(m) || lm_empty(id))
        return;
    // An id that is not in the list leaves the current choice unchanged.
    for (int i = 0; i < m->renderer_count; i++)
        if (m->renderer_ids[i] && std::strcmp(m->renderer_ids[i], id) == 0) {
            m->settings.renderer_index = i;
            rewrite_id(m);
            return;
        }
}

void launcher_model_set_renderer(LauncherModel* m, int index)
{
    if (!m || !m->offers_renderer)
        return;
    SkiffLauncherCSettings& s = m->settings;
    if (has_ids(m)) {
        if (m->renderer_count <= 0)
            return;
        s.renderer_index = lm_clamp(index, 0, m->renderer_count - 1);
        rewrite_id(m);
        return;
    }
    // The upper bound is the label count, or 2 for the built-in pair, where an index of 5 becomes
    // 1.
    s.renderer_index = lm_clamp(index, 0, (has_labels(m) ? m->renderer_count : 2) - 1);
    // No id list is in use in this branch, so no id is kept beside the index.
    s.renderer_id[0] = 0;
}

const char* launcher_model_renderer_note(const LauncherModel* m) { return m ? m->renderer_note : nullptr; }

const char* launcher_model_renderer_label_at(const LauncherModel* m, int index)
{
    if (!m)
        return "";
    if (has_ids(m)) {
        if (index < 0 || index >= m->renderer_count)
            return "";
        // In id mode the label is optional per entry: a missing or empty one falls back to the id
        // itself, and a null id to "".
        const char* label = m->renderer_labels ? m->renderer_labels[index] : nullptr;
        if (!lm_empty(label))
            return label;
        return m->renderer_ids[index] ? m->renderer_ids[index] : "";
    }
    if (has_labels(m)) {
        if (index < 0 || index >= m->renderer_count)
            return "";
        return m->renderer_labels[index] ? m->renderer_labels[index] : "";
    }
    // The built-in pair has no range check: 0 gives the first name and any other index the second.
    return builtin_label(m, index);
}

const char* launcher_model_renderer_label(const LauncherModel* m)
{
    if (!m)
        return "";
    const int index = m->settings.renderer_index;
    // In label mode a stale index still shows the nearest entry's label, whereas in id mode an
    // index outside the list yields "".
    if (has_labels(m))
        return launcher_model_renderer_label_at(m, lm_clamp(index, 0, m->renderer_count - 1));
    return launcher_model_renderer_label_at(m, index);
}
