// Fuzz target for the chat filter on a small list of its own (anywhere words, joiner-split
// words, accents): any byte string is filtered in a buffer of its size plus one or exactly its
// size. A changed buffer must stay terminated within its size and never grow; the number of
// code points of a valid text stays (one '*' per masked code point).
#include "netplay/lib/sknt_chat_filter.h"
#include "netplay/lib/sknt_utf8.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

long count_code_points(const char* text, size_t size)
{
    long n = 0;
    for (size_t at = 0; at < size;) {
        int cp = 0;
        const int used = sknt_utf8_decode(text + at, size - at, &cp);
        if (used <= 0)
            return -1;
        at += size_t(used);
        ++n;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool loaded = [] {
        static const char list[] = "ab\n~ba\nabcd\n\xc3\xa9t\xc3\xa9\n~\xd0\xb6\xd0\xb6\nhello world\n";
        sknt_chat_filter_load_list(list, sizeof list - 1);
        return true;
    }();
    (void)loaded;
    std::vector<char> buf(data, data + size);
    buf.push_back(0);
    const size_t length = std::strlen(buf.data());
    const long before = count_code_points(buf.data(), length);
    if (sknt_chat_filter_apply(buf.data(), buf.size()) > 0) {
        const size_t after_length = std::strlen(buf.data());
        if (after_length > length || before < 0 || count_code_points(buf.data(), after_length) != before)
            std::abort();
    }
    std::vector<char> exact(data, data + size); // no room for a NUL unless the text has one
    if (!exact.empty() && sknt_chat_filter_apply(exact.data(), exact.size()) > 0 &&
        !std::memchr(exact.data(), 0, exact.size()))
        std::abort();
    return 0;
}
