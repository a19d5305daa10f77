// The settlement rule walks the offers once; the texts name images from the quirks table.
#include "netplay/lobby/lobby_bios.h"

#include "netplay/lobby/lobby_quirks.h"
#include "runtime/core/util/psx_hex.h"

#include <cstdio>
#include <cstring>

// Decides in one pass over the players' offers whether a match boots OpenBIOS, one shared retail
// image or nothing, and turns that decision and its CRCs into text. The result starts as OpenBIOS
// and changes only when retail wins or no choice fits everyone. A refusal carries offer indexes
// from which the describing function picks its wording, so it must be given the same offers array.
// CRC 0 formats as empty text and is also what a failed parse returns.
void netplay_bios_settle(NetplayBiosSettlement* result, const NetplayBiosOffer* offers, int count)
{
    if (!result)
        return;
    *result = NetplayBiosSettlement{0, 0, -1, -1};
    if (!offers || count <= 0)
        return;
    bool agree = true, all_openbios = true, someone_prefers_openbios = false, host_prefers_retail = false;
    int first_retail = -1, first_index = -1, mismatch_index = -1;
    for (int i = 0; i < count; i++) {
        const NetplayBiosOffer& o = offers[i];
        if (o.present) {
            if (!o.can_openbios)
                all_openbios = false;
            if (o.prefer_openbios)
                someone_prefers_openbios = true;
            if (o.is_host && o.can_scph1001 && !o.prefer_openbios)
                host_prefers_retail = true;
        }
        // An absent player blocks the retail choice but leaves all_openbios alone, so OpenBIOS can
        // still be settled. Only the first break is recorded: CRCs A, A, B give first_index 0 and
        // mismatch_index 2, while a missing dump gives its own index and leaves mismatch_index -1.
        if (!o.present || !o.can_scph1001 || o.retail_crc == 0) {
            if (agree) {
                first_index = i;
                agree = false;
            }
        } else if (first_retail < 0) {
            first_retail = i;
        } else if (o.retail_crc != offers[first_retail].retail_crc && agree) {
            mismatch_index = i;
            first_index = first_retail;
            agree = false;
        }
    }
    if (agree) {
        // Agreement means offer 0 passed the checks above, so first_retail is a valid index here.
        // OpenBIOS beats a shared image only if someone prefers it, everyone present can boot it
        // and the host does not hold out for retail.
        if (host_prefers_retail || !someone_prefers_openbios || !all_openbios) {
            result->kind = 1;
            result->crc = offers[first_retail].retail_crc;
        }
        return;
    }
    if (all_openbios)
        return;
    *result = NetplayBiosSettlement{2, 0, first_index, mismatch_index};
}

const char* netplay_bios_token(int kind) { return kind == 0 ? "openbios" : kind == 1 ? "scph1001" : ""; }

void netplay_bios_format_crc(uint32_t crc, char* buffer, size_t capacity)
{
    if (!buffer || !capacity)
        return;
    if (crc)
        std::snprintf(buffer, capacity, "%08x", crc);
    else
        buffer[0] = 0;
}

uint32_t netplay_bios_parse_crc(const char* text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        text++;
    uint32_t v = 0;
    for (int i = 0; i < 8; i++, text++) {
        const int d = psx_hex_digit(*text);
        if (d < 0)
            return 0;
        v = v << 4 | uint32_t(d);
    }
    // A ninth digit voids the whole value: "0000001a" with a line end gives 26, "0000001a2" gives
    // 0.
    for (; *text; text++)
        if (!std::strchr(" \t\r\n", *text))
            return 0;
    return v;
}

void netplay_bios_describe_crc(uint32_t crc, char* buffer, size_t capacity)
{
    if (!buffer || !capacity)
        return;
    for (const LobbyRetailBios& b : k_lobby_retail_bios)
        if (b.crc == crc) {
            std::snprintf(buffer, capacity, "%s", b.display_name);
            return;
        }
    std::snprintf(buffer, capacity, "BIOS %08x", crc);
}

void netplay_bios_describe_refusal(const NetplayBiosSettlement* result, const NetplayBiosOffer* offers, int count,
                                   char* buffer, size_t capacity)
{
    if (!buffer || !capacity)
        return;
    buffer[0] = 0;
    if (!result || result->kind != 2)
        return;
    const int a = result->first_index, b = result->mismatch_index;
    // Both indexes are in range only after a CRC mismatch; a missing dump leaves b at -1 and takes
    // the general text below.
    if (offers && a >= 0 && a < count && b >= 0 && b < count) {
        char da[32], db[32];
        netplay_bios_describe_crc(offers[a].retail_crc, da, sizeof da);
        netplay_bios_describe_crc(offers[b].retail_crc, db, sizeof db);
        std::snprintf(buffer, capacity,
                      "Players use different BIOS images (%s and %s), and not everyone has OpenBIOS. Use the same "
                      "BIOS dump.",
                      da, db);
        return;
    }
    std::snprintf(buffer, capacity, "%s",
                  "A player has no usable BIOS dump for this game (or an older build), and not everyone has "
                  "OpenBIOS.");
}
