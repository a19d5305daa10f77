// The plan text (see mod_plan_steps.h): one line per fact of the finished plan, in a fixed
// order, so two plans hash alike exactly when they change the game alike. Option values and
// media-less resource paths may hold a line feed, so in those two fields a backslash is
// written "\\" and a line feed "\n"; otherwise a forged line inside a value could make two
// different plans print the same text. Every other field prints as it stands.
#include "mods/packages/mod_plan_steps.h"

#include "mods/packages/mod_selection_rules.h"
#include "mods/packages/mod_values.h"

#include <cstdio>

namespace CorvaneV4 {

namespace {

std::string hex_number(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

void escaped(std::string& out, const std::string& text)
{
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
}

void package_lines(std::string& out, const ModPackage& package, const ModSelection& selection)
{
    out += package.id + "@" + package.version + "\n";
    for (const ModFeature& f : package.features) {
        const bool on = feature_effectively_enabled(package, selection, f.id);
        out += "feature:" + f.id + "=" + (on ? "enabled" : "disabled") + "\n";
        for (const ModOption& o : package.options) {
            if (o.feature != f.id)
                continue;
            out += "feature:" + f.id + ":" + o.id + "=";
            escaped(out, effective_option_value(package, selection, f.id, o.id));
            out += "\n";
        }
    }
}

void write_line(std::string& out, const ModResolution::Write& w)
{
    const std::string where = std::string(mod_target_name(w.target)) + "@" + hex_number(w.address);
    if (w.fields.empty()) {
        out += where + ":" + hex_bytes(w.expected) + ">" + hex_bytes(w.replacement);
    } else {
        out += "sparse_" + where + ":guard=" + hex_bytes(w.expected) + ":owned=";
        for (const ModResolution::Write::Field& f : w.fields)
            out += hex_number(f.offset) + "=" + hex_bytes(f.bytes) + ",";
    }
    out += ":" + w.package_id + ":" + w.feature_id + "\n";
}

} // namespace

std::string mod_plan_text(const ModResolution& plan, const std::string& disc_sha256, const ModSelections& selections)
{
    std::string out = "source_disc=" + disc_sha256 + "\n";
    for (const ModPackage* p : plan.packages)
        package_lines(out, *p, entry_or_default(selections, p->id));
    for (const ModResolution::Write& w : plan.writes)
        write_line(out, w);
    for (const ModResolution::Overlay& o : plan.overlays) {
        out += std::string(o.target == ModPatchTarget::disc_raw ? "disc_raw_overlay" : "disc_user_overlay") + "@"
            + hex_number(o.offset) + ":" + o.sha256 + ":" + o.expected_sha256 + ":" + o.package_id + ":"
            + o.feature_id + "\n";
    }
    for (const ModResolution::DerivedDisc& d : plan.derived_discs) {
        out += "derived_disc:" + d.kind + ":" + d.patch_sha256 + ":" + std::to_string(d.output_size) + ":"
            + d.output_sha256 + ":" + d.package_id + "\n";
    }
    for (const ModResolution::Plugin& p : plan.plugins)
        out += "plugin:" + p.id + ":" + p.package_id + ":" + p.feature_id + "\n";
    for (const ModResolution::Resource& r : plan.resources) {
        out += "resource:" + r.package_id + ":" + r.feature_id + ":" + r.resource_id + "=";
        if (r.media)
            out += r.format + ":" + std::to_string(r.media->size()) + ":" + r.sha256;
        else
            escaped(out, r.path.string());
        out += "\n";
    }
    return out;
}

} // namespace CorvaneV4
