// Helpers shared by the disc tests: paths of the discs made at build time, scratch
// folders that clean up after themselves, and whole-file reads and writes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace disc_test {

inline std::filesystem::path disc(const std::string& name)
{
    return std::filesystem::path(CORVANE_TEST_DISC_DIR) / name;
}

inline std::vector<uint8_t> read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& p, const void* data, size_t size)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

inline void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& data)
{
    write_file(p, data.data(), data.size());
}

inline void write_text(const std::filesystem::path& p, const std::string& text)
{
    write_file(p, text.data(), text.size());
}

inline std::string hex(const uint8_t* d, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        path_
            = std::filesystem::temp_directory_path() / ("corvane_disc_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace disc_test
