// The background writer under ThreadSanitizer: the producer offers rows of every kind as fast
// as it can until the ring fills and the capture stops, segment after segment reopens the
// writer, and a held worker is released while the producer runs. Exits 0 when each segment's
// inputs file holds its header and every row that was accepted; TSan fails the run on a race.
// Usage: writer_tsan_stress FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/features/diag/velk_diag_writer.h"

namespace vd = velk_diagnostic;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    auto e = std::make_unique<vd::Entry>();
    vd::Writer<256> w;
    for (int segment = 0; segment < 8; ++segment) {
        const std::string inputs = (dir / ("inputs" + std::to_string(segment) + ".csv")).string();
        w.open(inputs, "h\n", (dir / "modes.csv").string());
        w.hold_worker(segment % 2 == 1);
        long accepted = 0;
        for (int i = 0; i < 20000 && w.error_code() == 0; ++i) {
            e->kind = uint32_t(i % 4);
            e->values[0] = i;
            e->sample_length = 327;
            e->sample[i % 327] = uint8_t(i);
            if (w.offer(*e) && e->kind != vd::mode_change) accepted++;
            if (i == 100) w.hold_worker(false);
        }
        w.close();
        std::ifstream in(inputs);
        long lines = 0;
        for (std::string line; std::getline(in, line);) lines++;
        if (lines != accepted + 1) {
            std::fprintf(stderr, "segment %d: %ld lines for %ld rows\n", segment, lines, accepted);
            return 1;
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
