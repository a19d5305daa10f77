// What the binding files write of outside texts: control characters and bytes that are not
// well-formed UTF-8 dropped, a character never cut by the length limit; what their reader
// opens: a FIFO or a link at config.ini's name is refused, not waited on or followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "launcher/core/launcher_bind_files.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

// The limit counts bytes of output. With 4, "ab" and a three-byte character would need 5, so the
// text ends at "ab"; the "c" behind it is not taken either, though it would fit.
TEST(BindFilesClean, KeepsWellFormedUtf8Only)
{
    // Some literals are split in two because a hex escape swallows any hex digits that follow it:
    // "\x7F" "d" keeps the d apart.
    const struct {
        const char* name;
        std::string in;
        size_t max;
        std::string out;
    } cases[] = {
        {"controls", "a\r\nb\tc\x7F" "d\x01", 99, "abcd"},
        {"two bytes", "\xC3\xA9t\xC3\xA9", 99, "\xC3\xA9t\xC3\xA9"},
        {"three and four bytes", "\xE2\x80\xA6\xF0\x9F\x8E\xAE", 99, "\xE2\x80\xA6\xF0\x9F\x8E\xAE"},
        {"overlong two", "a\xC0\xAF" "b\xC1\xBF", 99, "ab"},
        {"overlong three", "a\xE0\x80\xAF", 99, "a"},
        {"surrogate", "a\xED\xA0\x80" "b", 99, "ab"},
        {"highest three-byte kept", "\xEF\xBF\xBD", 99, "\xEF\xBF\xBD"},
        {"overlong four", "\xF0\x8F\xBF\xBF" "c", 99, "c"},
        {"past U+10FFFF", "\xF4\x90\x80\x80\xF5\x80\x80\x80" "d", 99, "d"},
        {"U+10FFFF kept", "\xF4\x8F\xBF\xBF", 99, "\xF4\x8F\xBF\xBF"},
        {"lone continuation and cut sequence", "\x80x\xE2\x80", 99, "x"},
        {"a character is not cut", "ab\xE2\x80\xA6" "c", 4, "ab"},
        {"exact fit", "ab\xE2\x80\xA6" "c", 5, "ab\xE2\x80\xA6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lb_clean_text(c.in.c_str(), c.max), c.out) << c.name;
    EXPECT_EQ(lb_clean_text(nullptr), "");
}

// Carriage returns are dropped at a line's end, however many, but kept inside it, as in "b\rc".
TEST(BindFilesLines, SplitAndReaderLines)
{
    EXPECT_EQ(lb_split_lines("a\r\n\nb\rc\r\r\nd\r", false), (std::vector<std::string>{"a", "", "b\rc", "d"}));
    // A last piece holding nothing but carriage returns makes no line.
    EXPECT_EQ(lb_split_lines("a\n\r\r", false), (std::vector<std::string>{"a"}));
    // With true, the empty line is left out; the first check, with false, keeps one.
    EXPECT_EQ(lb_split_lines("a\r\n\n", true), (std::vector<std::string>{"a"}));
    // Lines are trimmed, comments opened by # or ; and blank lines are skipped, and the line of
    // 256 characters is dropped whole for passing the limit of 255.
    EXPECT_EQ(lb_content_lines(" x = 1 \n# c\n;d\n\n" + std::string(256, 'y') + "\n  [s]\n", 255),
              (std::vector<std::string>{"x = 1", "[s]"}));
    EXPECT_EQ(lb_header_text("[name] x"), "name");
    EXPECT_EQ(lb_header_text("[open"), "open");
}

TEST(BindFilesRead, AFifoOrLinkIsUnreadableAndNeverWrittenOver)
{
    ScratchDir dir;
    const std::filesystem::path fifo = dir / "config.ini", link = dir / "input.ini", real = dir / "elsewhere.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    write_file(real, std::string("[Pad1]\nup = w\n"));
    std::filesystem::create_symlink(real, link);
    // Runs in a child so that the alarm ends that process and not the test program; the result is
    // then not 1.
    const int result = in_child(
        [&] {
            alarm(5); // a reader blocked on the FIFO ends the child here
            // Filled beforehand, so the empty text after the call shows that a refused read clears
            // it.
            std::string text = "x";
            return lb_read_file(fifo.c_str(), text) == LB_FILE_UNREADABLE && text.empty() &&
                   lb_read_file(link.c_str(), text) == LB_FILE_UNREADABLE && !lb_publish(fifo.c_str(), "a") &&
                   !lb_publish(link.c_str(), "b");
        },
        false);
    EXPECT_EQ(result, 1);
    // The link's target is unchanged, so the refused publish did not write through the link.
    EXPECT_EQ(read_file_text(real), "[Pad1]\nup = w\n");
    std::string text;
    // The same file reads under its own name, so it was the link that was refused and not the
    // content.
    EXPECT_EQ(lb_read_file(real.c_str(), text), LB_FILE_READ);
    EXPECT_EQ(lb_read_file((dir / "none.ini").c_str(), text), LB_FILE_MISSING);
}

} // namespace
