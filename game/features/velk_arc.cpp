// Splitting and building ARC containers for the localisation layer: every length is checked
// before it is used, so a damaged or hostile file ends in one of the layout errors and never
// reads outside its bytes.
#include "game/features/velk_arc.h"

#include <cstring>
#include <stdexcept>

namespace {

// Converts between a container's bytes and its member list, with little-endian header words.
// unpack validates the header, then walks the table while a cursor tracks where the next member
// must start, since the table stores sizes but no offsets. pack runs the same layout forwards,
// growing the buffer sector by sector. Both throw on bad input, so a caller gets a complete result
// or none.
uint32_t get_u32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    // Checked here because pack passes offsets computed from the member index.
    if (at + 4 > b.size())
        throw std::runtime_error("ARC write outside buffer");
    for (int k = 0; k < 4; k++)
        b[at + k] = uint8_t(v >> (8 * k));
}

uint64_t round_up_sector(uint64_t n) { return (n + k_velk_arc_sector - 1) / k_velk_arc_sector * k_velk_arc_sector; }

} // namespace

std::vector<VelkLanguage::Member> VelkLanguage::unpack(const std::vector<uint8_t>& file)
{
    const uint64_t length = file.size();
    // The minimum length is tested first, so reading the word at 4 stays inside the file.
    if (length < k_velk_arc_sector || length % k_velk_arc_sector != 0 || get_u32(file, 4) != length)
        throw std::runtime_error("Unexpected Velk ARC layout");
    const uint32_t count = get_u32(file, 0);
    // With 255 members the table ends at 8 + 8 * 255 = 2048, exactly the header sector.
    if (count == 0 || count > k_velk_arc_max_members)
        throw std::runtime_error("Invalid Velk ARC member count");
    std::vector<Member> out;
    out.reserve(count);
    uint64_t cursor = k_velk_arc_sector;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t size = get_u32(file, 12 + 8 * size_t(i));
        // Testing cursor before the subtraction keeps length - cursor from wrapping around.
        if (size == 0 || cursor > length || size > length - cursor)
            throw std::runtime_error("Velk ARC member outside file");
        Member m;
        m.id = get_u32(file, 8 + 8 * size_t(i));
        m.data.assign(file.begin() + cursor, file.begin() + cursor + size);
        out.push_back(std::move(m));
        // A first member of 3000 bytes ends at 5048, so the next starts at 6144.
        cursor = round_up_sector(cursor + size);
    }
    // Sectors left after the last member are refused.
    if (cursor != length)
        throw std::runtime_error("Velk ARC has unclaimed data");
    return out;
}

std::vector<uint8_t> VelkLanguage::pack(const std::vector<Member>& members, const std::vector<uint8_t>& header)
{
    if (members.empty() || members.size() > k_velk_arc_max_members)
        throw std::runtime_error("Invalid derived ARC");
    if (!header.empty() && header.size() != k_velk_arc_sector)
        throw std::runtime_error("Invalid original ARC header");
    std::vector<uint8_t> out = header.empty() ? std::vector<uint8_t>(k_velk_arc_sector, 0) : header;
    put_u32(out, 0, uint32_t(members.size()));
    for (size_t j = 0; j < members.size(); j++) {
        const Member& m = members[j];
        if (m.data.empty() || m.data.size() > k_velk_arc_max_member_bytes || out.size() > k_velk_arc_max_file_bytes)
            throw std::runtime_error("Derived Velk ARC exceeds bounds");
        put_u32(out, 8 + 8 * j, m.id);
        put_u32(out, 12 + 8 * j, uint32_t(m.data.size()));
        out.insert(out.end(), m.data.begin(), m.data.end());
        out.resize(size_t(round_up_sector(out.size())), 0);
    }
    // Written last because the total is known only once the members are padded.
    put_u32(out, 4, uint32_t(out.size()));
    return out;
}
