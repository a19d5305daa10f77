// The account and chat helpers' costs: filtering a chat text of 1,024 code points (mixed
// letters, look-alikes and listed words split by joiners) with the built-in list, and making
// one sign-in proof (two SHA-256 passes and an HMAC).
#include <benchmark/benchmark.h>

#include "netplay/lib/sknt_account_wire.h"
#include "netplay/lib/sknt_chat_filter.h"

#include <string>

namespace {

std::string chat_text()
{
    std::string text;
    const char* pieces[] = { "hello ", "B4D ", "sh.i.t ", "w\xc3\xb6rld ", "fuuuck ", "\xd1\x81\xd1\x83\xd0\xba\xd0\xb0 ",
                             "nice one ", "g-g ", "puta ", "ok " };
    size_t points = 0;
    for (int i = 0; points < 1024; ++i) {
        const std::string piece = pieces[i % 10];
        for (unsigned char c : piece) {
            if (points == 1024)
                break;
            if ((c & 0xC0) != 0x80)
                ++points;
            text += char(c);
        }
    }
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0)
        text.pop_back(); // never end inside a sequence
    return text;
}

void BM_ChatFilter1024CodePoints(benchmark::State& state)
{
    const std::string text = chat_text();
    std::string buf;
    sknt_chat_filter_word_count(); // the list loads outside the loop
    for (auto _ : state) {
        buf = text;
        buf.push_back(0);
        benchmark::DoNotOptimize(sknt_chat_filter_apply(&buf[0], buf.size()));
    }
}
BENCHMARK(BM_ChatFilter1024CodePoints)->Unit(benchmark::kMicrosecond);

void BM_SignInProof(benchmark::State& state)
{
    char proof[65];
    for (auto _ : state) {
        sknt_account_proof("0123456789abcdef0123456789abcdef01234567", "5e1f0c9a2b7d4e6f8a9b0c1d2e3f4a5b", proof);
        benchmark::DoNotOptimize(proof);
    }
}
BENCHMARK(BM_SignInProof)->Unit(benchmark::kMicrosecond);

} // namespace
