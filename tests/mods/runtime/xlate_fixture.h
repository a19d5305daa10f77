// What the translation tests share: a project folder with its "translations" folder, the
// module brought back to its start state, the switches read afresh, the fixtures checked by
// Python's tomllib (xlate_toml.py, which also gives the source hashes) and the tables loaded
// with their "[xlate] loaded" line kept.
#pragma once

#include "mods/runtime/text_xlate.h"
#include "mods/runtime/text_xlate_tables.h"
#include "runtime/core/util/psx_switches.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

// The translation folder and the module's state; mixed into the test fixtures below.
class XlateFiles {
public:
    ScratchDir root;
    std::vector<std::string> written;

    static constexpr const char* k_switches[] = {"PSX_LANG", "PSX_XLATE_CAPTURE", "PSX_XLATE_LE",
                                                 "PSX_XLATE_ALLOW_NUL"};

    // The module as at start, every switch unset and read afresh.
    static void reset_module()
    {
        using namespace CorvaneV4::xlate;
        for (const char* v : k_switches)
            unsetenv(v);
        psx_switches_reset_for_tests();
        std::lock_guard<std::mutex> lock(g_mtx);
        g_lang = "en";
        g_dir.clear();
        g_inv.clear();
        g_capture_on = false;
        g_calls = 0;
        g_hits = 0;
        g_scratch_pos = 0;
        for (uint32_t& s : g_scratch_ring)
            s = 0;
        load_tables_locked();
    }

    std::filesystem::path dir() const { return root / "translations"; }

    void write(const std::string& name, const std::string& toml)
    {
        write_file(dir() / name, toml);
        written.push_back((dir() / name).string());
    }

    // tomllib's reading of every file written, with the source hashes of their entries.
    nlohmann::json python_reading() const
    {
        std::vector<std::string> argv = {"/usr/bin/python3", CORVANE_SOURCE_DIR "/tests/mods/runtime/xlate_toml.py"};
        argv.insert(argv.end(), written.begin(), written.end());
        const ProcessRun r = run_process(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
    }

    // Checks that tomllib reads each file as expected (parsed or not), then loads; returns
    // what the load wrote to standard error.
    std::string load(const char* lang, const std::vector<std::string>& unparsable = {})
    {
        const nlohmann::json py = python_reading();
        for (const std::string& f : written) {
            const bool bad = std::find_if(unparsable.begin(), unparsable.end(), [&](const std::string& u) {
                                 return f.size() >= u.size() && f.compare(f.size() - u.size(), u.size(), u) == 0;
                             }) != unparsable.end();
            EXPECT_EQ(py["files"].value(f, !bad), !bad) << f;
        }
        ::testing::internal::CaptureStderr();
        text_xlate_init(root.path().c_str(), lang);
        return ::testing::internal::GetCapturedStderr();
    }

    std::string loaded_line(size_t entries, size_t labels, size_t patches, size_t msgs, size_t files,
                            const char* lang, bool apply) const
    {
        char line[1024];
        std::snprintf(line, sizeof line,
                      "[xlate] loaded %zu entries + %zu glyph-labels + %zu vram-patches + %zu msg-inplace from %zu "
                      "file(s) in %s (lang=%s apply=%s)\n",
                      entries, labels, patches, msgs, files, dir().c_str(), lang, apply ? "on" : "off");
        return line;
    }
};

class XlateTest : public ::testing::Test, public XlateFiles {
protected:
    void SetUp() override { reset_module(); }
    void TearDown() override { reset_module(); }
};
