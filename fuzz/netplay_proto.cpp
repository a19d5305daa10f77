// Fuzz target for the netplay datagram decoder. Each input is decoded as it came and again
// with the tag and trailer made right, so the body rules are reached and not only the hash
// check. An accepted datagram must respect the format's bounds (counts, lengths, terminated
// texts) and decode to the same record twice.
#include "netplay/lib/sknt_proto.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(const uint8_t* data, size_t size)
{
    static SkntMsg a, b;
    if (sknt_proto_decode(data, size, SKNT_PROTO_TAG, &a) != 0)
        return;
    if (size < 14 || size > 65535)
        std::abort();
    const bool known = (a.type >= 1 && a.type <= 14) || (a.type >= 20 && a.type <= 27);
    if (!known || a.input_count > SKNT_PROTO_MAX_INPUTS || a.ack_count > 8
        || a.chunk_length > SKNT_PROTO_MAX_CHUNK || a.seal_count > SKNT_PROTO_MAX_SEAL_ROWS)
        std::abort();
    if (a.type == SKNT_MSG_INPUT && (a.input_count < 1 || (a.ack_count != 0 && a.ack_count < 3)))
        std::abort();
    for (uint32_t i = 0; i < a.input_count; i++)
        if (a.inputs[i].length > SKNT_PROTO_MAX_PAYLOAD)
            std::abort();
    if (a.type == SKNT_MSG_STATE_CHUNK && (a.chunk_length < 1 || size_t(a.chunk_length) + 30 > size))
        std::abort();
    if (a.type == SKNT_MSG_RB_SEAL_ROWS && size != 34 + 9u * a.seal_count && size != 36 + 9u * a.seal_count)
        std::abort();
    if (a.modset[SKNT_PROTO_MAX_MODSET_TEXT] != 0 || a.modset_ack[SKNT_PROTO_MAX_MODSET_ACK_TEXT] != 0)
        std::abort();
    if (sknt_proto_decode(data, size, SKNT_PROTO_TAG, &b) != 0 || std::memcmp(&a, &b, sizeof a) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check(data, size);
    if (size < 10 || size > 4096)
        return 0;
    std::vector<uint8_t> fixed(data, data + size);
    const uint32_t tag = SKNT_PROTO_TAG;
    std::memcpy(fixed.data(), &tag, 4);
    const uint32_t h = sknt_proto_checksum(fixed.data(), size - 4);
    std::memcpy(fixed.data() + size - 4, &h, 4);
    check(fixed.data(), size);
    return 0;
}
