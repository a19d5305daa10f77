// The LAN lobby without sockets: the room file read and written (atomically, mode 0600), the
// datagram texts of every layout read as the version rules say, seats, unique names and the
// chat ring.
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_seats.h"
#include "netplay/lobby/np_lan_state.h"
#include "netplay/lobby/np_lan_wire.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// The parser's return value is dropped, so a refused text is seen only through the fields it
// leaves at their defaults.
AeLanLobbyState parse_file(const std::string& text)
{
    AeLanLobbyState s;
    ae_np_lan_parse_state(text.data(), text.size(), s);
    return s;
}

// The body after a datagram's header line.
std::string body_of(const std::string& datagram) { return datagram.substr(datagram.find('\n') + 1); }

// Seats 0 and 2 are taken and 1 and 3 are free, so the room has two players with a gap between
// them. Started, host seat, password and caps keep their defaults. The exact texts expected by the
// file, beacon and update tests are built from these values, so a change here changes those
// strings too.
AeLanLobbyState four_seat_room(void)
{
    AeLanLobbyState s;
    s.room_name = "Den";
    s.game_name = "Game";
    s.host_endpoint = "0.0.0.0:7790";
    s.seat_count = 4;
    s.session = 7;
    s.seat_names[0] = "Host";
    s.seat_ids[0] = "host-id";
    s.seat_names[2] = "Bea";
    s.seat_ids[2] = "bea-id";
    return s;
}

// Points the global room file path at a folder of its own and clears it again at the end. It has
// to exist before the first read or write of the room, and only one can be alive at a time because
// the path is shared by the whole program.
struct TempFolder {
    std::filesystem::path dir;
    TempFolder()
    {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/np_lan_XXXXXX";
        dir = mkdtemp(tmpl);
        g_lnch_lan_file_path = (dir / "netplay_lan_lobby.txt").string();
    }
    ~TempFolder()
    {
        std::filesystem::remove_all(dir);
        g_lnch_lan_file_path.clear();
    }
};

} // namespace

TEST(LanRoomFile, LinesAreReadAndMendedAsStored)
{
    // Nine lines: the two-player layout, swapped when the host sits at seat 1.
    for (int host : {0, 1}) {
        // Line four is the host's name and line five the guest's, whatever their seats; line seven
        // is the host's seat. With host 1, "Han" goes to seat 1 and "Gus" to seat 0.
        const AeLanLobbyState s = parse_file("R\nG\n10.0.0.1:7777\nHan\nGus\n0\n" + std::to_string(host) + "\npw\n3\n");
        EXPECT_EQ(s.seat_count, 2);
        EXPECT_EQ(s.seat_names[host], "Han");
        EXPECT_EQ(s.seat_names[1 - host], "Gus");
        EXPECT_EQ(s.password, "pw");
        EXPECT_EQ(s.session, 3u);
    }
    // A seat-count line of 9 or of letters gives 2 seats, the next two lines their names.
    for (const char* count : {"9", "abc"}) {
        // The nine leading lines end with session 0, then comes the bad count. With 2 seats, A and
        // B are the names and C and D the ids, which is why seat 0's id is "C".
        const AeLanLobbyState s = parse_file(std::string("R\nG\nE:1\nH\n\n0\n0\n\n0\n") + count + "\nA\nB\nC\nD\n");
        EXPECT_EQ(s.seat_count, 2) << count;
        EXPECT_EQ(s.seat_names[0], "A");
        EXPECT_EQ(s.seat_names[1], "B");
        EXPECT_EQ(s.seat_ids[0], "C");
        EXPECT_EQ(s.session, 1u); // 0 read as 1
    }
    // Only the one character "1" is started.
    for (auto [line, started] : {std::pair{"1", true}, {"true", false}, {"1 ", false}, {"0", false}})
        EXPECT_EQ(parse_file(std::string("R\nG\nE:1\nH\n\n") + line + "\n").started, started) << line;
    EXPECT_TRUE(parse_file("").host_endpoint.empty());
    // Eight seats is the most a file holds.
    std::string eight = "R\nG\nE:1\nH\n\n0\n0\n\n0\n8\n";
    // Sixteen lines, "a" to "p": all eight names come first, then the eight ids. Seat 7 therefore
    // has the eighth letter, "h", as its name and the sixteenth, "p", as its id.
    for (int i = 0; i < 16; i++)
        eight += std::string(1, char('a' + i)) + "\n";
    const AeLanLobbyState full = parse_file(eight);
    EXPECT_EQ(full.seat_count, 8);
    EXPECT_EQ(full.seat_names[7], "h");
    EXPECT_EQ(full.seat_ids[7], "p");
    // Three seats, an id missing at the end, then the caps line.
    const AeLanLobbyState s = parse_file("R\nG\nE:1\nH\n\n0\n2\n\n5\n3\nA\nB\nC\na\nb\nc\n{\"x\":1}\n");
    EXPECT_EQ(s.host_seat, 2);
    // With a seat table the names come from the seats: line four says "H", but the host sits at
    // seat 2, whose name is "C". The guest name is then taken from seat 0.
    EXPECT_EQ(s.host_name, "C");
    EXPECT_EQ(s.guest_name, "A");
    EXPECT_EQ(s.match_caps, "{\"x\":1}");
}

TEST(LanRoomFile, WrittenTextIsSyncedAndReadsBack)
{
    AeLanLobbyState s = four_seat_room();
    s.host_seat = 5; // not below seat_count: written as 0
    s.seat_names[0].clear();
    s.host_name = "Hank"; // goes into the empty host seat
    s.session = 0;
    s.match_caps = "{\"match_caps\":{}}";
    // Lines four and five repeat the host and the guest, where the nine-line layout looks for its
    // two players. Bea is written there although she sits at seat 2, because seat 1 is empty. The
    // seat table follows, with empty lines kept for free seats so that the later ones don't shift.
    const std::string text = ae_np_lan_format_state(s);
    EXPECT_EQ(text, "Den\nGame\n0.0.0.0:7790\nHank\nBea\n0\n0\n\n1\n4\nHank\n\nBea\n\nhost-id\n\nbea-id\n\n"
                    "{\"match_caps\":{}}\n");
    // The values mended while writing must survive a read unchanged, or a room read and stored
    // again would differ from its own file.
    const AeLanLobbyState back = parse_file(text);
    EXPECT_EQ(ae_np_lan_format_state(back), text);
}

TEST(LanRoomFile, PublishedWholeWithOwnerOnlyModeWhileReadersLoop)
{
    TempFolder tmp;
    AeLanLobbyState s = four_seat_room();
    s.password = "secret";
    ASSERT_TRUE(ae_np_write_lan_state(s));
    struct stat st{};
    ASSERT_EQ(stat(g_lnch_lan_file_path.c_str(), &st), 0);
    // The file holds the room's password as plain text, so no other user may read it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    AeLanLobbyState back;
    ASSERT_TRUE(ae_np_read_lan_state(back));
    EXPECT_EQ(back.password, "secret");

    // Two rooms of different lengths alternate; a reader must only ever see one of them whole.
    AeLanLobbyState other = s;
    // The two texts differ in length and seat count, so a truncated file or a mix of both equals
    // neither of them.
    other.room_name = std::string(300, 'r');
    other.seat_count = 8;
    const std::string a = ae_np_lan_format_state(s), b = ae_np_lan_format_state(other);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, partial{0};
    // The file is opened by its path on each pass. A moment without a file would read as an empty
    // text and count as partial, so this also checks that the name never disappears. The first
    // write above has to come before this thread starts.
    std::thread reader([&] {
        while (!done) {
            std::ifstream f(g_lnch_lan_file_path, std::ios::binary);
            const std::string t((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            if (t != a && t != b)
                partial++;
            reads++;
        }
    });
    // The file holds the first room at the start and even passes write the other one, so every
    // call changes the content and none is skipped as an unchanged room.
    for (int i = 0; i < 10000; i++)
        ASSERT_TRUE(ae_np_write_lan_state(i % 2 ? s : other));
    done = true;
    reader.join();
    // Without a minimum number of reads, zero partial texts could just mean that the reader hardly
    // ran.
    EXPECT_GT(reads.load(), 100);
    EXPECT_EQ(partial.load(), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.dir), {}), 1); // no temporary left
}

TEST(LanRoomFile, UnchangedRoomIsNotPublishedAgainUnlessItsModeIsWrong)
{
    TempFolder tmp;
    AeLanLobbyState s = four_seat_room();
    ASSERT_TRUE(ae_np_write_lan_state(s));
    // The inode tells a replaced file from one rewritten in place: a rename brings in a new inode,
    // while writing into the old file keeps it. The old file still exists while its replacement is
    // made, so the two numbers can't be the same.
    auto inode = [] {
        struct stat st{};
        EXPECT_EQ(stat(g_lnch_lan_file_path.c_str(), &st), 0);
        return std::make_pair(st.st_ino, st.st_mode & 0777);
    };
    const auto first = inode();
    ASSERT_TRUE(ae_np_write_lan_state(s));
    EXPECT_EQ(inode(), first) << "the same room: the file is left as it is";
    // Each publish is a new file renamed over the old: a changed room, one more seat, a room
    // file of another mode or one with a byte more all get the room published.
    const struct {
        // Each case changes either the room or the file on disk. The two with an empty change
        // function write the same room again, so only the file's mode or its extra byte can cause
        // the publish.
        const char* what;
        void (*change)(AeLanLobbyState&);
        mode_t mode;
        const char* extra;
    } cases[] = {
        {"a new name", [](AeLanLobbyState& r) { r.room_name = "Cave"; }, 0600, ""},
        {"a new seat", [](AeLanLobbyState& r) { r.seat_names[3] = "Cy"; }, 0600, ""},
        {"mode 0644", [](AeLanLobbyState&) {}, 0644, ""},
        {"a byte more", [](AeLanLobbyState&) {}, 0600, "x"},
    };
    for (const auto& c : cases) {
        AeLanLobbyState r = s;
        c.change(r);
        if (*c.extra)
            std::ofstream(g_lnch_lan_file_path, std::ios::binary | std::ios::app) << c.extra;
        // For the 0600 cases this changes nothing. Neither the append nor the chmod replaces the
        // file, so the inode taken next is still the one of the last publish.
        chmod(g_lnch_lan_file_path.c_str(), c.mode);
        const auto before = inode();
        ASSERT_TRUE(ae_np_write_lan_state(r));
        EXPECT_NE(inode().first, before.first) << c.what;
        EXPECT_EQ(inode().second, 0600u) << c.what;
        AeLanLobbyState back;
        ASSERT_TRUE(ae_np_read_lan_state(back));
        EXPECT_EQ(ae_np_lan_format_state(back), ae_np_lan_format_state(r)) << c.what;
        // The next case must start from the room now on disk. With the old one, the "mode 0644"
        // case would write a room that differs from the file, and would be published for that
        // reason and not for its mode.
        s = r;
    }
}

TEST(LanRoomFile, RemoteModeKeepsTheRoomInMemory)
{
    TempFolder tmp;
    g_lnch_remote_lan = 1;
    AeLanLobbyState s = four_seat_room();
    // More than the eight seats a room can have, so the stored copy shows that the count is cut
    // when the room is kept in memory as well.
    s.seat_count = 12;
    EXPECT_TRUE(ae_np_write_lan_state(s));
    EXPECT_FALSE(std::filesystem::exists(g_lnch_lan_file_path));
    EXPECT_EQ(g_lnch_remote_lan_state.seat_count, 8);
    AeLanLobbyState back;
    EXPECT_TRUE(ae_np_read_lan_state(back));
    EXPECT_EQ(back.room_name, "Den");
    // Both globals outlive the test, so they are put back here. The last read then goes to the
    // file, and since nothing was ever written into this folder it must fail.
    g_lnch_remote_lan = 0;
    g_lnch_remote_lan_state = AeLanLobbyState{};
    AeLanLobbyState none;
    EXPECT_FALSE(ae_np_read_lan_state(none)); // no file
}

TEST(LanDatagrams, EndpointsGivePortsAndUsableAddresses)
{
    struct Case {
        const char* endpoint;
        int32_t port;
        bool usable;
        uint32_t addr;
    } cases[] = {
        {"192.168.1.20:7790", 7790, true, 0xC0A80114u},
        {"10.0.0.1:", 7777, true, 0x0A000001u},
        {"10.0.0.1:70000", 7777, true, 0x0A000001u},
        {"10.0.0.1:0", 7777, true, 0x0A000001u},
        {"10.0.0.1", 7777, false, 0},
        {":7777", 7777, false, 0},
        {"host.lan:7777", 7777, false, 0},
        {"1.2.3:7777", 7777, false, 0},
        {"1.2.3.4.5:7777", 7777, false, 0},
        {"1.2.3.256:7777", 7777, false, 0},
        {"1.2.3.:7777", 7777, false, 0},
        {"[::1]:7777", 7777, false, 0},
    };
    for (const Case& c : cases) {
        // The port is asked for on every row, since this function gives an answer even where the
        // split refuses the address.
        EXPECT_EQ(ae_np_lan_endpoint_port(c.endpoint), c.port) << c.endpoint;
        uint32_t addr = 0;
        uint16_t port = 0;
        EXPECT_EQ(ae_np_lan_endpoint_split(c.endpoint, &addr, &port), c.usable) << c.endpoint;
        if (c.usable) {
            EXPECT_EQ(addr, c.addr) << c.endpoint;
            EXPECT_EQ(port, c.port) << c.endpoint;
        }
    }
    const std::string long_host = std::string(60, '1') + ".0.0.1:7777";
    uint32_t addr;
    uint16_t port;
    EXPECT_FALSE(ae_np_lan_endpoint_split(long_host.c_str(), &addr, &port));
    EXPECT_EQ(ae_np_lan_endpoint_port(nullptr), 7777);
}

TEST(LanDatagrams, BeaconsBecomeRowsOfTheSourceAddress)
{
    AeLanLobbyState s = four_seat_room();
    s.password = "x";
    const std::string beacon = ae_np_lan_format_beacon(s, 30, 1, 0);
    // After the endpoint come players, seats, password flag, session, delay, prediction and
    // rollback. Only a 1 tells of the password, not its text. The delay of 30 is sent as 20 and
    // the prediction of 1 as 2.
    EXPECT_EQ(beacon, "VRAX1 BEACON\nDen\nGame\n0.0.0.0:7790\n2\n4\n1\n7\n20\n2\n0\n");
    AeLanRoomRow row;
    ASSERT_TRUE(ae_np_lan_parse_beacon(beacon.data(), beacon.size(), 0xC0A80114u, &row));
    EXPECT_STREQ(row.address, "192.168.1.20:7790");
    EXPECT_STREQ(row.room_name, "Den");
    EXPECT_EQ(row.players, 2);
    EXPECT_EQ(row.seat_count, 4);
    EXPECT_EQ(row.has_password, 1);
    EXPECT_EQ(row.session, 7u);
    EXPECT_EQ(row.input_delay, 20);
    EXPECT_EQ(row.input_prediction, 2);
    EXPECT_EQ(row.rollback, 0);

    // Values out of range are mended: 12 seats become 8, 0 seats become 2, delay 1 becomes 2 and
    // prediction 99 becomes 16. A session of 0 is read as 1. A beacon that stops before the
    // session line is refused, as is one whose header is longer or has nothing after it.
    struct Case {
        std::string text;
        bool ok;
        int32_t seats, delay, prediction, rollback;
        uint32_t session;
    } cases[] = {
        // Seven lines, the last unterminated: defaults 6, 10 and on.
        {"VRAX1 BEACON\nR\nG\n1.1.1.1:7777\n1\n12\n0\n0", true, 8, 6, 10, 1, 1},
        {"VRAX1 BEACON\nR\nG\n1.1.1.1:7777\n1\n0\n0\n", true, 2, 6, 10, 1, 1},
        {"VRAX1 BEACON\nR\nG\n1.1.1.1:7777\n1\n3\n0\n9\n1\n99\n", true, 3, 2, 16, 1, 9},
        {"VRAX1 BEACON\nR\nG\n1.1.1.1:7777\n1\n3\n0", false, 0, 0, 0, 0, 0},
        {"VRAX1 BEACONX\nR\nG\n1.1.1.1:7777\n1\n3\n0\n", false, 0, 0, 0, 0, 0},
        {"VRAX1 BEACON", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        AeLanRoomRow r;
        ASSERT_EQ(ae_np_lan_parse_beacon(c.text.data(), c.text.size(), 0x0A000002u, &r), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(r.seat_count, c.seats) << c.text;
        EXPECT_EQ(r.input_delay, c.delay) << c.text;
        EXPECT_EQ(r.input_prediction, c.prediction) << c.text;
        EXPECT_EQ(r.rollback, c.rollback) << c.text;
        EXPECT_EQ(r.session, c.session) << c.text;
    }
}

TEST(LanDatagrams, JoinTailsAreReadOnlyWhenWhole)
{
    const PsxLobbyBiosOffer bios{1, 1, 1, 0, 0xdeadbeefu};
    const PsxLobbyMemcardOffer card{1, 1, 0};
    const std::string join = ae_np_lan_format_join("id-1", "", "pw", &bios, &card);
    // The lines are id, name, password, preferred BIOS, the two "can" flags, has card, share card
    // and CRC. An empty name is sent as "Player".
    EXPECT_EQ(join, "VRAX3 JOIN\nid-1\nPlayer\npw\nscph1001\n1\n1\n1\n0\ndeadbeef\n");
    EXPECT_EQ(ae_np_lan_format_join("i", "n", "", nullptr, nullptr), "VRAX3 JOIN\ni\nn\n\nopenbios\n1\n0\n0\n0\n\n");
    // Line 9 names a retail BIOS only for a joiner that offers SCPH1001 and knows its CRC.
    const PsxLobbyBiosOffer no_crc{1, 1, 1, 0, 0};
    EXPECT_EQ(ae_np_lan_format_join("i", "n", "", &no_crc, nullptr), "VRAX3 JOIN\ni\nn\n\nscph1001\n1\n1\n0\n0\n\n");
    const PsxLobbyBiosOffer no_scph{1, 1, 0, 1, 0xdeadbeefu};
    EXPECT_EQ(ae_np_lan_format_join("i", "n", "", &no_scph, nullptr), "VRAX3 JOIN\ni\nn\n\nopenbios\n1\n0\n0\n0\n\n");
    // A long name leaves no room for the tail; the whole is cut to 447 bytes.
    EXPECT_EQ(ae_np_lan_format_join("i", std::string(600, 'n').c_str(), "", &bios, &card).size(), 447u);

    // The BIOS lines and the card lines are judged apart. An unknown BIOS name or an empty flag
    // drops only the BIOS offer, which falls back to OpenBIOS, and the card is still read; a share
    // flag of "x" drops only the card. Id and name must each end in a newline, but the password
    // may end the datagram.
    struct Case {
        std::string body;
        bool ok, bios_valid, prefer_ob, can_ob, can_scph;
        uint32_t crc;
        bool card_valid, has, share;
    } cases[] = {
        {body_of(join), true, true, false, true, true, 0xdeadbeefu, true, true, false},
        {"id\nname\n", true, false, true, true, false, 0, false, false, false},            // no tail
        {"id\nname\npw", true, false, true, true, false, 0, false, false, false},          // password ends it
        {"id\nname\n\nwindows\n1\n0\n1\n1\n", true, false, true, true, false, 0, true, true, true},
        {"id\nname\n\nopenbios\n0\n0\n1\nx\n", true, true, true, true, false, 0, false, false, false},
        {"id\nname\n\nopenbios\n1\n\n1\n1\n", true, false, true, true, false, 0, true, true, true},
        {"id\nname\n\nscph1001\n0\n0\n0\n0\nbeef\n", true, true, false, true, false, 0, true, false, false},
        {"id\nname", false, false, false, false, false, 0, false, false, false},
        {"id", false, false, false, false, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        AeLanJoin j;
        ASSERT_EQ(ae_np_lan_parse_join(c.body.data(), c.body.size(), true, &j), c.ok) << c.body;
        if (!c.ok)
            continue;
        EXPECT_EQ(j.id.substr(0, 2), "id") << c.body;
        EXPECT_EQ(j.bios.valid, c.bios_valid) << c.body;
        EXPECT_EQ(j.bios.prefer_openbios, c.prefer_ob) << c.body;
        EXPECT_EQ(j.bios.can_openbios, c.can_ob) << c.body;
        EXPECT_EQ(j.bios.can_scph1001, c.can_scph) << c.body;
        EXPECT_EQ(j.bios.retail_crc, c.crc) << c.body;
        EXPECT_EQ(j.card.valid, c.card_valid) << c.body;
        EXPECT_EQ(j.card.has_card, c.has) << c.body;
        EXPECT_EQ(j.card.share, c.share) << c.body;
    }
    AeLanJoin old;
    // With the flag false the body has no id line: the first line is the name, and it too must be
    // terminated.
    ASSERT_TRUE(ae_np_lan_parse_join("Ann\n", 4, false, &old));
    EXPECT_EQ(old.name, "Ann");
    EXPECT_EQ(old.id, "");
    EXPECT_FALSE(ae_np_lan_parse_join("Ann", 3, false, &old));
}

TEST(LanDatagrams, UpdatesOfEveryLayoutRebuildTheGuestsRoom)
{
    AeLanLobbyState room = four_seat_room();
    AeLanSlotBios bios[8];
    AeLanSlotMemcard cards[8];
    bios[2] = AeLanSlotBios{1, 0, 0, 1, 0x1234u};
    cards[2] = AeLanSlotMemcard{1, 1, 1};
    for (int v : {3, 4, 5}) {
        const std::string text = ae_np_lan_format_update(v, room, bios, cards, 0);
        AeLanLobbyState got;
        // An update doesn't carry the room's name, so the guest's own value has to remain.
        got.room_name = "kept";
        AeLanSlotBios gb[8];
        AeLanSlotMemcard gc[8];
        // Neither 0 nor 1, so the 0 expected from the VRAX5 layout can only have come from the
        // datagram.
        int32_t allow = 7;
        ASSERT_TRUE(ae_np_lan_parse_update(v, body_of(text).data(), body_of(text).size(), got, gb, gc, &allow)) << v;
        EXPECT_EQ(got.room_name, "kept");
        EXPECT_EQ(got.seat_count, 4);
        EXPECT_EQ(got.session, 7u);
        EXPECT_EQ(got.seat_ids[2], "bea-id");
        EXPECT_EQ(got.seat_names[2], "Bea");
        if (v >= 4) {
            EXPECT_EQ(gb[2].valid, 1);
            EXPECT_EQ(gb[2].can_scph1001, 1);
            EXPECT_EQ(gb[2].retail_crc, 0u); // updates carry no CRC
            EXPECT_EQ(gb[0].valid, 0);
        }
        if (v == 5) {
            EXPECT_EQ(gc[2].share, 1);
            EXPECT_EQ(allow, 0);
        }
    }
    // After seats, host seat, started and session, each seat gives its id and then its name. The
    // room file has another order, all names first and then all ids.
    EXPECT_EQ(ae_np_lan_format_update(3, room, bios, cards, 1),
              "VRAX3 UPDATE\n4\n0\n0\n7\nhost-id\nHost\n\n\nbea-id\nBea\n\n\n");
    AeLanLobbyState unsent = room;
    unsent.session = 0;
    unsent.started = true;
    EXPECT_EQ(ae_np_lan_format_update(3, unsent, bios, cards, 1).rfind("VRAX3 UPDATE\n4\n0\n1\n1\n", 0), 0u)
        << "started, and session 0 written as 1";

    // Header values as the guest mends them; the last VRAX3 name may end the datagram.
    struct Case {
        // The header is seats, host seat, started and session. Host seat 5 or 4 in a room of 4, or
        // -1, is read as 0, while 3 is kept. "b\n" at the end is accepted as an id with an empty
        // name, but "b" alone is an unfinished id. VRAX4 has flags after the name, and the last of
        // them must be terminated.
        int version;
        std::string body;
        bool ok;
        int32_t seats, host;
        uint32_t session;
    } cases[] = {
        {3, "0\n0\n0\n0\na\nA\nb\nB", true, 2, 0, 1},
        {3, "1\n1\n0\n3\na\nA\nb\nB\n", true, 2, 1, 3},
        {3, "4\n5\n1\n2\na\nA\nb\nB\nc\nC\nd\nD\n", true, 4, 0, 2},
        {3, "4\n4\n1\n2\na\nA\nb\nB\nc\nC\nd\nD\n", true, 4, 0, 2}, // one past the last seat
        {3, "4\n3\n1\n2\na\nA\nb\nB\nc\nC\nd\nD\n", true, 4, 3, 2},
        {3, "4\n-1\n1\n2\na\nA\nb\nB\nc\nC\nd\nD\n", true, 4, 0, 2},
        {3, "9\n0\n0\n1\n" + std::string(8 * 4, '\n'), true, 8, 0, 1},
        {3, "2\n0\n0\n1\na\nA\nb\n", true, 2, 0, 1},
        {3, "2\n0\n0\n1\na\nA\nb", false, 0, 0, 0},
        {4, "2\n0\n0\n1\na\nA\n1\n1\n1\n0\nb\nB\n1\n1\n1\n0", false, 0, 0, 0},
        {2, "3\n1\n0\n1\nA\nB", true, 3, 1, 1},
        {2, "3\n1\n0", false, 0, 0, 0},
        {5, "2\n0\n0\n1\n", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts as a filled room, so a refused update that had already changed something would be
        // noticed by the loss of "Bea".
        AeLanLobbyState got = four_seat_room();
        AeLanSlotBios gb[8];
        AeLanSlotMemcard gc[8];
        ASSERT_EQ(ae_np_lan_parse_update(c.version, c.body.data(), c.body.size(), got, gb, gc, nullptr), c.ok) << c.body;
        if (!c.ok) {
            EXPECT_EQ(got.seat_names[2], "Bea") << c.body; // not replaced
            continue;
        }
        EXPECT_EQ(got.seat_count, c.seats) << c.body;
        EXPECT_EQ(got.host_seat, c.host) << c.body;
        EXPECT_EQ(got.session, c.session) << c.body;
    }
    AeLanLobbyState two;
    // This layout has names only. Two names for three seats are enough: the third seat stays
    // empty, and there are no ids. The BIOS and card tables may be null here.
    const std::string v2 = "3\n1\n0\n1\nA\nB";
    ASSERT_TRUE(ae_np_lan_parse_update(2, v2.data(), v2.size(), two, nullptr, nullptr, nullptr));
    EXPECT_EQ(two.seat_names[1], "B");
    EXPECT_EQ(two.seat_names[2], "");
    EXPECT_EQ(two.seat_ids[0], "");

    // A VRAX5 update one seat short keeps the room but the tables hold what was read.
    std::string short5 = "3\n0\n0\n1\n1\n";
    // Nine lines per seat: id, name, four BIOS flags and three card flags. The header promises
    // three seats and only two follow.
    short5 += "a\nA\n1\n0\n0\n0\n1\n1\n0\n"; // both "can" lines 0: read as can OpenBIOS
    short5 += "b\nB\n1\n1\n1\n1\n1\n0\n1\n";
    AeLanLobbyState kept = four_seat_room();
    AeLanSlotBios gb[8];
    AeLanSlotMemcard gc[8];
    // A leftover mark in a seat the datagram doesn't reach. It must be gone afterwards although
    // the update is refused, so a caller can't count on its tables being unchanged after a
    // failure.
    gb[5].valid = 1;
    ASSERT_FALSE(ae_np_lan_parse_update(5, short5.data(), short5.size(), kept, gb, gc, nullptr));
    EXPECT_EQ(kept.seat_count, 4);
    EXPECT_EQ(gb[0].valid, 1);
    EXPECT_EQ(gb[0].can_openbios, 1);
    EXPECT_EQ(gb[0].prefer_openbios, 0);
    EXPECT_EQ(gc[0].has_card, 1);
    EXPECT_EQ(gc[1].share, 1);
    EXPECT_EQ(gb[5].valid, 0); // reset
}

// Each layout appends a further seat only while its text is at most 1407, 1887 or 2127 bytes,
// and cuts the whole to its buffer (1536, 2048, 2304 with the terminator).
TEST(LanDatagrams, UpdatesAppendSeatsUpToTheirCutOffAndFitTheirBuffers)
{
    // Seat 0's name of n bytes ends the text at 21 + n + 2, 21 + n + 10 or 23 + n + 16 bytes.
    const struct {
        int version;
        // For VRAX3, a name of 1384 bytes gives 21 + 1384 + 2 = 1407, exactly the limit, so seat 1
        // is still added. One byte more gives 1408 and it is left out. At 1600 the first seat
        // alone makes 1623 bytes, and the text is cut to 1535.
        size_t name, cap;
        bool second_seat;
    } cases[] = {
        {3, 1384, 1535, true}, {3, 1385, 1535, false}, {3, 1600, 1535, false},
        {4, 1856, 2047, true}, {4, 1857, 2047, false}, {4, 2100, 2047, false},
        {5, 2088, 2303, true}, {5, 2089, 2303, false}, {5, 2400, 2303, false},
    };
    AeLanSlotBios bios[8];
    AeLanSlotMemcard cards[8];
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.name);
        AeLanLobbyState room;
        room.seat_count = 3;
        room.session = 7;
        room.seat_names[0] = std::string(c.name, 'a');
        room.seat_ids[1] = "b-id";
        room.seat_names[1] = "B";
        room.seat_ids[2] = "c-id";
        room.seat_names[2] = "C";
        const std::string t = ae_np_lan_format_update(c.version, room, bios, cards, 0);
        EXPECT_EQ(t.find("b-id\nB\n") != std::string::npos, c.second_seat);
        // Seat 1 takes the text over the limit even where it fits: 1407 + 7 = 1414 for VRAX3, so
        // seat 2 is never added.
        EXPECT_EQ(t.find("c-id"), std::string::npos) << "never past the cut-off";
        // The header line is 13 bytes long. The seat count after it stays 3 even when fewer seats
        // follow, so the count alone doesn't tell a reader how many were sent.
        EXPECT_EQ(t.compare(13, 8, "3\n0\n0\n7\n"), 0);
        // Seat groups hold id and name lines, then 4 BIOS and 3 card flag lines as the layout has them.
        const size_t flags = c.version == 3 ? 0 : c.version == 4 ? 8 : 14;
        // Every flag line is two bytes, a digit and a newline: four make 8 and seven make 14.
        // VRAX5 starts at 23 because its header has one more flag line.
        const size_t first = (c.version == 5 ? 23 : 21) + c.name + 2 + flags;
        EXPECT_EQ(t.size(), std::min(c.cap, first + (c.second_seat ? 7 + flags : 0)));
    }
}

TEST(LanDatagrams, TwoPlayerUpdatePlacesTheHostByItsFlag)
{
    for (auto [flag, host] : {std::pair{"1", 1}, {"2", 0}, {"0", 0}, {"1 ", 0}}) {
        AeLanLobbyState r = four_seat_room();
        // The host's name always comes first and the flag says which seat it takes. Only exactly
        // "1" means seat 1; "2" and "1 " leave the host at seat 0. The last line is the started
        // flag and needs no newline.
        const std::string body = std::string("Han\nGus\n") + flag + "\n1";
        ASSERT_TRUE(ae_np_lan_parse_vrax1_update(body.data(), body.size(), r)) << flag;
        EXPECT_EQ(r.seat_count, 2);
        EXPECT_EQ(r.host_seat, host) << flag;
        EXPECT_EQ(r.seat_names[host], "Han");
        EXPECT_EQ(r.seat_names[1 - host], "Gus");
        EXPECT_TRUE(r.started);
    }
    AeLanLobbyState r;
    EXPECT_FALSE(ae_np_lan_parse_vrax1_update("Han\nGus\n1", 10, r));
}

TEST(LanSeats, NamesAreUniqueAndSeatsStayWithTheirIds)
{
    AeLanLobbyState s;
    s.seat_count = 4;
    s.seat_names[0] = "Host";
    s.seat_ids[0] = "h";
    s.seat_ids[1] = "stale"; // an id without a name is a free seat
    EXPECT_EQ(ae_np_lan_seat_guest(s, "a1", "Ann"), 1);
    EXPECT_EQ(ae_np_lan_seat_guest(s, "a2", "Ann"), 2);
    EXPECT_EQ(ae_np_lan_seat_guest(s, "a3", "Ann"), 3);
    EXPECT_EQ(s.seat_names[1], "Ann");
    EXPECT_EQ(s.seat_names[2], "Ann (2)");
    EXPECT_EQ(s.seat_names[3], "Ann (3)");
    // The player is found by id, so the seat is kept. The name is made unique again, and since
    // seat 1 still holds "Ann" the result is the same suffix.
    EXPECT_EQ(ae_np_lan_seat_guest(s, "a2", "Ann"), 2); // a repeat keeps its suffix
    EXPECT_EQ(s.seat_names[2], "Ann (2)");
    EXPECT_EQ(ae_np_lan_seat_guest(s, "a4", "Zed"), -1); // full
    EXPECT_EQ(ae_np_lan_seat_guest(s, "h", "Host"), -1);  // the host's seat is never given
    EXPECT_EQ(ae_np_lan_seat_guest(s, "", "Ann"), -1);
    // With the other Ann gone, the next join of "a2" drops the suffix. It stays at seat 2 although
    // seat 1 is now free, because a known id comes before the first free seat.
    s.seat_names[1].clear();
    EXPECT_EQ(ae_np_lan_seat_guest(s, "a2", "Ann"), 2);
    EXPECT_EQ(s.seat_names[2], "Ann");
    EXPECT_EQ(ae_np_lan_unique_display_name(s, "", -1), "Player");
    EXPECT_EQ(ae_np_lan_find_guest_slot_by_name(s, "Host"), -1);
    EXPECT_EQ(ae_np_lan_find_slot_by_id(s, nullptr), -1);

    const std::string id = ae_np_lan_local_player_id();
    EXPECT_EQ(id, ae_np_lan_local_player_id());
    // The form is checked only for an id of 36 characters: lower-case hex digits in groups of 8,
    // 4, 4, 4 and 12 with dashes between them.
    if (id.size() == 36) {
        for (size_t i = 0; i < id.size(); i++) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            EXPECT_TRUE(dash ? id[i] == '-' : std::isxdigit(id[i]) && !std::isupper(id[i])) << id;
        }
    }
}

TEST(LanChat, RingOfSixtyFourAndCleanedFilteredLines)
{
    ae_np_lan_chat_clear();
    // The base is remembered and not taken to be zero, since the sequence may already have moved
    // on before this test.
    const uint32_t base = g_lnch_lan_chat_seq_base;
    ae_np_lan_chat_push("i", "n", "", false);
    EXPECT_EQ(g_lnch_lan_chat_count, 0);
    for (int i = 0; i < 65; i++)
        ae_np_lan_chat_push("i", "n", ("line " + std::to_string(i)).c_str(), false);
    EXPECT_EQ(g_lnch_lan_chat_count, 64);
    EXPECT_EQ(g_lnch_lan_chat_seq_base, base + 1);
    EXPECT_STREQ(g_lnch_lan_chat[g_lnch_lan_chat_head].text, "line 1");
    // The newest line is 63 places after the head, wrapped at 64, so the check holds wherever the
    // head happens to be.
    EXPECT_STREQ(g_lnch_lan_chat[(g_lnch_lan_chat_head + 63) % 64].text, "line 64");

    ae_np_lan_chat_clear();
    ae_np_lan_chat_push(std::string(80, 'i').c_str(), std::string(80, 'n').c_str(), "fuck this", false);
    ae_np_lan_chat_push("", "", "fuck this", true);
    const AeLanChatLine& player = g_lnch_lan_chat[g_lnch_lan_chat_head];
    EXPECT_EQ(std::strlen(player.sender_id), 47u);
    EXPECT_EQ(std::strlen(player.sender_name), 63u);
    EXPECT_STREQ(player.text, "**** this");
    EXPECT_STREQ(g_lnch_lan_chat[(g_lnch_lan_chat_head + 1) % 64].text, "fuck this"); // announcements unfiltered
    EXPECT_EQ(g_lnch_lan_chat[(g_lnch_lan_chat_head + 1) % 64].system, 1);

    EXPECT_EQ(ae_np_lan_clean_chat(std::string(300, 'a').c_str()).size(), 255u);
    EXPECT_EQ(ae_np_lan_clean_chat("\x01\x02\x1f"), "");
    // Line feeds and carriage returns become spaces so that words stay apart, while a tab is
    // removed like other control characters, which joins "c" and "d". Bytes above 0x7f pass
    // through, so UTF-8 letters stay whole.
    EXPECT_EQ(ae_np_lan_clean_chat("a\nb\rc\td\xc3\xa9"), "a b cd\xc3\xa9");
    ae_np_lan_chat_clear();
}
