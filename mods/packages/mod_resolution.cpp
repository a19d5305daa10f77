// The plan record's move (see mod_resolution.h): every list, the map and the fingerprint
// are taken, and left empty in the source, whatever the library's moved-from state.
#include "mods/packages/mod_resolution.h"

namespace CorvaneV4 {

namespace {

template <typename T>
T take_field(T& from) noexcept
{
    T out = std::move(from);
    from.clear();
    return out;
}

} // namespace

void ModResolution::take(ModResolution& other) noexcept
{
    ok = other.ok;
    fingerprint = take_field(other.fingerprint);
    packages = take_field(other.packages);
    writes = take_field(other.writes);
    overlays = take_field(other.overlays);
    derived_discs = take_field(other.derived_discs);
    plugins = take_field(other.plugins);
    resources = take_field(other.resources);
    diagnostics = take_field(other.diagnostics);
    implicit_features = take_field(other.implicit_features);
    selections = take_field(other.selections);
    errors = take_field(other.errors);
}

} // namespace CorvaneV4
