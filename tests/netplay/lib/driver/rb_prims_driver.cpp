// Writes one random operation stream of the rollback primitives (tests/netplay/lib/rb_streams.h)
// to standard output, for the ring's run under valgrind and for looking at a stream by hand:
//   rb_prims_driver window|history|contract|rollback|ring SEED BASE OPS [DEPTH]
// Exit 0, or 1 when the stream broke an expectation (its reason on stderr), 2 on bad arguments.
#include "tests/netplay/lib/rb_streams.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    const char* kind = argv[1];
    const uint64_t seed = std::strtoull(argv[2], nullptr, 0);
    const uint32_t base = uint32_t(std::strtoul(argv[3], nullptr, 0));
    const int ops = std::atoi(argv[4]);
    bool ok;
    if (!std::strcmp(kind, "window"))
        ok = rb_stream_window(stdout, seed, base, ops);
    else if (!std::strcmp(kind, "history"))
        ok = rb_stream_history(stdout, seed, base, ops);
    else if (!std::strcmp(kind, "contract"))
        ok = rb_stream_contract(stdout, seed, ops);
    else if (!std::strcmp(kind, "rollback"))
        ok = rb_stream_rollback(stdout, seed, base, ops);
    else if (!std::strcmp(kind, "ring") && argc > 5)
        ok = rb_stream_ring(stdout, seed, uint32_t(std::strtoul(argv[5], nullptr, 0)), base, ops);
    else
        return 2;
    return ok ? 0 : 1;
}
