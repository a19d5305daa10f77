// game.toml fixture rows (see game_config_rows.h): writing the fixtures, the tomllib check,
// the assembled instruction words and the load of each row.
#include "tests/config/game_config_rows.h"

#include "tests/config/config_test_util.h"
#include "tests/support/files.h"
#include "tests/support/gnu_as.h"
#include "tests/support/process_run.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>

namespace config_rows {

const char* const k_no_file = "<no file>";
const char* const k_folder = "<a folder>";

namespace {

    const char* const k_game = "[game]\nname = \"Test\"\nexe = \"missing.exe\"\nload_address = \"0x80010000\"\n"
                               "text_size = \"0x1000\"\n";
    const char* const k_recompiler = "[recompiler]\nseeds = \"seeds.txt\"\n";

    std::string fixture_text(const Row& r)
    {
        if (r.body.rfind("# raw", 0) == 0)
            return r.body;
        const bool own_game
            = r.body.find("[game]") != std::string::npos || r.body.find("[program]") != std::string::npos;
        const bool own_recompiler = r.body.find("[recompiler]") != std::string::npos;
        return r.body + "\n" + (own_game ? "" : k_game) + (own_recompiler ? "" : k_recompiler);
    }

    // One instruction mark's word: the line assembled, with " / sa=N" after it putting N
    // in the shift field (words the assembler will not write, such as SLT with a shift).
    struct Mark {
        std::string line;
        uint32_t shift = 0;
    };

    Mark parse_mark(const std::string& text)
    {
        const size_t at = text.find(" / sa=");
        if (at == std::string::npos)
            return { text, 0 };
        return { text.substr(0, at), uint32_t(std::stoul(text.substr(at + 6), nullptr, 0)) };
    }

    // Every mark assembled so far, so record checks can name the same words.
    std::map<std::string, uint32_t>& s_words()
    {
        static std::map<std::string, uint32_t> words;
        return words;
    }

    // Every "@{...}" of the texts, assembled in one run of the assembler.
    std::map<std::string, uint32_t> assemble_marks(const std::vector<std::string>& texts)
    {
        std::map<std::string, uint32_t> words;
        for (const std::string& t : texts)
            for (size_t at = t.find("@{"); at != std::string::npos; at = t.find("@{", at + 2)) {
                const size_t end = t.find('}', at);
                if (end == std::string::npos) {
                    ADD_FAILURE() << "unclosed instruction mark in: " << t;
                    break;
                }
                words.emplace(t.substr(at + 2, end - at - 2), 0);
            }
        if (words.empty())
            return words;
        std::vector<std::string> lines;
        for (const auto& w : words)
            lines.push_back(parse_mark(w.first).line);
        const std::vector<uint32_t> assembled = gnu_as_words(lines);
        if (assembled.size() != lines.size())
            return {};
        size_t i = 0;
        for (auto& w : words) {
            w.second = assembled[i++] | (parse_mark(w.first).shift & 31) << 6;
            s_words()[w.first] = w.second;
        }
        return words;
    }

    std::string with_words(std::string text, const std::map<std::string, uint32_t>& words)
    {
        for (const auto& [line, word] : words)
            text = config_test::replace_all(text, "@{" + line + "}", fmt::format("0x{:08X}", word));
        return text;
    }

} // namespace

Row ok(const char* name, std::string body, std::function<void(const CorvaneV4::GameConfig&)> check)
{
    return { name, std::move(body), Expect::Ok, "", std::move(check) };
}
Row fails(const char* name, std::string body, std::string message)
{
    return { name, std::move(body), Expect::Exact, std::move(message), {} };
}
Row lib_error(const char* name, std::string body, std::string fragment)
{
    return { name, std::move(body), Expect::Fragment, std::move(fragment), {} };
}

std::string int_array(int count)
{
    std::string s = "[";
    for (int i = 0; i < count; ++i)
        s += (i ? ", " : "") + std::to_string(i);
    return s + "]";
}

uint32_t word(const std::string& mark)
{
    auto it = s_words().find(mark);
    if (it != s_words().end())
        return it->second;
    const std::map<std::string, uint32_t> one = assemble_marks({ "@{" + mark + "}" });
    return one.empty() ? 0 : one.begin()->second;
}

void write_fixtures(const std::vector<Row>& rows, const std::filesystem::path& dir)
{
    std::vector<std::string> texts;
    for (const Row& r : rows)
        texts.push_back(fixture_text(r));
    const std::map<std::string, uint32_t> words = assemble_marks(texts);
    std::set<std::string> names;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        ASSERT_TRUE(names.insert(r.name).second) << "two rows named " << r.name;
        write_file(dir / r.name / "CMakeLists.txt", "");
        const std::filesystem::path path = dir / r.name / "game.toml";
        if (r.body == k_folder)
            std::filesystem::create_directories(path);
        else if (r.body != k_no_file)
            write_file(path, with_words(texts[i], words));
    }
}

std::set<std::string> refused_by_tomllib(const std::filesystem::path& dir)
{
    const ProcessRun r
        = run_process({ "python3", CORVANE_SOURCE_DIR "/tests/config/fixture_toml_check.py", dir.string() });
    EXPECT_EQ(r.status, 0) << "tomllib check did not run: " << r.err;
    std::set<std::string> refused;
    std::istringstream lines(r.out);
    for (std::string name; std::getline(lines, name);) {
        while (!name.empty() && name.back() == '\r')
            name.pop_back();
        refused.insert(name);
    }
    return refused;
}

void run_rows(const std::vector<Row>& rows, const std::set<std::string>& refused)
{
    ScratchDir scratch;
    write_fixtures(rows, scratch.path());
    ASSERT_EQ(refused_by_tomllib(scratch.path()), refused);

    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::filesystem::path path = scratch.path() / r.name / "game.toml";
        const std::string expected = config_test::replace_all(
            config_test::replace_all(r.text, "{path}", path.string()), "{root}", (scratch.path() / r.name).string());
        try {
            CorvaneV4::GameConfig cfg = CorvaneV4::load_game_config(path);
            if (r.kind != Expect::Ok) {
                ADD_FAILURE() << "loaded, expected: " << expected;
                continue;
            }
            EXPECT_EQ(cfg.config_path, path);
            EXPECT_EQ(cfg.project_root, scratch.path() / r.name);
            r.check(cfg);
        } catch (const std::exception& e) {
            const std::string what = e.what();
            switch (r.kind) {
            case Expect::Ok:
                ADD_FAILURE() << "threw: " << what;
                break;
            case Expect::Exact:
                EXPECT_EQ(what, expected);
                break;
            case Expect::Prefix:
                EXPECT_EQ(what.substr(0, expected.size()), expected) << what;
                break;
            case Expect::Fragment:
                EXPECT_NE(what.find(expected), std::string::npos) << what;
                break;
            }
        }
    }
}

} // namespace config_rows
