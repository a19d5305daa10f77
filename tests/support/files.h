// Files and folders for tests and benchmarks: a scratch folder per object, whole-file reads
// and writes, and a file published into the process's scratch folder in one step. Every test
// folder and the benchmarks that make files use these (tests/support, linked into each).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/cpu/cpu_state.h"

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. It sits outside the process's own scratch folder (mode 0700), so a child that
// gives up root can still reach it and meet only the permissions a test sets.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The whole file; empty when it cannot be read.
std::vector<u8> read_file_bytes(const std::filesystem::path& p);
std::string read_file_text(const std::filesystem::path& p);

// Writes the whole file, making its folder first.
void write_file(const std::filesystem::path& p, const void* data, size_t size);
void write_file(const std::filesystem::path& p, const std::vector<u8>& bytes);
void write_file(const std::filesystem::path& p, const std::string& text);

// Writes name in the process's scratch folder (GoogleTest's TempDir()) and returns its path.
// Tests run in parallel processes, so the bytes go to a private name first and are renamed
// into place: a reader never sees a partial file.
std::string write_test_file(const std::string& name, const std::vector<u8>& bytes);
std::string write_test_file(const std::string& name, const std::string& text);
