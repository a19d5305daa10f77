// What the launcher model's tests share: a model on the heap (it is large), initialised in a
// scratch working folder so that no remembered-path file of the build tree is read, and the
// fake host's record to start from.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "launcher/core/launcher_model.h"
#include "tests/support/fake_launcher_host.h"
#include "tests/support/files.h"

class LauncherModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        fake_launcher_host_fill(&info_, nullptr, nullptr);
        fake_launcher_host_settings(&settings_);
    }
    void TearDown() override { std::filesystem::current_path(saved_cwd_); }

    LauncherModel& init(const SkiffLauncherCGameInfo* info, const SkiffLauncherCSettings* settings,
                        const char* image = nullptr)
    {
        launcher_model_init(model_.get(), settings, info, image);
        return *model_;
    }
    LauncherModel& init() { return init(&info_, &settings_); }

    std::string file(const std::string& name, size_t size = 16, char fill = 'x')
    {
        const std::filesystem::path p = dir_ / name;
        write_file(p, std::string(size, fill));
        return p.string();
    }

    ScratchDir dir_;
    SkiffLauncherCGameInfo info_{};
    SkiffLauncherCSettings settings_{};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();

private:
    std::filesystem::path saved_cwd_;
};
