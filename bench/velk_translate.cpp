// The translation's activation on the localisation tests' disc (build the tests first): an
// 8 MiB catalogue translating every message of three dialogue banks of 2,000 messages, with
// the font's 30 accent cells composed and the four archives read, packed and mounted.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/features/velk_glyphs.h"
#include "game/features/velk_localization.h"
#include "game/features/velk_quirks.h"
#include "mods/runtime/mod_disc.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_live_state.h"
#include "runtime/core/util/psx_sha256.h"
#include "tests/game/features/velk_disc_tables.h"
#include "tests/support/files.h"

namespace {

// Times one translate call on synthetic data laid over a real test disc. A Setting, built once,
// commits the disc, installs the tables and generates the font, the message bank and the
// catalogue. Each iteration then stops the clock to reset the localisation state and put the font
// and bank into the archives' members, and restarts it for translate. The catalogue's digests are
// taken from the messages the bank is made of, so the two must change together.
const std::string k_disc = std::string(CORVANE_BINARY_DIR) + "/test_velk_disc";
constexpr uint32_t k_messages = 2000;

std::string hex_digest(const std::vector<uint8_t>& bytes)
{
    uint8_t d[32];
    psx_sha256_compute(bytes.data(), bytes.size(), d);
    // 64 digits and a NUL: each snprintf writes two digits and a NUL that the next pair
    // overwrites, the last one landing in hex[64].
    char hex[65];
    for (int k = 0; k < 32; k++)
        std::snprintf(hex + 2 * k, 3, "%02x", d[k]);
    return hex;
}

struct Setting {
    ScratchDir dir;
    VelkTables tables{};
    std::vector<std::string> digests;
    std::vector<uint8_t> font, bank;
    std::vector<uint8_t> catalog;
    std::string error;

    Setting()
    {
        const nlohmann::json refs = nlohmann::json::parse(read_file_text(k_disc + "/refs.json"));
        CorvaneV4::mod_runtime_initialize(dir / "mods", "SLUS-00001", 0x80010000, "", error);
        // Returning here leaves catalog empty, which the benchmark reads as a failed setting and
        // reports with error.
        if (!CorvaneV4::mod_runtime_commit(k_disc + "/velk.cue", &error, true))
            return;
        tables = velk_reference_tables();
        velk_fill_tables_from_refs(tables, refs, digests);
        // Handed over by address, so tables has to outlive every translate call; the static
        // Setting sees to that.
        velk_install_tables(&tables);

        // A font whose letters fill rows 4..12 of their cells; messages of 8 game glyphs.
        font.assign(32768, 0);
        for (uint32_t c = 0x40; c < 0x8C; c++)
            for (uint32_t y = 4; y < 13; y++)
                for (uint32_t x = 2; x < 14; x += 2)
                    font[((c / 16) * 16 + y) * 128 + (c % 16) * 8 + x / 2] = 0x11;
        std::vector<std::vector<uint8_t>> messages;
        for (uint32_t j = 0; j < k_messages; j++) {
            std::vector<uint8_t> m;
            for (uint32_t k = 0; k < 8; k++) {
                // Codes stay in 0x40..0x8B, the cells drawn above. Message 0 uses 0x40..0x47, and
                // the contents repeat every 76 messages.
                m.push_back(uint8_t(0x40 + (j * 7 + k) % 0x4C));
                // Each glyph is two bytes; 0xA0 in the second marks the message's last glyph.
                m.push_back(k == 7 ? 0xA0 : 0x00);
            }
            messages.push_back(m);
        }
        bank = VelkLanguage::message_bank(messages);

        nlohmann::json entries = nlohmann::json::array();
        for (const char* key : {"corrick", "tavish"})
            for (uint32_t j = 0; j < k_messages; j++) {
                char id[64];
                std::snprintf(id, sizeof id, "dialogue.%s.%03u", key, j);
                entries.push_back({{"id", id}, {"original", "Hello there"}, {"translation", "Hola"},
                                   {"source_sha256", hex_digest(messages[j])}});
            }
        // Entries of other ids fill the catalogue to just under 8 MiB.
        const std::string filler(1000, 'x');
        size_t bytes = entries.dump().size();
        // The size is kept as a running sum, the 1 being the comma, to avoid dumping the whole
        // array each time. The 2,048 spare bytes cover the last entry, a little over 1,100 bytes,
        // and the enclosing object.
        for (uint32_t k = 0; bytes + 2048 < CorvaneV4::NATIVE_TEXT_MAX_CATALOG_BYTES; k++) {
            nlohmann::json e = {{"id", "menu." + std::to_string(k)}, {"original", filler}, {"translation", "menu"},
                                {"source_sha256", std::string(64, '0')}};
            bytes += e.dump().size() + 1;
            entries.push_back(std::move(e));
        }
        const std::string text = nlohmann::json {{"schema", 1}, {"language", "es"}, {"entries", entries}}.dump();
        catalog.assign(text.begin(), text.end());
        CorvaneV4::ModResolution plan;
        plan.ok = true;
        plan.fingerprint = std::string(64, 'd');
        plan.plugins.push_back({"velk.translation", "velk.localization", "translation", false, false});
        CorvaneV4::mod_live::install_plan(std::move(plan), false, false, &error);
    }
};

void translation_activation(benchmark::State& st)
{
    // Static because the library may call this function several times while it settles the
    // iteration count.
    static Setting s;
    if (s.catalog.empty() || s.catalog.size() > CorvaneV4::NATIVE_TEXT_MAX_CATALOG_BYTES) {
        st.SkipWithError(("no setting: " + s.error + " " + std::to_string(s.catalog.size())).c_str());
        return;
    }
    CorvaneV4::mod_live::RuntimeMods& m = CorvaneV4::mod_live::runtime_mods();
    for (auto _ : st) {
        st.PauseTiming();
        velk_localization::reset();
        try {
        for (uint32_t row : {75u, 77u, 78u, 64u})
            for (VelkLanguage::Member& mem : velk_localization::archive(row))
                if (mem.id == (row == 64 ? velk_localization::k_velk_font_member : 0x15u))
                    mem.data = row == 64 ? s.font : s.bank;
        m.activating = true;
        m.current_plugin = &m.plan.plugins.front();
        st.ResumeTiming();
        velk_localization::translate("es", s.catalog.data(), s.catalog.size());
        } catch (const std::exception& e) {
            st.SkipWithError(e.what());
            break;
        }
        m.activating = false;
        m.current_plugin = nullptr;
    }
    st.counters["catalog_bytes"] = double(s.catalog.size());
    st.counters["patches"] = double(velk_localization::state().patches.size());
}

} // namespace

BENCHMARK(translation_activation)->Unit(benchmark::kMillisecond)->UseRealTime();
