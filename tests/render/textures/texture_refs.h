// What the texture-replacement tests share: a random VRAM image written where the Python
// references can read it, and the references' answers (references.py) for a list of requests.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process_run.h"

// 1024 x 512 random words; the file holds them little-endian.
inline std::vector<u16> random_vram(u32 seed)
{
    std::mt19937 rng(seed);
    std::vector<u16> vram(1024 * 512);
    for (u16& w : vram)
        w = u16(rng());
    return vram;
}

inline void write_words(const std::string& path, const std::vector<u16>& words)
{
    std::vector<u8> bytes(words.size() * 2);
    for (size_t i = 0; i < words.size(); i++) {
        bytes[2 * i] = u8(words[i]);
        bytes[2 * i + 1] = u8(words[i] >> 8);
    }
    write_file(path, bytes);
}

// The answers of references.py, one number per request line.
inline std::vector<u64> reference_answers(const ScratchDir& dir, const std::vector<u16>& words,
                                          const std::vector<std::string>& requests)
{
    write_words((dir / "words.bin").string(), words);
    std::string text;
    for (const std::string& r : requests)
        text += r + "\n";
    write_file(dir / "requests.txt", text);
    const ProcessRun run = run_process({CORVANE_IMAGE_PYTHON, TEXTURE_TEST_SCRIPTS "/references.py",
                                        (dir / "words.bin").string(), (dir / "requests.txt").string()},
                                       120000);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<u64> out;
    std::istringstream in(run.out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            out.push_back(std::stoull(line, nullptr, 16));
    EXPECT_EQ(out.size(), requests.size());
    return out;
}
