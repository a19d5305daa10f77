// The moderation list: moderation.ini as configparser reads it, the loader's rules on files
// written by hand, the table's limits, and names that try to break the file's lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "launcher/core/skiff_moderation.h"
#include "tests/launcher/core/binds_fixture.h"
#include "platform/plat_env.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

// Gives an empty object when the script's answer is some other kind of JSON, so a comparison with
// the wanted sections fails as an ordinary expectation.
nlohmann::json read_back(const ScratchDir& dir)
{
    const nlohmann::json r = python_read("moderation_reader.py", {(dir / "moderation.ini").string()});
    return r.is_object() ? r : nlohmann::json::object();
}

// Owns copies of the strings, so an entry fetched earlier can still be compared after later calls
// change the list.
struct Entry {
    std::string id, label;
    int level;
};

Entry entry(int i)
{
    // Room for 39 id characters and 63 label characters plus the terminating null, the longest
    // that the tests below expect back.
    char id[40], label[64];
    // No level in use is -1, so a call that leaves the level unwritten shows up in the
    // comparisons.
    int level = -1;
    EXPECT_EQ(skiff_moderation_get(i, id, sizeof id, label, sizeof label, &level), 1);
    return Entry{id, label, level};
}

} // namespace

TEST(Moderation, WrittenFileReadsBackInConfigparserAndAfterAReload)
{
    ScratchDir dir;
    // The list belongs to the process and not to a handle. Loading from a fresh directory empties
    // it and names the directory that later changes are written to.
    skiff_moderation_load(dir.path().c_str());
    EXPECT_EQ(skiff_moderation_count(), 0);
    // The test makes no separate save call before reading the file, so it relies on a change to
    // the list writing moderation.ini by itself.
    skiff_moderation_set("acct-1", "Alice", 1);
    skiff_moderation_set("acct-2", "Bob", 2);
    skiff_moderation_set("acct-3", "Carol", 1);
    skiff_moderation_set("acct-2", "", 2); // an empty label keeps the one stored
    // JSON objects compare by key whatever their order, so this checks only which section holds
    // which entry. The text search further down pins the order of lines and sections.
    const nlohmann::json want = {{"ignored", {{"acct-1", "Alice"}, {"acct-3", "Carol"}}},
                                 {"blocked", {{"acct-2", "Bob"}}}};
    EXPECT_EQ(read_back(dir), want);
    const std::string text = read_file_text(dir / "moderation.ini");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("# Players you have chosen not to hear from, or not to meet.\n#\n", 0), 0u);
    EXPECT_NE(text.find("# Written by the launcher; safe to edit by hand while it is closed.\n\n[ignored]\n"
                        "acct-1 = Alice\nacct-3 = Carol\n\n[blocked]\nacct-2 = Bob\n"),
              std::string::npos);
    EXPECT_EQ(strays(dir.path(), {"moderation.ini"}), std::vector<std::string>{});

    // Levels are 0 for a player not listed, 1 for ignored and 2 for blocked. A blocked player
    // counts as ignored too, but an ignored one is not blocked.
    EXPECT_EQ(skiff_moderation_level("acct-2"), 2);
    EXPECT_EQ(skiff_moderation_is_ignored("acct-2"), 1) << "blocking includes ignoring";
    EXPECT_EQ(skiff_moderation_is_blocked("acct-1"), 0);
    EXPECT_EQ(skiff_moderation_level(""), 0);
    EXPECT_EQ(skiff_moderation_level(nullptr), 0);

    // Removing the first of three moves the last into its place.
    skiff_moderation_set("acct-1", nullptr, 0);
    ASSERT_EQ(skiff_moderation_count(), 2);
    EXPECT_EQ(entry(0).id, "acct-3");
    EXPECT_EQ(entry(1).id, "acct-2");
    // The order survives the reload because acct-3 is in the ignored section, which the file
    // writes ahead of the blocked one holding acct-2.
    skiff_moderation_load(dir.path().c_str());
    ASSERT_EQ(skiff_moderation_count(), 2);
    EXPECT_EQ(entry(0).label, "Carol");
    EXPECT_EQ(entry(1).level, 2);
    // Valid indexes run from 0 to count - 1, so with two entries both 2 and -1 give 0.
    EXPECT_EQ(skiff_moderation_get(2, nullptr, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(skiff_moderation_get(-1, nullptr, 0, nullptr, 0, nullptr), 0);
    char small[4];
    // Four bytes take three characters and the null, so "acct-3" becomes "acc". A cut id still
    // counts as success, and the label and level may be left out with null.
    ASSERT_EQ(skiff_moderation_get(0, small, sizeof small, nullptr, 0, nullptr), 1);
    EXPECT_STREQ(small, "acc");
}

TEST(Moderation, HandWrittenFilesLoadByTheLineRules)
{
    ScratchDir dir;
    // One character more than an id may have. The loader drops such a line, while setting an
    // over-long id cuts it.
    const std::string long_key(40, 'k');
    // Spaces, tabs and carriage returns around headers, keys and values are trimmed. A key without
    // an equals sign still makes an entry, with an empty label, while lines before the first
    // section or without a key make none.
    write_file(dir / "moderation.ini", "; a comment\n"
                                       "stray = before any section\n"
                                       "  [ignored]  \r\n"
                                       "\tid-a =  Some Name \t\r\n"
                                       "id-b\n"
                                       "=no key\n" +
                                           long_key + " = too long\n" + std::string(39, 'm') +
                                           " = " + std::string(80, 'L') +
                                           "\n"
                                           "[Ignored]\n"
                                           "id-c = under a capitalised header\n"
                                           "[blocked]\n"
                                           "id-d = x = y\n"
                                           "id-a = again\n"
                                           "id e = a key with a space\n"
                                           "id\x01f = a key with a control character\n"
                                           "id-g = a\rb\x7f\tc\n");
    skiff_moderation_load(dir.path().c_str());
    // The six are id-a, id-b, the 39 m's, id-d, the second id-a and id-g. The 40-character key,
    // id-c and the two keys with a space or control character are left out.
    ASSERT_EQ(skiff_moderation_count(), 6);
    EXPECT_EQ(entry(5).label, "abc") << "labels read lose control characters as changed ones do";
    // Entries keep file order across sections, and the repeated id-a takes a place of its own as
    // entry 4.
    const Entry a = entry(0), b = entry(1), m = entry(2), d = entry(3), again = entry(4);
    EXPECT_EQ(a.id, "id-a");
    EXPECT_EQ(a.label, "Some Name");
    EXPECT_EQ(a.level, 1);
    EXPECT_EQ(b.id, "id-b");
    EXPECT_EQ(b.label, "");
    EXPECT_EQ(m.label, std::string(63, 'L'));
    // The line is split at its first equals sign, so later ones belong to the label.
    EXPECT_EQ(d.label, "x = y");
    EXPECT_EQ(d.level, 2);
    EXPECT_EQ(again.level, 2);
    EXPECT_EQ(skiff_moderation_level("id-a"), 1) << "the first of repeated keys wins";
    // Section names are matched with their case. [Ignored] opens no known section, and it also
    // ends the [ignored] one above it, or id-c would have level 1.
    EXPECT_EQ(skiff_moderation_level("id-c"), 0);
}

TEST(Moderation, LimitsAndTheBlockedList)
{
    ScratchDir dir;
    skiff_moderation_load(dir.path().c_str());
    skiff_moderation_set("ab", "one", 2);
    skiff_moderation_set("xy", "ignored only", 1);
    skiff_moderation_set("cd", "two", 2);
    // Filled beforehand so that the empty result further down has to come from the call.
    char buf[16] = "junk";
    // The result is the full length without the null, 5 for "ab;cd", whatever the capacity. Only
    // whole ids are written: four bytes could hold "ab;", but the text stops at "ab". The ignored
    // "xy" is left out.
    EXPECT_EQ(skiff_moderation_blocked_list(buf, 4), 5u);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(skiff_moderation_blocked_list(buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "ab;cd");
    // Two bytes cannot hold "ab" and its null, so the text is empty. With no buffer at all the
    // call still measures, and a caller needs the result plus one byte.
    EXPECT_EQ(skiff_moderation_blocked_list(buf, 2), 5u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(skiff_moderation_blocked_list(nullptr, 0), 5u);

    // 512 entries are kept, the 513th is refused, and so is a level the file has no section for.
    for (int i = skiff_moderation_count(); i < 512; i++)
        skiff_moderation_set(("id" + std::to_string(i)).c_str(), "n", 1 + i % 2);
    // Three entries were there already, so the loop added id3 to id511 with alternating levels,
    // which fills both sections.
    ASSERT_EQ(skiff_moderation_count(), 512);
    skiff_moderation_set("one-more", "n", 1);
    EXPECT_EQ(skiff_moderation_count(), 512);
    EXPECT_EQ(skiff_moderation_level("one-more"), 0);
    // The refused level leaves the stored entry as it was, at 2.
    skiff_moderation_set("ab", "n", 3);
    EXPECT_EQ(skiff_moderation_level("ab"), 2);
    skiff_moderation_load(dir.path().c_str());
    EXPECT_EQ(skiff_moderation_count(), 512);

    // An over-long id is cut to 39 characters.
    skiff_moderation_set("ab", nullptr, 0);
    // "ab" was removed first because a full table would refuse the new id.
    const std::string long_id(50, 'q');
    skiff_moderation_set(long_id.c_str(), "long", 1);
    EXPECT_EQ(skiff_moderation_level(long_id.substr(0, 39).c_str()), 1);
}

TEST(Moderation, NamesThatBreakLinesLeaveEveryLevelAsItWas)
{
    ScratchDir dir;
    skiff_moderation_load(dir.path().c_str());
    // Written raw, this label would start an [ignored] section in the middle of the blocked one,
    // adding acct-x and pulling acct-next down to level 1. Dropping the line breaks keeps it on
    // one line.
    skiff_moderation_set("acct-evil", "Eve\n[ignored]\nacct-x = y\r", 2);
    skiff_moderation_set("acct-next", "Nick", 2);
    // Only the control characters go. The printable rest of the escape sequence, "[31m", stays in
    // the label.
    skiff_moderation_set("acct-tab", "a\tb\x1b[31mc\x7f", 1);
    // Ids the file could not hold as one key are refused.
    for (const char* id : {"a=b", "a b", "a\tb", "a\nb", "#hash", ";semi", "[blocked]", "x\x7f"})
        skiff_moderation_set(id, "n", 1);
    // The eight refused ids would be split at the equals sign, read as a comment or header, or
    // dropped by the loader for a space or control character.
    ASSERT_EQ(skiff_moderation_count(), 3);
    EXPECT_EQ(entry(0).label, "Eve[ignored]acct-x = y");
    EXPECT_EQ(entry(2).label, "ab[31mc");
    skiff_moderation_load(dir.path().c_str());
    ASSERT_EQ(skiff_moderation_count(), 3);
    // Looked up by id, since the reload puts the ignored acct-tab ahead of the two blocked
    // entries.
    EXPECT_EQ(skiff_moderation_level("acct-evil"), 2);
    EXPECT_EQ(skiff_moderation_level("acct-next"), 2);
    EXPECT_EQ(skiff_moderation_level("acct-tab"), 1);
    EXPECT_EQ(skiff_moderation_level("acct-x"), 0);
    const nlohmann::json back = read_back(dir);
    EXPECT_EQ(back["blocked"].size(), 2u);
    EXPECT_EQ(back["ignored"].size(), 1u);
}

TEST(Moderation, SavingBeforeAnyLoadIsRefused)
{
    // Checked in a fresh run of this program, where nothing has been loaded.
    if (plat_env_get("MODERATION_TEST_FRESH")) {
        // Without a load there is no directory to write to. Setting an entry does not supply one,
        // so the second save fails as well.
        EXPECT_EQ(skiff_moderation_save(), -1);
        skiff_moderation_set("acct", "n", 1);
        EXPECT_EQ(skiff_moderation_save(), -1);
        // Ends the child's run here, otherwise it would start another copy of itself.
        return;
    }
    // Linux's link to the running executable, so the child is this same test program wherever it
    // was built.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const ProcessRun r = run_process({"env", "MODERATION_TEST_FRESH=1", self,
                                      "--gtest_filter=Moderation.SavingBeforeAnyLoadIsRefused"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // GoogleTest also exits with 0 when a filter matches nothing, so this line proves that the
    // test really ran in the child.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

TEST(Moderation, AFailedSaveKeepsTheFileAndTheListInMemory)
{
    ScratchDir dir;
    write_file(dir / "moderation.ini", "[ignored]\nkeep = me\n");
    ::chmod(dir.path().c_str(), 0555);
    const int result = in_child(
        [&] {
            // Mode 0555 still lets the directory be read, so the load works, but no file can be
            // created or renamed inside it. The list is changed in the child and stays out of this
            // process.
            skiff_moderation_load(dir.path().c_str());
            skiff_moderation_set("new", "n", 2);
            return skiff_moderation_level("new") == 2 && skiff_moderation_level("keep") == 1 &&
                   skiff_moderation_save() == -1;
        },
        true);
    ::chmod(dir.path().c_str(), 0755);
    // The body's true comes back as 1. The directory's mode is restored before this so that the
    // scratch directory can be cleaned up whatever the result.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_file_text(dir / "moderation.ini"), "[ignored]\nkeep = me\n");
    EXPECT_EQ(strays(dir.path(), {"moderation.ini"}), std::vector<std::string>{});
}
