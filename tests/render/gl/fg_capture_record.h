// One replayed command handed to frame generation's capture as the render thread hands it:
// the record header the capture reads and the payload words. For the frame-generation tests.
#pragma once

#include <vector>

#include "render/gl/gl_fg_internal.h"
#include "render/pipeline/render_thread.h"

inline void fg_test_replayed(int id, const std::vector<u32>& w, s16 flags = 0)
{
    RtRecord rec{};
    rec.id = s16(id);
    rec.flags = flags;
    rec.payload_bytes = u32(w.size() * 4);
    fg_capture_record(&rec, w.data());
}
