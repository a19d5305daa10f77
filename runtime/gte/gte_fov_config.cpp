// The field-of-view scale of the perspective transform from the game configuration's
// [video] fov_scale. Start-up calls it once; the host turns the answer into the H ratio.
// Every failure degrades to the console's own projection with one line on stderr.
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <toml.hpp>

#include "runtime/config/config_file_io.h"
#include "runtime/gte/gte_host_settings.h"

static double fov_scale_of(const char* path)
{
    // The configuration readers' checks first: the TOML library reads past the end of some
    // malformed UTF-8.
    const toml::value root = CorvaneV4::config_load_toml(path, path);
    const toml::table& top = root.as_table();
    if (top.find("video") == top.end())
        return 1.0;
    const toml::table& video = toml::find(root, "video").as_table();
    const auto it = video.find("fov_scale");
    if (it == video.end())
        return 1.0;
    double v;
    if (it->second.is_integer())
        v = double(it->second.as_integer());
    else if (it->second.is_floating())
        v = it->second.as_floating();
    else
        throw std::runtime_error("must be a number");
    if (!std::isfinite(v) || v <= 0.0 || v > 8.0)
        throw std::runtime_error("must be > 0 and <= 8");
    return v;
}

double psx_projection_scale_load_config(const char* path)
{
    try {
        return fov_scale_of(path ? path : "");
    } catch (const std::exception& e) {
        fprintf(stderr, "corvane: [video] fov_scale ignored (%s); using 1.0 (faithful)\n", e.what());
    } catch (...) {
        fputs("corvane: [video] fov_scale ignored (unknown error); using 1.0 (faithful)\n", stderr);
    }
    return 1.0;
}
