// Overlays, plugins and resources of one package (see mod_plan_steps.h). Overlay payloads
// and verified media are read and hashed at every resolution, so a file edited after its
// installation fails the plan instead of reaching the disc.
#include "mods/packages/mod_plan_steps.h"

#include "mods/packages/mod_files.h"
#include "mods/packages/mod_selection_rules.h"
#include "mods/packages/mod_values.h"
#include "mods/runtime/mod_donor_media.h"
#include "mods/runtime/mod_registry.h"

#include <algorithm>

namespace CorvaneV4 {

namespace {

// Turns the selected overlays, plugins and resources of one package into plan items. The three
// steps share the item_on test and append to separate lists, so their order decides only the order
// of the errors. Overlays and plugins go in by their order key, which matters later: when two
// items clash, settle_plan_conflicts keeps the one that came first. An item that fails a check is
// left out with an error and the rest go on.
template <typename Item>
bool item_on(const ModPackage& package, const ModSelection& selection, const Item& item)
{
    return feature_effectively_enabled(package, selection, item.feature)
        && conditions_match(package, selection, item.feature, item.conditions);
}

// The selected items in `order`, manifest order among equal keys.
template <typename Item, typename Pick>
std::vector<const Item*> ordered(const std::vector<Item>& items, Pick pick)
{
    // These point into the package's own list, so that list must stay in place while they are
    // used.
    std::vector<const Item*> out;
    for (const Item& item : items) {
        if (pick(item))
            out.push_back(&item);
    }
    std::stable_sort(out.begin(), out.end(), [](const Item* a, const Item* b) { return a->order < b->order; });
    return out;
}

bool when_feature_passes(const ModOverlay& overlay, const ModPlanInputs& in)
{
    if (!overlay.has_when_feature)
        return true;
    // A package that is not active counts as off: an overlay that wants the feature disabled
    // passes, one that wants it enabled does not.
    bool state = false;
    const auto other = in.active->find(overlay.when_feature_package);
    if (other != in.active->end()) {
        state = feature_effectively_enabled(*other->second, entry_or_default(*in.selections, other->first),
                                            overlay.when_feature_feature);
    }
    return state == overlay.when_feature_enabled;
}

void plan_overlays(const ModPackage& package, const ModSelection& selection, const ModPlanInputs& in,
                   ModResolution& plan)
{
    const auto picked = ordered(package.overlays, [&](const ModOverlay& o) {
        return item_on(package, selection, o) && when_feature_passes(o, in);
    });
    for (const ModOverlay* o : picked) {
        const std::string owner = package.id + "/" + o->feature + ": ";
        std::vector<uint8_t> payload;
        std::string error;
        if (!read_file(o->file, payload, &error)) {
            plan.errors.push_back(owner + error);
            continue;
        }
        // The size is tested first, so a payload of the wrong length is refused without being
        // hashed.
        if (payload.size() != o->size
            || fingerprint_text({ reinterpret_cast<const char*>(payload.data()), payload.size() }) != o->sha256) {
            plan.errors.push_back(owner + "overlay payload changed after installation");
            continue;
        }
        // The plan takes the very bytes that were hashed, not the path they came from.
        plan.overlays.push_back(
            { o->target, o->offset, std::move(payload), o->sha256, o->expected_sha256, package.id, o->feature });
    }
}

void plan_plugins(const ModPackage& package, const ModSelection& selection, ModResolution& plan)
{
    const auto picked = ordered(package.plugins, [&](const ModPlugin& p) { return item_on(package, selection, p); });
    for (const ModPlugin* p : picked) {
        // Packages carry no code: only a plugin compiled into the program is trusted.
        if (mod_plugin_registered(p->id))
            plan.plugins.push_back({ p->id, package.id, p->feature, p->netplay_local_view, p->netplay_input });
        else
            plan.errors.push_back(package.id + "/" + p->feature + ": trusted plugin is unavailable: " + p->id);
    }
}

void plan_resources(const ModPackage& package, const ModSelection& selection, const ModPlanInputs& in,
                    ModResolution& plan)
{
    // The skip covers all resources of a package whose prepare list is not empty, so a missing
    // required one among them is no error in that mode.
    const bool skip_prepared = in.skip_prepared_resources && !package.prepare.empty();
    for (const ModResource& r : package.resources) {
        if (r.input_only || skip_prepared || !item_on(package, selection, r))
            continue;
        const std::string owner = package.id + "/" + r.feature + ": ";
        ModResolution::Resource out { package.id, r.feature, r.id,
            effective_resource_path(package, selection, r.feature, r.id), r.format, r.sha256, nullptr };
        // An empty path means nothing is selected; only a required resource makes that an error.
        if (out.path.empty()) {
            if (r.required)
                plan.errors.push_back(owner + "required resource not selected: " + r.id);
            continue;
        }
        std::string error;
        // Without a digest the media is not loaded here: the resource enters the plan with a null
        // media, and mod_plan_text then prints its path instead of format, size and digest.
        if (!r.sha256.empty()
            && !load_mod_media(out.path, r.format, uint64_t(r.size), r.sha256, out.media, &error)) {
            plan.errors.push_back(owner + r.id + ": " + error);
            continue;
        }
        plan.resources.push_back(std::move(out));
    }
}

} // namespace

void plan_package_items(const ModPackage& package, const ModPlanInputs& in, ModResolution& plan)
{
    const ModSelection& selection = entry_or_default(*in.selections, package.id);
    plan_overlays(package, selection, in, plan);
    plan_plugins(package, selection, plan);
    plan_resources(package, selection, in, plan);
}

} // namespace CorvaneV4
