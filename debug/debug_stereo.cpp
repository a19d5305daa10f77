// The stereo and head-mounted display commands: stereo pair statistics with the published pair
// and the capture records of dumped pairs, the PNG dump of the next pairs, and the OpenXR
// interface's status, views, controller input and hand poses with its recentre and enable
// switches. No headset runtime stands behind that interface: its records stay empty and
// enabling is refused; the replies keep their shapes.
#include <cstdio>
#include <cstring>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "mods/runtime/pad_ext.h"
#include "render/gl/gl_openxr.h"
#include "render/gl/gl_pass.h"
#include "render/pipeline/openxr_host.h"
#include "render/pipeline/render_pass.h"

namespace {

using ull = unsigned long long;
// The two limits belong together. One capture object takes at most about 230 characters, so 100 of
// them stay below 32768; raising the number of captures means checking the text size again.
enum { STEREO_CAPTURES = 100, CAPTURE_TEXT = 32768 };

void handle_stereo_stats(int id, const char*)
{
    // The records and the text below are static, which keeps large arrays off the stack. They are
    // shared by all calls, so two runs of this handler must not overlap.
    static RenderStereoCapture caps[STEREO_CAPTURES];
    const int n = gl_renderer_stereo_capture_records(caps, STEREO_CAPTURES);
    static char text[CAPTURE_TEXT];
    size_t len = 0;
    // With no captures the loop writes nothing, and the reply then needs this empty string to
    // print an empty array.
    text[0] = '\0';
    for (int i = 0; i < n; i++) {
        s32 view[6];
        // Six 32-bit numbers make 24 bytes, and the assertion checks just the sum of the two
        // fields. The second copy starts at view[4], which is byte 16, so the fields meet without
        // a gap or overlap when description takes 16 bytes and value 8. The right eye's triple is
        // then split: view[3] comes from the first field, view[4] and view[5] from the second.
        static_assert(sizeof view == sizeof caps[i].description + sizeof caps[i].value, "two triples");
        std::memcpy(view, caps[i].description, sizeof caps[i].description);
        std::memcpy(view + 4, &caps[i].value, sizeof caps[i].value);
        const int w = std::snprintf(text + len, sizeof text - len,
            "%s{\"pair_id\":%llu,\"guest_cycle\":%llu,\"width\":%u,\"height\":%u,\"left_eye\":0,\"right_eye\":1,"
            "\"view_offset\":[[%d,%d,%d],[%d,%d,%d]]}",
            i ? "," : "", ull(caps[i].pair_id), ull(caps[i].guest_cycle), u32(caps[i].width), u32(caps[i].height),
            view[0], view[1], view[2], view[3], view[4], view[5]);
        // The first object may take all but 4 characters, each later one must leave 2 free.
        if (w < 0 || (i == 0 ? size_t(w) > CAPTURE_TEXT - 4 : len + size_t(w) + 2 > CAPTURE_TEXT))
            return debug_send_error(id, "capture metadata response overflow");
        len += size_t(w);
    }
    RenderStereoStats s {};
    render_stereo_get_stats(&s);
    RenderStereoDiag d {};
    gl_renderer_stereo_diag(&d);
    char failure[512], reason[512];
    // The messages are free text placed between quotes, so they are escaped first. A null pointer,
    // meaning no failure text, becomes an empty string.
    debug_json_escape(failure, sizeof failure, s.last_failure ? s.last_failure : "");
    debug_json_escape(reason, sizeof reason, s.last_failed_reason ? s.last_failed_reason : "");
    // Three sources meet in this reply: the stereo statistics, the status from the mod interface,
    // and the renderer's diagnosis, which fills "published". The hashes go out as quoted hex of 16
    // digits, because a client that reads JSON numbers as doubles would lose bits above 2^53.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"attempts\":%llu,\"pairs\":%llu,\"refused\":%llu,\"failed\":%llu,\"shed\":%llu,"
        "\"status\":%u,\"last_pair_id\":%llu,\"last_guest_cycle\":%llu,\"eye_cycles\":[%llu,%llu],"
        "\"eye_hashes\":[\"%016llx\",\"%016llx\"],\"eye_view\":[[%d,%d,%d],[%d,%d,%d]],\"last_eye\":%d,"
        "\"last_failure\":\"%s\",\"last_failed_attempt\":%llu,\"last_failed_eye\":%d,\"last_failed_reason\":\"%s\","
        "\"retained_pair_id\":%llu,\"last_pair_ms\":%.3f,\"avg_pair_ms\":%.3f,\"published\":{\"valid\":%u,"
        "\"pair_id\":%llu,\"guest_cycle\":%llu,\"width\":%u,\"height\":%u,\"staged_mask\":%u,\"mode\":%u,"
        "\"presents\":%llu},\"captures\":[%s]}",
        id, ull(s.attempts), ull(s.pairs), ull(s.refused), ull(s.failed), ull(s.shed),
        u32(psx_mod_render_stereo_status()), ull(s.last_pair_id), ull(s.last_guest_cycle), ull(s.eye_cycles[0]),
        ull(s.eye_cycles[1]), ull(s.eye_hashes[0]), ull(s.eye_hashes[1]), s.eye_view[0][0], s.eye_view[0][1],
        s.eye_view[0][2], s.eye_view[1][0], s.eye_view[1][1], s.eye_view[1][2], s.last_eye, failure,
        ull(s.last_failed_attempt), s.last_failed_eye, reason, ull(s.retained_pair_id), s.last_pair_ms, s.avg_pair_ms,
        u32(d.valid), ull(d.pair_id), ull(d.guest_cycle), u32(d.left_w), u32(d.left_h), u32(d.staging_mask),
        u32(d.mode), ull(d.presents), text);
}

void handle_stereo_dump(int id, const char* line)
{
    char path[400];
    if (!json_get_str(line, "path", path, sizeof path))
        return debug_send_error(id, "missing path");
    const int count = json_read_int(line, "count", 1);
    // The upper limit is the number of records stereo_stats has room for. The error text spells
    // out 100 and must be changed along with the constant.
    if (count < 1 || count > STEREO_CAPTURES)
        return debug_send_error(id, "count must be 1..100");
    // The folder is checked before arming, so a refused request leaves the renderer untouched.
    if (!debug_request_folder_ok(path))
        return debug_send_error(id, "path outside the working folder");
    gl_renderer_stereo_dump_arm(path, count);
    // The reply follows the arming at once and carries no result of the dump, so it does not show
    // that a picture was written.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d}", id, count);
}

// Shared by the plain status command and the control command, so both answer with the same shape.
void send_openxr_stats(int id)
{
    PSXOpenXRStats s {};
    psx_openxr_stats(&s);
    char stage[256], runtime[300], failure[512];
    // A missing stage reads "off", while a missing failure text below reads as empty.
    debug_json_escape(stage, sizeof stage, s.stage ? s.stage : "off");
    debug_json_escape(runtime, sizeof runtime, s.runtime);
    debug_json_escape(failure, sizeof failure, s.last_failure ? s.last_failure : "");
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"compiled\":%u,\"enabled\":%u,\"initialized\":%u,\"running\":%u,\"state\":%u,"
        "\"tracking\":%u,\"frame_open\":%u,\"result\":%d,\"stage\":\"%s\",\"runtime\":\"%s\",\"last_failure\":\"%s\","
        "\"last_failure_result\":%d,\"view_flags\":%llu,\"waits\":%llu,\"submitted\":%llu,\"empty\":%llu,"
        "\"failures\":%llu,\"predicted_time\":%llu,\"ipd_m\":%.6f,\"units_per_meter\":%.6f,\"gl_version\":%llu,"
        "\"min_gl_version\":%llu,\"max_gl_version\":%llu,\"swapchain_format\":%lld,\"submitted_layer\":%u,"
        "\"quad_submitted\":%llu,\"submitted_source\":%u,\"native_submitted\":%llu,\"submitted_native_frame\":%llu,"
        "\"quad_distance_m\":%.6f,\"quad_width_m\":%.6f,\"quad_height_m\":%.6f,\"losses\":%llu}",
        id, s.compiled, s.enabled, s.initialized, s.running, s.state, s.tracking, s.frame_open, s.result, stage,
        runtime, failure, s.last_failure_result, ull(s.view_flags), ull(s.waits), ull(s.submitted), ull(s.empty),
        ull(s.failures), ull(s.predicted_time), double(s.ipd_m), s.units_per_meter, ull(s.gl_version),
        ull(s.min_gl_version), ull(s.max_gl_version), (long long)s.swapchain_format, s.submitted_layer,
        ull(s.quad_submitted), s.submitted_source, ull(s.native_submitted), ull(s.submitted_native_frame),
        s.quad_distance_m, s.quad_width_m, s.quad_height_m, ull(s.losses));
}

void handle_openxr_stats(int id, const char*) { send_openxr_stats(id); }

void handle_openxr_control(int id, const char* line)
{
    // Recentring comes first and is independent of the switch: if enabling is then refused, the
    // client gets an error although the recentre call has already been made.
    if (json_read_int(line, "recenter", 0) != 0)
        psx_mod_openxr_recenter();
    // The default of -1 leaves the state alone, 0 turns it off and a positive number turns it on.
    // A request with neither key thus works as a status query.
    const int enable = json_read_int(line, "enable", -1);
    if (enable >= 0 && !psx_mod_openxr_enable(enable != 0))
        return debug_send_error(id, "OpenXR enable refused (not compiled or rendering)");
    // The statistics are read after the changes, so the reply reflects them.
    send_openxr_stats(id);
}

// Sent in four pieces, each ending with a line feed: one object over four lines.
void handle_openxr_views(int id, const char*)
{
    PSXOpenXRStats s {};
    psx_openxr_stats(&s);
    // The object and the eyes array stay open after this send; each eye adds one element and the
    // last line closes both. There is no early return in between, which would leave the client
    // with half an object.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"predicted_time\":%llu,\"submitted_pair_id\":%llu,"
                          "\"submitted_guest_cycle\":%llu,\"submitted_predicted_time\":%llu,\"eyes\":[",
        id, ull(s.predicted_time), ull(s.submitted_pair_id), ull(s.submitted_guest_cycle),
        ull(s.submitted_predicted_time));
    for (int e = 0; e < 2; e++) {
        // Pose, view and field of view are three parallel arrays, and the same index must be used
        // for all of them to describe one eye.
        const PSXOpenXREyePose& p = s.eye_pose[e];
        const ZUDIvaRenderView& v = s.view[e];
        const float* f = s.fov_lrud[e];
        // Position, orientation and field of view go out as decimals. The rotation, translation
        // and projection are the stored integers, sent without scaling, so the client has to apply
        // the fixed-point format named in the key. The projection lists both scales before both
        // offsets.
        debug_server_send_fmt("%s{\"eye\":%d,\"position_m\":[%.6f,%.6f,%.6f],\"orientation_xyzw\":[%.6f,%.6f,%.6f,%.6f],"
                              "\"fov_lrud\":[%.6f,%.6f,%.6f,%.6f],\"rotation_q12\":[%d,%d,%d,%d,%d,%d,%d,%d,%d],"
                              "\"translation\":[%d,%d,%d],\"projection_q16\":[%d,%d,%d,%d]}",
            e ? "," : "", e, double(p.position_m[0]), double(p.position_m[1]), double(p.position_m[2]),
            double(p.orientation_xyzw[0]), double(p.orientation_xyzw[1]), double(p.orientation_xyzw[2]),
            double(p.orientation_xyzw[3]), double(f[0]), double(f[1]), double(f[2]), double(f[3]), v.rotation[0],
            v.rotation[1], v.rotation[2], v.rotation[3], v.rotation[4], v.rotation[5], v.rotation[6], v.rotation[7],
            v.rotation[8], v.translation[0], v.translation[1], v.translation[2], v.x_scale, v.y_scale, v.x_offset,
            v.y_offset);
    }
    debug_server_send_line("]}");
}

void handle_openxr_input(int id, const char*)
{
    PSXOpenXRInput in {};
    // One snapshot supplies the input fields, so they belong to the same sequence number. The
    // exception is "p1_source", which is asked for separately while the reply is built and reduced
    // to 1 or 0.
    psx_openxr_input_snapshot(&in);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"sequence\":%llu,\"synthetic\":%u,\"focused\":%u,\"active\":[%u,%u],"
        "\"stick\":[[%.6f,%.6f],[%.6f,%.6f]],\"trigger\":[%.6f,%.6f],\"squeeze\":[%.6f,%.6f],"
        "\"trigger_active\":[%u,%u],\"squeeze_active\":[%u,%u],\"buttons\":[%u,%u],\"buttons_active\":[%u,%u],"
        "\"p1_source\":%d}",
        id, ull(in.sequence), in.synthetic, in.focused, in.active[0], in.active[1], double(in.stick[0][0]),
        double(in.stick[0][1]), double(in.stick[1][0]), double(in.stick[1][1]), double(in.trigger[0]),
        double(in.trigger[1]), double(in.squeeze[0]), double(in.squeeze[1]), in.trigger_active[0],
        in.trigger_active[1], in.squeeze_active[0], in.squeeze_active[1], in.buttons[0], in.buttons[1],
        in.buttons_active[0], in.buttons_active[1], mod_controller_source_present(0) ? 1 : 0);
}

void handle_openxr_hands(int id, const char*)
{
    PSXOpenXRHands h {};
    // The size has to be set before the call, since the braces above left it at zero. It tells the
    // interface which layout the caller was built with.
    h.struct_size = sizeof h;
    // On failure the structure is not reported at all, so a client cannot mistake zeros for a real
    // pose.
    if (!psx_openxr_hands(&h))
        return debug_send_error(id, "hand snapshot unavailable");
    // The nested reply is built in memory and sent once at the end; the buffer has to hold the
    // header and four poses.
    DebugText out(4096);
    if (!out.ok())
        return debug_send_error(id, "alloc failed");
    out.add("{\"id\":%d,\"ok\":true,\"sequence\":%llu,\"synthetic\":%u,\"focused\":%u,\"origin_valid\":%u,"
            "\"predicted_time\":%llu,\"age_ms\":%u,\"origin_position_m\":[%.9f,%.9f,%.9f],"
            "\"origin_orientation_xyzw\":[%.9f,%.9f,%.9f,%.9f],\"pose\":[",
        id, ull(h.sequence), h.synthetic, h.focused, h.origin_valid, ull(h.predicted_time), u32(h.age_ms),
        h.origin_position_m[0], h.origin_position_m[1], h.origin_position_m[2], h.origin_orientation_xyzw[0],
        h.origin_orientation_xyzw[1], h.origin_orientation_xyzw[2], h.origin_orientation_xyzw[3]);
    // The result is an array of two arrays with two poses each, [[p,p],[p,p]], with the hand as
    // the outer index and k as the inner one. Each level puts its comma before every element but
    // the first.
    for (int hand = 0; hand < 2; hand++) {
        out.add("%s[", hand ? "," : "");
        for (int k = 0; k < 2; k++) {
            const PSXOpenXRPose& p = h.pose[hand][k];
            out.add("%s{\"active\":%u,\"flags\":%u,\"position_m\":[%.9f,%.9f,%.9f],"
                    "\"orientation_xyzw\":[%.9f,%.9f,%.9f,%.9f]}",
                k ? "," : "", p.active, p.flags, double(p.position_m[0]), double(p.position_m[1]),
                double(p.position_m[2]), double(p.orientation_xyzw[0]), double(p.orientation_xyzw[1]),
                double(p.orientation_xyzw[2]), double(p.orientation_xyzw[3]));
        }
        out.add("]");
    }
    // This closes the outer pose array and the reply; the inner arrays were closed in the loop.
    out.add("]}");
    out.send();
}

} // namespace

// The names are what a client sends, so renaming one breaks its callers. The closing null pair
// ends the table, and extern is needed for the const array to be seen from other files.
extern const DebugCommand k_debug_stereo_commands[] = {
    { "stereo_stats", handle_stereo_stats },
    { "stereo_dump", handle_stereo_dump },
    { "openxr_stats", handle_openxr_stats },
    { "openxr_views", handle_openxr_views },
    { "openxr_control", handle_openxr_control },
    { "openxr_input", handle_openxr_input },
    { "openxr_hands", handle_openxr_hands },
    { nullptr, nullptr },
};
