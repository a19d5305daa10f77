// Fuzz target for the texts the pickers and the set-up window take from outside: file names
// from the file system tested against picker patterns, and the host's status and path texts
// shortened to a width. Input: lines; the first holds the patterns (separated by '|'), each
// further line is a name or text. Every result must be a prefix of the text followed by "…"
// at a UTF-8 character start, or at the very start (the status), or "…" and a suffix of it (a path), or the text.
#include <imgui.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_wizard.h"
#include "fuzz/fuzz_imgui_context.h"

namespace {

const std::string k_dots = "\xE2\x80\xA6";

void check_text(const std::string& s)
{
    char out[264];
    const std::string status = setup_progress_status_fit(s.c_str(), 120, out, sizeof out);
    const std::string shown(s.c_str()); // up to the first NUL, as the window draws it
    if (status != shown.substr(0, 255) && status != shown) {
        if (status.size() < 3 || status.compare(status.size() - 3, 3, k_dots) != 0)
            std::abort();
        const size_t cut = status.size() - 3;
        if (cut > shown.size() || shown.compare(0, cut, status, 0, cut) != 0)
            std::abort();
        if (cut > 0 && cut < shown.size() && ((unsigned char)shown[cut] & 0xC0) == 0x80)
            std::abort();
    }
    char path[128];
    const std::string e = elide_left(shown.c_str(), 90, path, sizeof path);
    if (e != shown.substr(0, sizeof path - 1) && e != k_dots && e.size() < sizeof path - 1) {
        if (e.compare(0, 3, k_dots) != 0)
            std::abort();
        const std::string tail = e.substr(3);
        if (shown.size() < tail.size() || shown.compare(shown.size() - tail.size(), tail.size(), tail) != 0)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_imgui_context();
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size && lines.size() < 64; i++) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += char(data[i]);
    }
    g_picker.patterns.clear();
    size_t at = 0;
    const std::string& head = lines[0];
    while (at <= head.size()) {
        const size_t bar = head.find('|', at);
        g_picker.patterns.push_back(head.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    for (size_t i = 1; i < lines.size(); i++) {
        (void)builtin_picker_matches(lines[i].c_str());
        check_text(lines[i]);
    }
    ImGui::EndFrame();
    g_picker.patterns.clear();
    return 0;
}
