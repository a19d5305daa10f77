// libnice's table: a library that cannot be opened or lacks a function is refused with its
// reason and the table left as it was (no half-filled table to call through); the real one
// fills every entry with the working function.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/plat_nice.h"

namespace {

constexpr size_t k_entries = sizeof(PlatNice) / sizeof(void*);

// How many of the table's entries are set.
size_t set_entries(const PlatNice& table)
{
    size_t set = 0;
    for (size_t i = 0; i < k_entries; i++) {
        void* entry;
        std::memcpy(&entry, reinterpret_cast<const char*>(&table) + i * sizeof(void*), sizeof entry);
        set += entry != nullptr;
    }
    return set;
}

TEST(PlatNice, RefusesALibraryItCannotUseWithTheReason)
{
    struct Case {
        const char* library;
        const char* reason; // a part of the error text
    };
    const Case cases[] = {
        {"libnice-absent.so.10", "libnice-absent.so.10"},               // not installed
        {"libc.so.6", "libc.so.6: no nice_address_set_from_string"},  // none of the functions
        {"libgio-2.0.so.0", "no nice_address_set_from_string"},        // GLib, not libnice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        PlatNice table;
        std::memset(&table, 0x5A, sizeof table);
        const PlatNice before = table;
        std::string error;
        EXPECT_FALSE(plat_nice_load(c.library, &table, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(std::memcmp(&table, &before, sizeof table), 0) << "a refused load changed the table";
        EXPECT_FALSE(plat_nice_load(c.library, &table, nullptr)); // no error text wanted
    }
}

TEST(PlatNice, FillsEveryEntryWithTheWorkingFunction)
{
    PlatNice table{};
    std::string error;
    ASSERT_TRUE(plat_nice_load(k_plat_nice_library, &table, &error)) << error;
    EXPECT_EQ(set_entries(table), k_entries);

    // The address functions round-trip a text, so they are libnice's own, not neighbours'.
    NiceAddress addr;
    ASSERT_TRUE(table.address_set_from_string(&addr, "192.0.2.7"));
    EXPECT_EQ(table.address_ip_version(&addr), 4);
    char text[NICE_ADDRESS_STRING_LEN];
    table.address_to_string(&addr, text);
    EXPECT_STREQ(text, "192.0.2.7");
    EXPECT_EQ(table.address_get_port(&addr), 0u);

    // The process's table is the same library's, and the same on every call; a load that
    // succeeds leaves the error text alone.
    error = "untouched";
    const PlatNice* shared = plat_nice(&error);
    ASSERT_NE(shared, nullptr) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(plat_nice(nullptr), shared);
    EXPECT_EQ(std::memcmp(shared, &table, sizeof table), 0);
}

} // namespace
