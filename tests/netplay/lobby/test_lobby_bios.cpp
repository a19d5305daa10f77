// Session BIOS settlement: the C rule against a Python model over every combination of up to
// three offers; the texts and the CRC reader as cases; the room's settlement from its member
// table and this player's own offer.
#include "netplay/lobby/lobby_bios.h"
#include "netplay/lobby/lobby_state.h"

#include "tests/support/files.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const uint32_t k_crcs[] = {0, 0x37157331, 0x8D8CB7E4};

NetplayBiosOffer decode(int code, std::string* text)
{
    const int p = code & 1, ob = code >> 1 & 1, sc = code >> 2 & 1, pr = code >> 3 & 1, crc = code >> 4 & 3,
              host = code >> 6 & 1;
    *text += std::to_string(p) + std::to_string(ob) + std::to_string(sc) + std::to_string(pr) + std::to_string(crc) +
             std::to_string(host);
    return NetplayBiosOffer{p, ob, sc, pr, k_crcs[crc], host};
}

bool valid_code(int code) { return (code >> 4 & 3) < 3; }

} // namespace

TEST(LobbyBios, RuleAgreesWithAPythonModel)
{
    std::string lines;
    int combos = 0;
    auto add = [&](const int* codes, int count) {
        NetplayBiosOffer offers[3];
        std::string text;
        for (int i = 0; i < count; i++) {
            if (i)
                text += ',';
            offers[i] = decode(codes[i], &text);
        }
        NetplayBiosSettlement r;
        netplay_bios_settle(&r, offers, count);
        char res[64];
        std::snprintf(res, sizeof res, "%d,%x,%d,%d", r.kind, r.crc, r.first_index, r.mismatch_index);
        lines += (count ? text : "-") + " " + res + "\n";
        combos++;
    };
    add(nullptr, 0);
    for (int a = 0; a < 128; a++) {
        if (!valid_code(a))
            continue;
        int one[1] = {a};
        add(one, 1);
        for (int b = 0; b < 128; b++) {
            if (!valid_code(b))
                continue;
            int two[2] = {a, b};
            add(two, 2);
            for (int c = 0; c < 128; c++) {
                if (!valid_code(c))
                    continue;
                int three[3] = {a, b, c};
                add(three, 3);
            }
        }
    }
    const std::string path = write_test_file("bios_offers.txt", lines);
    const ProcessRun r = run_process({"python3", CORVANE_SOURCE_DIR "/tests/netplay/lobby/bios_model.py", path}, 120000);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, std::to_string(combos) + "\n");
}

TEST(LobbyBios, TextsAndCrcReader)
{
    struct Crc {
        const char* text;
        uint32_t want;
    } crcs[] = {
        {"37157331", 0x37157331}, {" \t8D8CB7e4 \r\n", 0x8d8cb7e4}, {"3715733", 0}, {"371573311", 0},
        {"37157331x", 0},         {"", 0},                          {"  ", 0},     {"0x371573", 0},
    };
    for (const Crc& c : crcs)
        EXPECT_EQ(netplay_bios_parse_crc(c.text), c.want) << c.text;
    EXPECT_EQ(netplay_bios_parse_crc(nullptr), 0u);
    char buf[160];
    netplay_bios_format_crc(0, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    netplay_bios_format_crc(0xab, buf, sizeof buf);
    EXPECT_STREQ(buf, "000000ab");
    netplay_bios_describe_crc(0xFF3EEB8C, buf, sizeof buf);
    EXPECT_STREQ(buf, "SCPH-5500");
    netplay_bios_describe_crc(0x12, buf, sizeof buf);
    EXPECT_STREQ(buf, "BIOS 00000012");
    EXPECT_STREQ(netplay_bios_token(0), "openbios");
    EXPECT_STREQ(netplay_bios_token(1), "scph1001");
    EXPECT_STREQ(netplay_bios_token(2), "");

    // Different CRCs and one player without OpenBIOS: both images named.
    const NetplayBiosOffer differ[] = {{1, 1, 1, 0, 0xD786F0B9, 1}, {1, 0, 1, 0, 0x0badf00d, 0}};
    NetplayBiosSettlement r;
    netplay_bios_settle(&r, differ, 2);
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.first_index, 0);
    EXPECT_EQ(r.mismatch_index, 1);
    netplay_bios_describe_refusal(&r, differ, 2, buf, sizeof buf);
    EXPECT_STREQ(buf, "Players use different BIOS images (SCPH-5552 and BIOS 0badf00d), and not everyone has "
                      "OpenBIOS. Use the same BIOS dump.");
    const NetplayBiosOffer missing[] = {{0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0x37157331, 1}};
    netplay_bios_settle(&r, missing, 2);
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.mismatch_index, -1);
    netplay_bios_describe_refusal(&r, missing, 2, buf, sizeof buf);
    EXPECT_STREQ(buf, "A player has no usable BIOS dump for this game (or an older build), and not everyone has "
                      "OpenBIOS.");
    NetplayBiosSettlement ok{0, 0, -1, -1};
    std::strcpy(buf, "old");
    netplay_bios_describe_refusal(&ok, missing, 2, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    netplay_bios_describe_refusal(&r, missing, 2, nullptr, 10); // no buffer: nothing
}

TEST(LobbyBios, RoomSettlement)
{
    lobby_client_reset_keep_identity();
    char token[16] = "x";
    char reason[192] = "y";
    uint32_t crc = 7;
    EXPECT_EQ(psx_lobby_settle_session_bios(token, 8, &crc, reason, sizeof reason), -1);
    EXPECT_STREQ(token, "x"); // nothing touched
    EXPECT_EQ(crc, 7u);
    EXPECT_STREQ(reason, "y");
    // No offers at all: the rule's answer for an empty table.
    EXPECT_EQ(psx_lobby_settle_session_bios(token, 9, &crc, reason, sizeof reason), 0);
    EXPECT_STREQ(token, "openbios");

    // This player (the host) is in the member table with a stale offer; its own valid offer
    // counts instead, once, with is_host from the record.
    std::strcpy(g_lc.player_id, "me");
    std::strcpy(g_lc.host_player_id, "me");
    g_lc.is_host = 1;
    g_lc.member_count = 2;
    g_lc.members[0] = PsxLobbyMember{};
    std::strcpy(g_lc.members[0].player_id, "me"); // no offer there: would break agreement
    g_lc.members[1] = PsxLobbyMember{};
    std::strcpy(g_lc.members[1].player_id, "guest");
    g_lc.members[1].bios_offer_present = 1;
    g_lc.members[1].can_openbios = 1;
    g_lc.members[1].can_scph1001 = 1;
    g_lc.members[1].prefer_openbios = 1;
    g_lc.members[1].retail_crc = 0x37157331;
    g_lc.bios_offer = PsxLobbyBiosOffer{1, 1, 1, 0, 0x37157331};
    // Host prefers retail: retail, although the guest prefers OpenBIOS.
    EXPECT_EQ(psx_lobby_settle_session_bios(token, sizeof token, &crc, reason, sizeof reason), 0);
    EXPECT_STREQ(token, "scph1001");
    EXPECT_EQ(crc, 0x37157331u);
    // Without this player's offer its member entry counts: no offer and a guest without
    // OpenBIOS refuse.
    g_lc.bios_offer.valid = 0;
    g_lc.members[1].can_openbios = 0;
    EXPECT_EQ(psx_lobby_settle_session_bios(token, sizeof token, &crc, reason, sizeof reason), 1);
    EXPECT_STREQ(token, "");
    EXPECT_EQ(crc, 0u);
    EXPECT_NE(std::string(reason).find("no usable BIOS dump"), std::string::npos);
    lobby_client_reset_keep_identity();
}
