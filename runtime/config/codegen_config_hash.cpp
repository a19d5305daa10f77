// overlay_codegen_config_hash (see codegen_config_hash.h): feeds the code-shaping members of
// GameConfig into one ConfigHash in a fixed order of labelled sections. Lists are fed as
// sorted sets and records in a sorted copy, so the order of the file does not count. Some
// sections are fed only when not empty, so a configuration that does not use them hashes
// exactly as it did before they existed. Called once per start; the record is not changed.
#include "runtime/config/codegen_config_hash.h"
#include "runtime/config/config_hash.h"

#include <algorithm>
#include <tuple>

namespace CorvaneV4 {

namespace {

    constexpr uint32_t k_physical = 0x1FFFFFFFu;
    constexpr uint32_t k_default_clip_edge_width = 320;

    // A record section: the label, the count, then each record of a copy sorted by key
    // (unsigned, ascending), fed field by field.
    template <class Record, class Key, class Feed>
    void records(ConfigHash& h, const char* label, const std::vector<Record>& list, Key key, Feed feed)
    {
        std::vector<Record> sorted = list;
        std::stable_sort(
            sorted.begin(), sorted.end(), [&](const Record& a, const Record& b) { return key(a) < key(b); });
        h.label(label);
        h.u32(uint32_t(sorted.size()));
        for (const Record& r : sorted)
            feed(r);
    }

    void words_if_any(ConfigHash& h, const char* label, const std::vector<uint32_t>& list)
    {
        if (!list.empty())
            h.words(label, list);
    }

    void masked_reject(ConfigHash& h, const GameConfig& c)
    {
        if (c.widescreen_cull_masked_reject.empty())
            return;
        records(
            h, "cull_masked_reject", c.widescreen_cull_masked_reject,
            [](const WidescreenMaskedRejectSite& r) { return r.address & k_physical; },
            [&](const WidescreenMaskedRejectSite& r) {
                h.u32(r.address & k_physical);
                h.u32(r.expected);
                h.u32(r.reject_mask);
            });
    }

    // The sections from "cull_bias" to "backdrop_unsquash": each fed even when empty, but
    // "cull_bias_lower" only when used.
    void cull_site_words(ConfigHash& h, const GameConfig& c)
    {
        h.words("cull_bias", c.widescreen_cull_bias_sites);
        words_if_any(h, "cull_bias_lower", c.widescreen_cull_bias_lower_sites);
        static const struct {
            const char* label;
            std::vector<uint32_t> GameConfig::*member;
        } k_always[] = {
            { "cull_range", &GameConfig::widescreen_cull_range_sites },
            { "cull_a1", &GameConfig::widescreen_cull_a1_sites },
            { "cull_screen_x", &GameConfig::widescreen_cull_screen_x_sites },
            { "cull_slti", &GameConfig::widescreen_cull_slti_sites },
            { "cull_slti_lower", &GameConfig::widescreen_cull_slti_lower_sites },
            { "cull_bltz", &GameConfig::widescreen_cull_bltz_sites },
            { "cull_negsub", &GameConfig::widescreen_cull_negsub_sites },
            { "cull_vxrange", &GameConfig::widescreen_cull_vxrange_sites },
            { "cull_depth", &GameConfig::widescreen_cull_depth_sites },
            { "cull_plane_nx", &GameConfig::widescreen_cull_plane_nx_sites },
            { "cull_xclip_load", &GameConfig::widescreen_cull_xclip_load_sites },
            { "cull_nclip_keep", &GameConfig::widescreen_cull_nclip_keep_sites },
            { "cull_nclip_exact", &GameConfig::widescreen_cull_nclip_exact_sites },
            { "cull_branch_keep", &GameConfig::widescreen_cull_branch_keep_sites },
            { "cull_w_imms", &GameConfig::widescreen_cull_screen_w_imms },
            { "cull_h_imms", &GameConfig::widescreen_cull_screen_h_imms },
            { "backdrop_x", &GameConfig::widescreen_backdrop_x_sites },
            { "backdrop_unsquash", &GameConfig::widescreen_backdrop_unsquash_funcs },
        };
        for (const auto& s : k_always)
            h.words(s.label, c.*s.member);
    }

    // The width the clip-edge sites are widened against: as written, else the first
    // screen-width immediate in file order, else the native 320.
    uint32_t clip_edge_width(const GameConfig& c)
    {
        if (c.widescreen_cull_clip_edge_width != 0)
            return c.widescreen_cull_clip_edge_width;
        if (!c.widescreen_cull_screen_w_imms.empty())
            return c.widescreen_cull_screen_w_imms.front();
        return k_default_clip_edge_width;
    }

    void site_records(ConfigHash& h, const GameConfig& c)
    {
        records(
            h, "signed_x_bounds", c.widescreen_signed_x_bound,
            [](const WidescreenSignedBoundSite& r) { return std::tuple(r.address, r.expected); },
            [&](const WidescreenSignedBoundSite& r) {
                h.u32(r.address);
                h.u32(r.expected);
            });
        records(
            h, "cull_keep", c.widescreen_cull_keep,
            [](const WidescreenCullKeepSite& r) { return std::tuple(r.address, r.expected, uint32_t(r.result)); },
            [&](const WidescreenCullKeepSite& r) {
                h.u32(r.address);
                h.u32(r.expected);
                h.u32(uint32_t(r.result));
            });
        if (!c.widescreen_cull_scale.empty())
            records(
                h, "cull_scale", c.widescreen_cull_scale, [](const WidescreenCullScaleSite& r) { return r.address; },
                [&](const WidescreenCullScaleSite& r) {
                    h.u32(r.address);
                    h.u32(r.expected);
                    h.u32(r.operand);
                    h.u32(uint32_t(r.half_extent));
                });
        records(
            h, "cull_angle", c.widescreen_cull_angle,
            [](const WidescreenAngleSite& r) { return std::tuple(r.address, r.expected); },
            [&](const WidescreenAngleSite& r) {
                h.u32(r.address);
                h.u32(r.expected);
            });
    }

    void aspect_cone(ConfigHash& h, const GameConfig& c)
    {
        records(
            h, "aspect_cone", c.widescreen_aspect_cone_sites,
            [](const WidescreenAspectConeSite& r) { return std::tuple(r.address, r.expected); },
            [&](const WidescreenAspectConeSite& r) {
                h.u32(r.address);
                h.u32(r.expected);
                h.u32(uint32_t(r.cosine_threshold));
                h.u32(r.object_reg);
                h.u32(r.x_reg);
                h.u32(r.z_reg);
                h.u32(r.y_reg);
                h.flag(r.queue_guard);
            });
        for (uint32_t v : { c.widescreen_aspect_cone_forward_addr, c.widescreen_aspect_cone_object_type_offset,
                 c.widescreen_aspect_cone_object_reg, c.widescreen_aspect_cone_x_reg, c.widescreen_aspect_cone_z_reg,
                 c.widescreen_aspect_cone_y_reg, c.widescreen_aspect_cone_hysteresis_pixels,
                 c.widescreen_aspect_cone_queue_reserve })
            h.u32(v);
        for (const std::array<uint32_t, 3>* triple : { &c.widescreen_aspect_cone_queue_count_addrs,
                 &c.widescreen_aspect_cone_queue_capacities, &c.widescreen_aspect_cone_queue_type_masks })
            for (uint32_t v : *triple)
                h.u32(v);
    }

} // namespace

uint32_t overlay_codegen_config_hash(const GameConfig& c)
{
    ConfigHash h;
    h.words("sprite_tag_funcs", c.widescreen_sprite_tag_funcs);
    h.words("mod_function_entry_funcs", c.mod_function_entry_funcs);
    masked_reject(h, c);
    words_if_any(h, "mod_instruction_sites", c.mod_instruction_sites);
    cull_site_words(h, c);
    words_if_any(h, "cull_bgez", c.widescreen_cull_bgez_sites);
    if (!c.widescreen_cull_clip_edge_x_load_sites.empty()) {
        h.words("cull_clip_edge_x_load", c.widescreen_cull_clip_edge_x_load_sites);
        h.u32(clip_edge_width(c));
    }
    words_if_any(h, "local_viewport_width", c.local_viewport_width_sites);

    h.label("flags");
    h.flag(c.widescreen_cull_auto_screen_x);
    h.flag(c.widescreen_cull_auto_backdrop);
    h.u32(c.widescreen_bg2d_init_func);
    h.u32(c.widescreen_cull_guard_pixels);
    h.u32(c.widescreen_cull_activation_guard_pixels);

    site_records(h, c);
    aspect_cone(h, c);
    // Patches count by physical address: one instruction, whatever segment names it.
    records(
        h, "instruction_patches", c.patches,
        [](const RecompilerPatch& r) { return std::tuple(r.address & k_physical, r.expected, r.replacement); },
        [&](const RecompilerPatch& r) {
            h.u32(r.address & k_physical);
            h.u32(r.expected);
            h.u32(r.replacement);
        });

    // Batched functions are a list, not a set: a repeat is fed as written.
    std::vector<uint32_t> batch = c.load_charge_batch_funcs;
    std::sort(batch.begin(), batch.end());
    h.label("load_charge_batch");
    h.flag(c.load_charge_batch);
    h.u32(uint32_t(batch.size()));
    for (uint32_t v : batch)
        h.u32(v);
    return h.value();
}

} // namespace CorvaneV4
