// Files and folders for tests and benchmarks (see files.h).
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

// Provides scratch folders, whole-file reads and writes, and files published by rename. A
// ScratchDir owns one randomly named folder from construction to destruction. The vector and
// string forms of write_file both end in the pointer-and-size form, which replaces the old
// contents. write_test_file goes another way: it fills a private temporary name and renames that
// over the final one.
ScratchDir::ScratchDir()
{
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path()
        / ("corvane_scratch_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir()
{
    // The error_code form reports a failed removal here instead of throwing out of a destructor,
    // which would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<u8> read_file_bytes(const std::filesystem::path& p)
{
    // A stream that did not open reads as ended at once, so a missing file gives the same empty
    // result as an empty one.
    std::ifstream in(p, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string read_file_text(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& p, const void* data, size_t size)
{
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

void write_file(const std::filesystem::path& p, const std::vector<u8>& bytes)
{
    write_file(p, bytes.data(), bytes.size());
}

void write_file(const std::filesystem::path& p, const std::string& text) { write_file(p, text.data(), text.size()); }

std::string write_test_file(const std::string& name, const std::vector<u8>& bytes)
{
    const std::string path = ::testing::TempDir() + name;
    // The temporary name sits in the target's own folder, so the rename stays within one file
    // system.
    const std::string tmp = path + "." + std::to_string(std::random_device {}()) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        // data() of an empty vector may be null; opening the file has already made it empty.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        EXPECT_EQ(std::rename(tmp.c_str(), path.c_str()), 0);
    }
    return path;
}

std::string write_test_file(const std::string& name, const std::string& text)
{
    return write_test_file(name, std::vector<u8>(text.begin(), text.end()));
}
