// The fixture of the native-execution tests: one overlay image compiled by gcc for the guest
// (three functions at 0x80100000: a loop at the base, one that reads a device register and
// one that stores where it is told) made into a module by the overlay module maker once per
// test program, a cache tree holding it, and a loader session over a tree on the dispatcher
// test machine. The image is in RAM before every test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/overlay/overlay_cache.h"
#include "tests/support/files.h"
#include "tests/support/guest_runner.h"

class OverlayRunTest : public DispatchTest {
protected:
    static constexpr u32 BASE = 0x80100000u;
    static constexpr u32 STOP = 0x80180000u; // the return address the tests give

    struct Image {
        std::vector<u8> bytes;
        u32 sum, dev, store; // guest addresses of the three functions
        u32 sum_return;      // the jr ra of the base function
        u32 crc;
    };
    static inline ScratchDir* s_dir;
    static inline Image s_image{};
    static inline std::string s_module; // the made module (its .ranges beside it)

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The version folder of a tier ("gcc" or "tcc") under root, made.
    static std::filesystem::path version_dir(const std::filesystem::path& root, const char* tier);
    // Copies the module into folder as name (its manifest too); returns the module's path.
    static std::string place_module(const std::filesystem::path& folder, const std::string& name);
    // A new loader session over root (every loader, candidate and run state from scratch).
    void start_loader(const std::filesystem::path& root);
    // The image back into RAM.
    void load_image();
    // Calls the guest function at addr with a0, a1 through the dispatcher's overlay offer:
    // the offer's result; v0 holds the function's.
    int offer(u32 addr, u32 a0, u32 a1 = 0);
    // The same function interpreted; its v0.
    u32 interpret(u32 addr, u32 a0, u32 a1 = 0);
    // The candidate index at a guest entry (-1: none).
    static int cand_at(u32 addr);
};
