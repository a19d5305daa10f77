// Fuzz target for moderation.ini, which users may edit by hand: the input is loaded as the
// file, one entry is changed (which publishes the list again), and the published file is
// loaded back. Every entry read has a non-empty id of at most 39 bytes without white space,
// '=' or control characters, a label without control characters and a level of 1 or 2; the
// second load reads the same entries the first left.
#include "launcher/core/skiff_moderation.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "fuzz/support/fuzz_files.h"

namespace {

struct Row {
    std::string id, label;
    int level;
    bool operator==(const Row& o) const { return id == o.id && label == o.label && level == o.level; }
};

std::vector<Row> rows()
{
    std::vector<Row> out;
    for (int i = 0; i < skiff_moderation_count(); i++) {
        char id[40], label[64];
        int level = 0;
        if (!skiff_moderation_get(i, id, sizeof id, label, sizeof label, &level))
            std::abort();
        if (!id[0] || std::strlen(id) > 39 || (level != 1 && level != 2))
            std::abort();
        for (const char* p = id; *p; p++)
            if (uint8_t(*p) <= ' ' || *p == '=' || *p == 0x7F)
                std::abort();
        for (const char* p = label; *p; p++)
            if (uint8_t(*p) < ' ' || *p == 0x7F)
                std::abort();
        out.push_back(Row{id, label, level});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = [] {
        std::string f = fuzz_folder("moderation");
        f.pop_back(); // without its trailing "/"
        return f;
    }();
    const std::string path = folder + "/moderation.ini";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f); // an empty input may come with a null pointer
    std::fclose(f);
    skiff_moderation_load(folder.c_str());
    rows();
    skiff_moderation_set("fuzz-account", "Fuzz\nName", 2);
    const std::vector<Row> before = rows();
    skiff_moderation_load(folder.c_str());
    const std::vector<Row> after = rows();
    // The file holds the ignored entries, then the blocked ones, each in table order; labels
    // may lose outer spaces a cut left, so ids and levels are compared.
    std::vector<Row> want;
    for (int level = 1; level <= 2; level++)
        for (const Row& r : before)
            if (r.level == level)
                want.push_back(r);
    if (want.size() != after.size())
        std::abort();
    for (size_t i = 0; i < want.size(); i++)
        if (want[i].id != after[i].id || want[i].level != after[i].level)
            std::abort();
    return 0;
}
