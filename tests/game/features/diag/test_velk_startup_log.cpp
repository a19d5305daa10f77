// The start-up log in child programs of ours (child/startup_log_child.cpp) with standard error
// on a pipe, closed and on /dev/null: the log holds exactly what they wrote to standard error
// (a line, 1 MB in one write, a grandchild's line), the console copy arrives intact, the
// location file names the newest log, and an unusable folder leaves the program running.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

namespace fs = std::filesystem;
const std::string k_dir = std::string(CORVANE_SOURCE_DIR) + "/tests/game/features/diag";

// Must match what the child writes, byte for byte. The letters follow a fixed step, 'a', 'h', 'o'
// and so on, so lost or reordered bytes show up, and the only newline of the large block is its
// last byte.
std::string expected_writes() {
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + (i * 7) % 26);
    big.back() = '\n';
    return "child line\n" + big + "grandchild line\n";
}

// With the error code a missing folder gives an empty list instead of an exception. The order of
// the entries is unspecified, so callers must not rely on it.
std::vector<fs::path> logs_in(const fs::path& base) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(base / "saves" / "diagnostics", ec)) out.push_back(e.path());
    return out;
}

// run_process already gives the child a pipe for standard error. The other set-ups need the Python
// launcher in front, which prepares standard error and then starts the same command.
ProcessRun run_child(const std::string& how, const fs::path& base) {
    std::vector<std::string> argv = {STARTUP_LOG_CHILD, "run", base.string()};
    if (how != "pipe") argv.insert(argv.begin(), {"python3", k_dir + "/startup_launch.py", how});
    return run_process(argv);
}

TEST(VelkStartupLog, LogHoldsExactlyWhatStandardErrorGot) {
    const std::string writes = expected_writes();
    for (const char* how : {"pipe", "closed", "null"}) {
        SCOPED_TRACE(how);
        ScratchDir dir;
        const ProcessRun run = run_child(how, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<fs::path> logs = logs_in(dir.path());
        ASSERT_EQ(logs.size(), 1u) << "a second begin makes no second file";
        const std::string log = logs[0].string();
        EXPECT_EQ(run.out, "began=1 again=1 path=" + log + "\nran on\n");
        EXPECT_TRUE(std::regex_match(logs[0].filename().string(), std::regex("startup-[0-9]{16}-[0-9]+\\.log")));
        // Only the owner may read and write the log; the mask leaves the permission bits alone for
        // the comparison.
        EXPECT_EQ(fs::status(logs[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        const std::string text = read_file_text(logs[0]);
        const size_t eol = text.find('\n');
        ASSERT_NE(eol, std::string::npos);
        // The log path is put into a pattern, so its special characters are escaped first.
        // Otherwise the dot in ".log", for one, would match any character.
        EXPECT_TRUE(std::regex_match(text.substr(0, eol),
                                     std::regex("velk\\.startup: log=" + std::regex_replace(log, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                                                " pid=[0-9]+ execution=[0-9a-f]{64} coop=velk-coop-delay-v3:[0-9a-f]{40}")))
            << text.substr(0, eol);
        // Compared inside EXPECT_TRUE so that a mismatch prints the size and not a megabyte of
        // text.
        EXPECT_TRUE(text.substr(eol + 1) == writes) << "log of " << text.size() << " bytes";
        if (std::string(how) == "pipe") {
            // The console copy includes the log's header line, so it is compared with the whole
            // text and not just with the child's writes.
            EXPECT_TRUE(run.err == text) << "console copy of " << run.err.size() << " bytes";
        }
        EXPECT_EQ(read_file_text(dir / "startup-log-location.txt"), log + "\n");
    }
}

// A process that ends by a crash signal or at once, while its console takes no more output,
// still leaves every byte it wrote in the log: what the pipe held is drained at the end.
TEST(VelkStartupLog, AnAbruptEndKeepsWhatThePipeHeld) {
    // 100000 bytes are more than a Linux pipe holds by default (65536), so part of the text must
    // be drained while the child still writes and the rest after it has ended.
    std::string text(100000, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('A' + (i * 11) % 26);
    for (const char* how : {"abort", "exit_now"}) {
        SCOPED_TRACE(how);
        ScratchDir dir;
        const ProcessRun run =
            run_process({"python3", k_dir + "/startup_launch.py", "stalled", STARTUP_LOG_CHILD, "end", how, dir.path().string()});
        ASSERT_EQ(run.status, 0) << run.err.substr(0, 200);
        // Python reports death by a signal as the negative signal number, so -6 is SIGABRT. The
        // status checked above is the launcher's own.
        EXPECT_EQ(run.out, std::string(how) == "abort" ? "status=-6\n" : "status=0\n");
        const std::vector<fs::path> logs = logs_in(dir.path());
        ASSERT_EQ(logs.size(), 1u);
        const std::string log = read_file_text(logs[0]);
        const size_t eol = log.find('\n');
        ASSERT_NE(eol, std::string::npos);
        EXPECT_TRUE(log.substr(eol + 1) == text) << "log of " << log.size() - eol - 1 << " bytes after its header";
    }
}

TEST(VelkStartupLog, LocationNamesTheNewestRun) {
    ScratchDir dir;
    ASSERT_EQ(run_child("pipe", dir.path()).status, 0);
    // Listed before the second run, so that the new log can later be told from the old one by
    // elimination.
    const std::vector<fs::path> first = logs_in(dir.path());
    ASSERT_EQ(run_child("closed", dir.path()).status, 0);
    std::vector<fs::path> both = logs_in(dir.path());
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(both.size(), 2u);
    const fs::path newest = both[0] == first[0] ? both[1] : both[0];
    EXPECT_EQ(read_file_text(dir / "startup-log-location.txt"), newest.string() + "\n");
}

// Each start keeps the newest ten logs, its own included; other files stay.
TEST(VelkStartupLog, OldLogsArePruned) {
    ScratchDir dir;
    const fs::path diag = dir / "saves" / "diagnostics";
    // Twelve old logs, 1000 to 1011, and the run's own make thirteen. Keeping ten removes 1000,
    // 1001 and 1002.
    for (int i = 0; i < 12; i++) write_file(diag / ("startup-" + std::to_string(1000 + i) + "-7.log"), std::string("old"));
    write_file(diag / "startup-notes.txt", std::string("keep"));
    // It has the prefix and the suffix of a log but no number between them, so pruning must pass
    // it over.
    write_file(diag / "startup-x-1.log", std::string("not a log name"));
    ASSERT_EQ(run_child("pipe", dir.path()).status, 0);
    std::vector<std::string> names;
    for (const fs::path& p : logs_in(dir.path())) names.push_back(p.filename().string());
    // Sorting puts the nine old logs first, then the new one, then the two other files, as digits
    // sort before letters.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 12u) << "ten logs and the two other files";
    EXPECT_EQ(names[0], "startup-1003-7.log") << "the three oldest are gone";
    EXPECT_EQ(names[8], "startup-1011-7.log");
    EXPECT_TRUE(std::regex_match(names[9], std::regex("startup-[0-9]{16}-[0-9]+\\.log"))) << names[9];
    EXPECT_EQ(names[10], "startup-notes.txt");
    EXPECT_EQ(names[11], "startup-x-1.log");
}

TEST(VelkStartupLog, UnusableFolderRunsOnWithTheUnavailableLine) {
    ScratchDir dir;
    write_file(dir / "file", std::string("x"));
    const fs::path base = dir / "file" / "base"; // under a regular file: no folder can be made
    for (const char* how : {"pipe", "null"}) {
        SCOPED_TRACE(how);
        const ProcessRun run = run_child(how, base);
        ASSERT_EQ(run.status, 0);
        // Both attempts fail and the path stays empty, but the child still goes on to its last
        // line.
        EXPECT_EQ(run.out, "began=0 again=0 path=\nran on\n");
        if (std::string(how) == "pipe") {
            EXPECT_TRUE(run.err.rfind("velk.startup: logging unavailable: Not a directory\n", 0) == 0) << run.err.substr(0, 200);
            // The line appears twice because each of the two attempts reports its failure; the
            // child's own output follows directly on the console.
            EXPECT_NE(run.err.find("velk.startup: logging unavailable: Not a directory\nvelk.startup: logging unavailable: Not a directory\nchild line\n"), std::string::npos);
        }
    }
    EXPECT_FALSE(fs::exists(dir / "file" / "base"));
}

} // namespace
