// A host for the in-game menu tests: values and texts kept by item id, the callbacks
// recording what the menu asked in order, and switches that make a callback fail or an item
// disabled.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "launcher/ui/ingame/runtime_ui.h"

// Stands in for a game behind the menu: fill points the description's callbacks at this object,
// and each callback gets it back through the user pointer. Values and texts live in maps keyed by
// item id, where an id without an entry reads as a failure. Set, text, activate and open requests
// go into calls in the order they arrive, so a test can compare the whole sequence.
struct MenuHost {
    std::map<std::string, int32_t> values;
    std::map<std::string, std::string> texts;
    std::set<std::string> disabled, failing;
    std::vector<std::string> calls;
    int changed = 0;

    static MenuHost* of(void* u) { return static_cast<MenuHost*>(u); }

    void fill(SkiffRuntimeUiDesc& d)
    {
        // The callbacks keep this address, so the host must stay where it is for as long as the
        // menu may call it.
        d.user = this;
        d.get_value = [](void* u, const SkiffRuntimeUiItem* it, int32_t* out) {
            MenuHost* h = of(u);
            auto v = h->values.find(it->id);
            if (v == h->values.end() || h->failing.count(it->id))
                return false;
            *out = v->second;
            return true;
        };
        d.set_value = [](void* u, const SkiffRuntimeUiItem* it, int32_t v) {
            MenuHost* h = of(u);
            // Recorded before the failure switch is looked at, so a refused request still appears
            // in calls while the stored value stays as it was.
            h->calls.push_back("set " + std::string(it->id) + " " + std::to_string(v));
            if (h->failing.count(it->id))
                return false;
            h->values[it->id] = v;
            return true;
        };
        d.activate = [](void* u, const SkiffRuntimeUiItem* it) {
            of(u)->calls.push_back("activate " + std::string(it->id));
            return !of(u)->failing.count(it->id);
        };
        d.is_enabled = [](void* u, const SkiffRuntimeUiItem* it) { return !of(u)->disabled.count(it->id); };
        d.on_changed = [](void* u) { ++of(u)->changed; };
        d.on_open = [](void* u, bool open) { of(u)->calls.push_back(open ? "open" : "closed"); };
        d.get_text = [](void* u, const SkiffRuntimeUiItem* it, char* buf, size_t cap) {
            MenuHost* h = of(u);
            auto t = h->texts.find(it->id);
            if (t == h->texts.end() || h->failing.count(it->id)) {
                // Leaves text in the buffer along with the failure, so a menu that ignores the
                // result would visibly show "junk".
                if (cap)
                    std::snprintf(buf, cap, "junk");
                return false;
            }
            std::snprintf(buf, cap, "%s", t->second.c_str());
            return true;
        };
        d.set_text = [](void* u, const SkiffRuntimeUiItem* it, const char* text) {
            MenuHost* h = of(u);
            h->calls.push_back("text " + std::string(it->id) + " " + text);
            if (h->failing.count(it->id))
                return false;
            h->texts[it->id] = text;
            return true;
        };
    }
};

inline SkiffRuntimeUiItem menu_item(const char* id, const char* section, int kind, int min = 0, int max = 1,
                                    int step = 1)
{
    // Starts with every field zero or null, so help and choices stay empty unless a test fills
    // them.
    SkiffRuntimeUiItem it{};
    it.id = id;
    it.section = section;
    // The id doubles as the label; a caller that wants other text overwrites it afterwards.
    it.label = id;
    it.kind = kind;
    it.min = min;
    it.max = max;
    it.step = step;
    return it;
}
