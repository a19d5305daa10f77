// The translation's activation: every translated message is checked against the digest of the
// game message it was made from, encoded in the game's units into its text boxes, and the
// three dialogue banks and the font with its 30 accent cells are mounted in place of the
// game's. Nothing is mounted before every check of a bank has passed; a failure stops the run.
#include <cstdio>
#include <stdexcept>

#include "game/features/velk_glyphs.h"
#include "game/features/velk_localization.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "runtime/core/util/psx_sha256.h"

namespace velk_localization {

namespace {

constexpr uint32_t k_bank_member = 0x15;

struct Bank {
    const char* path;
    const char* key;
};
// The first and third banks share a key, so both take the same catalog entries. Each message is
// still checked against its digest, so the two banks must hold the same source text wherever an
// entry is translated.
constexpr Bank k_banks[] = {{"ARC/PL00_U.ARC", "corrick"}, {"ARC/PL01_U.ARC", "tavish"}, {"ARC/PL02_U.ARC", "corrick"}};

// Returns a reference into the vector, so assigning to its data edits the archive in place. The
// first member with the id wins, and a missing one throws.
VelkLanguage::Member& member(std::vector<VelkLanguage::Member>& members, uint32_t id)
{
    for (VelkLanguage::Member& m : members)
        if (m.id == id)
            return m;
    throw std::runtime_error("Missing Velk language asset member");
}

std::string digest_hex(const std::vector<uint8_t>& bytes)
{
    uint8_t d[32];
    psx_sha256_compute(bytes.data(), bytes.size(), d);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // High nibble first, in lower case, since the result is compared as a string with the
    // catalog's digest: 0xA7 gives "a7".
    for (uint8_t b : d) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Returns the number of messages replaced; mounts the bank's archive when there is one.
uint32_t translate_bank(const Bank& bank, const CorvaneV4::NativeTextCatalog& catalog,
                        const std::map<uint32_t, uint16_t>& map)
{
    const uint32_t index = file_index(bank.path);
    // A reference to the archive's members: the edit made below through it is what mount_archive,
    // which is given only the index, is meant to pick up.
    std::vector<VelkLanguage::Member>& members = archive(index);
    std::vector<std::vector<uint8_t>> messages = VelkLanguage::messages(member(members, k_bank_member).data);
    check_reserved_cells(messages);
    uint32_t replaced = 0;
    for (size_t j = 0; j < messages.size(); j++) {
        char key[96];
        // Message 7 of the first bank becomes "dialogue.corrick.007"; the number is the message's
        // position in the bank.
        std::snprintf(key, sizeof key, "dialogue.%s.%03u", bank.key, unsigned(j));
        const CorvaneV4::NativeTextEntry* entry = catalog.find(key);
        // A message without a translation keeps its original bytes and is still written back, so
        // later messages keep their positions.
        if (!entry || entry->translation.empty())
            continue;
        // The digest is taken from the original bytes, so this must come before the message is
        // overwritten. A mismatch means the translation was made from another text.
        if (digest_hex(messages[j]) != entry->source_sha256)
            throw std::runtime_error(std::string("Stale source for ") + key);
        // Bit 0x08 of the second byte is bit 0x0800 of the first little-endian unit. It is carried
        // over from the original message, so it has to be read before the clear below.
        const uint16_t kept = uint16_t(messages[j][1] & 0x08 ? 0x0800 : 0);
        const CorvaneV4::NativeTextLayout layout {20, 3, 0x01FF, 0x4000, 0x2000, 0x8000, kept, 0x1000};
        std::vector<uint16_t> codes;
        std::string error;
        if (!CorvaneV4::native_text_encode(entry->translation, map, layout, codes, error))
            throw std::runtime_error(std::string(key) + ": " + error);
        std::vector<uint8_t>& m = messages[j];
        m.clear();
        // Units are stored low byte first: 0x4123 becomes 23 41.
        for (uint16_t c : codes) {
            m.push_back(uint8_t(c));
            m.push_back(uint8_t(c >> 8));
        }
        replaced++;
    }
    // A bank with no translated message is left unmounted. An error in the loop above leaves by
    // exception, before the members are touched.
    if (replaced) {
        std::vector<uint8_t> joined = VelkLanguage::message_bank(messages);
        member(members, k_bank_member).data = std::move(joined);
        mount_archive(index);
    }
    return replaced;
}

} // namespace

const char* catalog_resource(const std::string& language)
{
    // Only pt-br has a resource of its own; every other language is looked up in the shared
    // catalog.
    return language == "pt-br" ? "catalog-pt-br" : "catalog";
}

void translate(const std::string& language, const uint8_t* catalog_bytes, uint64_t size)
{
    // A null pointer is how translate_activate reports a failed resource lookup. The size is
    // limited before the bytes are copied into a string.
    if (!catalog_bytes || size > CorvaneV4::NATIVE_TEXT_MAX_CATALOG_BYTES)
        throw std::runtime_error("Translation catalog is not a verified resource");
    CorvaneV4::NativeTextCatalog catalog;
    std::string error;
    if (!catalog.load(std::string(reinterpret_cast<const char*>(catalog_bytes), size_t(size)), language, error))
        throw std::runtime_error(error);

    std::map<uint32_t, uint16_t> map = native_character_map();
    const uint32_t font_index = file_index("ARC/LOAD_U.ARC");
    CorvaneV4::NativeFontAtlas atlas = native_font_atlas(member(archive(font_index), k_velk_font_member).data);
    // Done before the banks, which are all encoded with this map.
    compose_accent_cells(atlas, map);

    uint32_t replaced = 0;
    for (const Bank& bank : k_banks)
        replaced += translate_bank(bank, catalog, map);

    // The font is replaced only after all three banks have succeeded. The pixels are moved out, so
    // the atlas must not be used after this line.
    member(archive(font_index), k_velk_font_member).data = std::move(atlas.pixels);
    mount_archive(font_index);
    std::fprintf(stderr, "velk.language: %s translation prepared %u native bank records; 30 native-font accent cells\n",
                 language.c_str(), replaced);
}

void translate_activate()
{
    try {
        char language[32];
        // Without a configured language the translation falls back to Spanish, "es".
        if (!psx_mod_option_value("velk.localization", "translation", "language", language, sizeof language))
            std::snprintf(language, sizeof language, "es");
        const uint8_t* data = nullptr;
        uint64_t size = 0;
        // The pointer is cleared on failure so that translate rejects it instead of reading a
        // leftover value.
        if (!psx_mod_current_resource_bytes(catalog_resource(language), &data, &size))
            data = nullptr;
        translate(language, data, size);
    } catch (const std::exception& e) {
        // Errors from the whole chain arrive here as exceptions, so none of them passes into the
        // plugin host that called this function.
        fail(e.what());
    }
}

} // namespace velk_localization

extern "C" int velk_register_translation(void)
{
    return psx_mod_register_activation_plugin("velk.translation", velk_localization::translate_activate);
}

// Registers the plugin during static initialisation; the translation itself waits for the
// activation call.
static const int s_registered = velk_register_translation();
