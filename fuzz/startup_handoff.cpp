// Fuzz target for the netplay hand-off query's answer: the input's bytes are the query file.
// The answer must be one line, the fixed opening, a closing "}" and a line feed, with no
// control byte inside; the JSON string form of the input must be quoted, escape exactly the
// quotes and backslashes and hold no byte below 0x21. Inputs naming a disc are skipped: the
// disc check would open whatever file the bytes name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/startup/startup_handoff.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string query(reinterpret_cast<const char*>(data), size);
    const std::string quoted = handoff_json_string(query);
    check(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
    size_t plain = 0;
    for (size_t i = 1; i + 1 < quoted.size(); i++) {
        check((unsigned char)quoted[i] >= 0x20);
        if (quoted[i] == '\\') {
            check(quoted[i + 1] == '"' || quoted[i + 1] == '\\');
            i++;
        } else {
            check(quoted[i] != '"');
        }
        plain++;
    }
    check(plain == query.size());
    if (query.find("handoff_disc") != std::string::npos)
        return 0;
    const SkiffLauncherCSettings rec{};
    const std::string answer = handoff_answer(query, rec, "");
    const std::string opening = "{\"v\":1,\"engine\":\"corvane\",\"handoff\":1";
    check(answer.compare(0, opening.size(), opening) == 0);
    check(answer.size() >= opening.size() + 2 && answer.substr(answer.size() - 2) == "}\n");
    for (size_t i = 0; i + 1 < answer.size(); i++)
        check((unsigned char)answer[i] >= 0x20);
    return 0;
}
