// A replay file's native-input row text (after its "N ") and an option value for session.json,
// from any bytes: an accepted row keeps every value within its range and reads back the same
// when written again; a JSON string is valid UTF-8 with no raw control byte and no unescaped
// quote inside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/features/diag/velk_diag_format.h"
#include "host/diag/diag_fmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int64_t v[18];
    if (velk_diagnostic::parse_row(text.c_str(), v)) {
        if (v[0] < 0 || v[1] < 0 || v[17] < 0 || v[17] > 4294967295LL) std::abort();
        for (int i = 2; i <= 6; ++i)
            if (v[i] < 0 || v[i] > 65535) std::abort();
        std::string again;
        for (int i = 0; i < 18; ++i) again += std::to_string(v[i]) + (i < 17 ? "," : "");
        int64_t w[18];
        if (!velk_diagnostic::parse_row(again.c_str(), w)) std::abort();
        for (int i = 0; i < 18; ++i)
            if (w[i] != v[i]) std::abort();
    }
    const std::string j = velk_diagnostic::json_string(text);
    if (j.size() < 2 || j.front() != '"' || j.back() != '"') std::abort();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(j.data()) + 1;
    size_t rest = j.size() - 2;
    while (rest > 0) {
        if (*p < 0x20) std::abort();
        if (*p == '"') std::abort();
        size_t n = *p == '\\' ? 2 : diag_utf8_length(p, rest);
        if (n == 0 || n > rest) std::abort();
        p += n;
        rest -= n;
    }
    return 0;
}
