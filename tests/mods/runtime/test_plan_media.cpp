// A plan's verified resources hold the donor media load_mod_media proved, and copies of
// the plan share those bytes rather than copying them.
#include "mods/packages/mod_package_manager.h"

#include "tests/mods/runtime/donor_files.h"

#include <gtest/gtest.h>

namespace {

using namespace CorvaneV4;

TEST(PlanMedia, DonorBytesAreSharedByPlanCopies)
{
    ScratchDir dir;
    ModPackageManager manager(dir.path());
    ModPackage p;
    p.format_version = 10;
    p.id = "donor.mod";
    p.version = "1.0.0";
    p.name = "Donor";
    p.targets.push_back({ "*", "", "" });
    p.features.push_back({ "f", "Feature", "", "", "General", ModChannel::stable, true });
    const auto& refs = donor_refs();
    const struct {
        const char* id;
        const char* image;
        const char* format;
        const char* size;
        const char* sha256;
        const char* bytes;
    } donors[] = {
        { "disc", "donor.bin", "psx-disc", "user_size", "user_sha256", "donor.user" },
        { "bodies", "donor.bin", "psx-mode2", "bodies_size", "bodies_sha256", "donor.bodies" },
        { "rom", "rom.n64", "n64-rom", "rom_size", "rom_sha256", "rom.z64" },
    };
    // Two of the three resources select the same donor.bin and differ only in format, so the two
    // formats must yield different media from one image. The selection is keyed by package id,
    // feature and resource id, which have to match p.id, r.feature and r.id.
    for (const auto& d : donors) {
        ModResource r;
        r.feature = "f";
        r.id = d.id;
        r.label = d.id;
        r.format = d.format;
        r.size = refs[d.size].get<int64_t>();
        r.sha256 = refs[d.sha256].get<std::string>();
        p.resources.push_back(r);
        manager.selections["donor.mod"].features["f"].resources[d.id] = donor_file(d.image).string();
    }
    manager.catalogue["donor.mod"]["1.0.0"] = p;

    const ModResolution plan = manager.resolve("SLUS-00001", "", "", false);
    // The message is evaluated only when the assertion fails, so at(0) is not reached for a good
    // plan.
    ASSERT_TRUE(plan.ok) << plan.errors.at(0);
    ASSERT_EQ(plan.resources.size(), 3u);
    // Copy construction here and assignment below are checked separately, since either could
    // duplicate the bytes.
    const ModResolution copy = plan;
    ModResolution assigned;
    assigned = copy;
    // Comparing addresses is what proves sharing, as a deep copy would pass a comparison of
    // contents. The index also ties each resource to its donors row, so the plan has to keep the
    // package's order.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(donors[i].id);
        ASSERT_NE(plan.resources[i].media, nullptr);
        EXPECT_EQ(copy.resources[i].media.get(), plan.resources[i].media.get());
        EXPECT_EQ(assigned.resources[i].media.get(), plan.resources[i].media.get());
        EXPECT_TRUE(*plan.resources[i].media == read_file_bytes(donor_file(donors[i].bytes)));
    }
}

} // namespace
