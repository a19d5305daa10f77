// Lobby caps as JSON for the netplay plan tests (see netplay_fixture.h).
#include "tests/mods/runtime/netplay_fixture.h"

#include <cstring>

namespace netplay_test {

// The two functions mirror each other key by key, so a field added to one must be added to the
// other or it is lost on the way through JSON. The package count has no key of its own: the writer
// emits the first mod_count entries, and the reader counts them again as it fills the array.
Json caps_json(const PsxLobbyMatchCaps& caps)
{
    Json mods = Json::array();
    for (int i = 0; i < caps.mod_count; i++) {
        const PsxLobbyModPkg& m = caps.mods[i];
        mods.push_back({ { "id", m.id }, { "ver", m.ver }, { "name", m.name }, { "feats", m.feats },
            { "builtin", m.builtin }, { "size", m.size } });
    }
    return { { "v", caps.v }, { "aspect_num", caps.aspect_num }, { "aspect_den", caps.aspect_den },
        { "mod_plan_fp", caps.mod_plan_fp }, { "mods", mods } };
}

PsxLobbyMatchCaps caps_from_json(const Json& doc)
{
    PsxLobbyMatchCaps caps;
    // The loop below uses mod_count as its index, so it must start at zero; clearing the whole
    // struct also zeroes fields the document does not carry.
    std::memset(&caps, 0, sizeof caps);
    caps.v = doc.at("v").get<uint32_t>();
    caps.aspect_num = doc.at("aspect_num").get<uint32_t>();
    caps.aspect_den = doc.at("aspect_den").get<uint32_t>();
    put_text(caps.mod_plan_fp, doc.at("mod_plan_fp").get<std::string>());
    for (const Json& m : doc.at("mods")) {
        PsxLobbyModPkg& out = caps.mods[caps.mod_count++];
        put_text(out.id, m.at("id").get<std::string>());
        put_text(out.ver, m.at("ver").get<std::string>());
        put_text(out.name, m.at("name").get<std::string>());
        put_text(out.feats, m.at("feats").get<std::string>());
        out.builtin = m.at("builtin").get<uint32_t>();
        out.size = m.at("size").get<uint32_t>();
    }
    return caps;
}

} // namespace netplay_test
