// ARC containers against the Python reference (velk_arc.py): its unpack cases (sizes,
// alignment, counts, every layout error) give the same members or the same message here,
// packing gives its bytes, and an unchanged list repacked over its header is the file again.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "tests/game/features/velk_fixture.h"

namespace {

std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t n)
{
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out)
        b = uint8_t(rng());
    return out;
}

std::string unpack_error(const std::vector<uint8_t>& file)
{
    try {
        VelkLanguage::unpack(file);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

std::string pack_error(const std::vector<VelkLanguage::Member>& members, const std::vector<uint8_t>& header = {})
{
    try {
        VelkLanguage::pack(members, header);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(VelkArc, UnpackGivesThePythonReferencesMembersOrError)
{
    const ScratchDir dir;
    const ProcessRun run = run_process({"python3", velk_arc_py(), "cases", dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json cases = nlohmann::json::parse(read_file_text(dir / "cases.json"));
    ASSERT_GE(cases.size(), 13u);
    for (const nlohmann::json& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::vector<uint8_t> file = read_file_bytes(c["file"].get<std::string>());
        if (c.contains("error")) {
            EXPECT_EQ(unpack_error(file), c["error"].get<std::string>());
            continue;
        }
        const std::vector<VelkLanguage::Member> got = VelkLanguage::unpack(file);
        ASSERT_EQ(got.size(), c["members"].size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].id, c["members"][i]["id"].get<uint32_t>());
            EXPECT_EQ(got[i].data.size(), c["members"][i]["size"].get<size_t>());
            EXPECT_EQ(sha256_hex(got[i].data), c["members"][i]["sha256"].get<std::string>());
        }
        // Repacked over its own header sector, the file comes back byte for byte.
        EXPECT_EQ(VelkLanguage::pack(got, std::vector<uint8_t>(file.begin(), file.begin() + 2048)), file);
    }
}

TEST(VelkArc, PackMatchesThePythonPackerWithAndWithoutAHeader)
{
    const ScratchDir dir;
    std::mt19937 rng(116);
    const std::vector<VelkLanguage::Member> members = {
        {0x15, random_bytes(rng, 100)}, {0x10001, random_bytes(rng, 2048)}, {7, random_bytes(rng, 1)}};
    const std::vector<uint8_t> bare = VelkLanguage::pack(members, {});
    EXPECT_EQ(bare.size(), 8192u);
    EXPECT_EQ(bare, python_pack(dir, members, {}));
    for (size_t k = 8 + 8 * members.size(); k < 2048; k++)
        ASSERT_EQ(bare[k], 0) << "header byte " << k;

    // A header whose bytes past the table are not zero keeps them; its stale count and
    // table are overwritten.
    std::vector<uint8_t> header = random_bytes(rng, 2048);
    const std::vector<uint8_t> over = VelkLanguage::pack(members, header);
    EXPECT_EQ(over, python_pack(dir, members, header));
    EXPECT_TRUE(std::equal(header.begin() + 32, header.end(), over.begin() + 32));
    EXPECT_EQ(VelkLanguage::unpack(over).size(), 3u);
}

TEST(VelkArc, PackBoundsAndTheirMessages)
{
    const std::vector<uint8_t> one(1, 0xAB);
    std::vector<VelkLanguage::Member> many(255, VelkLanguage::Member{1, one});
    EXPECT_EQ(VelkLanguage::pack(many, {}).size(), 2048u * 256);
    many.push_back({2, one});
    EXPECT_EQ(pack_error(many), "Invalid derived ARC");
    EXPECT_EQ(pack_error({}), "Invalid derived ARC");
    EXPECT_EQ(pack_error({{1, one}}, std::vector<uint8_t>(2047)), "Invalid original ARC header");
    EXPECT_EQ(pack_error({{1, {}}}), "Derived Velk ARC exceeds bounds");

    const std::vector<uint8_t> mib(1u << 20, 0x11);
    EXPECT_EQ(VelkLanguage::pack({{1, mib}}, {}).size(), 2048u + (1u << 20));
    std::vector<uint8_t> over = mib;
    over.push_back(0);
    EXPECT_EQ(pack_error({{1, over}}), "Derived Velk ARC exceeds bounds");

    // Four members of 1 MiB reach 4 MiB + 2048; a fifth finds the output over 4 MiB first.
    std::vector<VelkLanguage::Member> big(4, VelkLanguage::Member{1, mib});
    EXPECT_EQ(VelkLanguage::pack(big, {}).size(), 2048u + (4u << 20));
    big.push_back({2, one});
    EXPECT_EQ(pack_error(big), "Derived Velk ARC exceeds bounds");
    // An output of exactly 4 MiB is not above it: a fifth member is still taken.
    std::vector<VelkLanguage::Member> exact(3, VelkLanguage::Member{1, mib});
    exact.push_back({3, std::vector<uint8_t>((1u << 20) - 2048, 0x22)});
    exact.push_back({2, one});
    EXPECT_EQ(VelkLanguage::pack(exact, {}).size(), (4u << 20) + 2048u);

    const ScratchDir dir;
    std::string py;
    python_pack(dir, big, {}, &py);
    EXPECT_EQ(py, "Derived Velk ARC exceeds bounds") << "the reference agrees";
}
