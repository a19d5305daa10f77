// The launcher model's renderer choice: the renderer index re-derived from the stored id and
// the host's list (or its labels, or the two built-in renderers). See launcher_model.h.
#include "launcher/core/launcher_model.h"

#include <cstring>

#include "launcher/core/launcher_model_util.h"

void launcher_model_apply_renderer_settings(LauncherModel* m)
{
    if (!m || !m->offers_renderer)
        return;
    SkiffLauncherCSettings& s = m->settings;
    if (m->renderer_ids) {
        int index = 0;
        for (int i = 0; s.renderer_id[0] && i < m->renderer_count; i++)
            if (m->renderer_ids[i] && std::strncmp(m->renderer_ids[i], s.renderer_id, sizeof s.renderer_id) == 0) {
                index = i;
                break;
            }
        s.renderer_index = index;
        lm_copy_text(s.renderer_id, m->renderer_count > 0 ? m->renderer_ids[index] : "", 63);
    } else if (m->renderer_labels && m->renderer_count > 0) {
        if (s.renderer_index < 0 || s.renderer_index >= m->renderer_count) {
            s.renderer_index = 0;
            for (int i = 0; i < m->renderer_count; i++)
                if (m->renderer_labels[i] && std::strstr(m->renderer_labels[i], "OpenGL")) {
                    s.renderer_index = i;
                    break;
                }
        }
    } else {
        s.renderer_index = s.renderer_index != 0;
    }
}
