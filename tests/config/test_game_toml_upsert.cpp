// The [controller] edit of game.toml: every other line kept byte for byte, the forms of an
// existing assignment it must replace, and the files it must refuse to touch.
#include "runtime/config/user_settings.h"
#include "tests/config/user_config_util.h"

using namespace user_config_test;

namespace {

// One edit of a file and its expected outcome. A null after means the edit must be refused and the
// file left as it was.
struct UpsertRow {
    const char* name;
    const char* before; // nullptr: no file
    const char* after;
};

} // namespace

TEST(GameTomlUpsert, Edits)
{
    // The rows state the whole resulting file, so a change to any other line fails too. The row
    // with a CRLF line expects a plain LF there, and a comment that mentions the key must not be
    // taken for its assignment.
    const std::vector<UpsertRow> rows = {
        { "missing_file", nullptr, "\n[controller]\nmultitap_analog = true\n" },
        { "no_final_newline", "a = 1", "a = 1\n\n[controller]\nmultitap_analog = true\n" },
        { "replaces_indented_with_comment",
            "[game]\nname = \"x\"\r\n[controller]\n# multitap_analog = false\n  multitap_analog=false # old\n"
            "p1_mode = \"analog\"\n\n[video]\nscale = 2\n",
            "[game]\nname = \"x\"\n[controller]\n# multitap_analog = false\nmultitap_analog = true\n"
            "p1_mode = \"analog\"\n\n[video]\nscale = 2\n" },
        { "inserted_after_last_nonblank_line",
            "[controller]\np1_mode = \"analog\"\n# the comment mentions multitap_analog\n\n\n[audio]\nx = 1",
            "[controller]\np1_mode = \"analog\"\n# the comment mentions multitap_analog\nmultitap_analog = true\n\n\n"
            "[audio]\nx = 1" },
        { "subtable_ignored_empty_table_filled", "[controller.extra]\nmultitap_analog = false\n[controller]\n\n",
            "[controller.extra]\nmultitap_analog = false\n[controller]\nmultitap_analog = true\n\n" },
        { "more_blanks_and_quoted_key", "[ controller ]\n\"multitap_analog\"   = false\n",
            "[ controller ]\nmultitap_analog = true\n" },
        { "dotted_key_outside_the_table", "controller.multitap_analog = false\n", nullptr },
        { "inline_table", "controller = { multitap_analog = false }\n", nullptr },
    };
    ScratchDir dir;
    for (const UpsertRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row works in its own folder, so no row can see the file of an earlier one. For the
        // row without a file the folder exists but game.toml does not.
        const std::filesystem::path p = dir.path() / row.name / "game.toml";
        std::filesystem::create_directories(p.parent_path());
        if (row.before)
            write_file(p, row.before);
        const bool ok = CorvaneV4::upsert_game_toml_controller_bool(p, "multitap_analog", true);
        EXPECT_EQ(ok, row.after != nullptr);
        if (row.after) {
            EXPECT_EQ(read_file_text(p), row.after);
            // Reading the result with a separate TOML parser shows that the value landed in the
            // [controller] table and that the file is still valid, which comparing text alone does
            // not prove.
            EXPECT_EQ(tomllib_view(p)["controller"]["multitap_analog"], true);
        } else {
            // A refusal must be complete: returning false after a partial write would fail here.
            EXPECT_EQ(read_file_text(p), row.before ? row.before : "");
        }
    }
}

TEST(GameTomlUpsert, RefusesWhatItCannotReadOrWrite)
{
    ScratchDir dir;
    EXPECT_FALSE(CorvaneV4::upsert_game_toml_controller_bool(dir.path() / "game.toml", "", true));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "game.toml"));

    // A game.toml that cannot be read is not replaced by a three-line file.
    std::filesystem::create_directories(dir.path() / "folder" / "game.toml");
    // The path names a folder, so there is no text to edit. The call must report failure and not
    // put a file in its place.
    EXPECT_FALSE(CorvaneV4::upsert_game_toml_controller_bool(dir.path() / "folder" / "game.toml", "k", true));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder" / "game.toml"));

    const std::filesystem::path ro = dir.path() / "ro";
    // The file has to be written before the permissions change, because the folder takes no new
    // entries afterwards.
    write_file(ro / "game.toml", "[controller]\nk = false\n");
    std::filesystem::permissions(ro, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec
            | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    // The edit runs in a child process that can give up root, since root would ignore the folder's
    // permissions. The expected 0 matches a false result.
    EXPECT_EQ(in_child([&] { return CorvaneV4::upsert_game_toml_controller_bool(ro / "game.toml", "k", true); }, true),
        0);
    // Write permission comes back once the child is done, because an ordinary user cannot delete
    // entries from a folder without it.
    std::filesystem::permissions(ro, std::filesystem::perms::owner_all);
    EXPECT_EQ(read_file_text(ro / "game.toml"), "[controller]\nk = false\n");
}
