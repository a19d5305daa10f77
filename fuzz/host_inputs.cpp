// Fuzz target for the host's readers of outside text and files: configured paths (the
// absolute test, resolution, BIOS model tokens), launcher device names, on-screen display
// texts (toast and diagnostics lines split at NUL bytes; the image must keep its bounds and
// colours) and the window icon's PNG decoding (the input written as the icon file).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_disc_file.h"
#include "host/host_bios_rom.h"
#include "host/host_osd.h"
#include "host/host_paths.h"
#include "host/host_window_icon.h"

namespace {

void check_text_image()
{
    const uint32_t* px;
    int w, h;
    if (!host_osd_image(&px, &w, &h))
        return;
    if (w < 1 || w > 1032 || h < 24 || h > 56 || (h - 8) % 16 != 0)
        std::abort();
    for (int i = 0; i < w * h; i++)
        if (px[i] != 0xFF202020u && px[i] != 0xFFFFFFFFu)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    CorvaneV4::host_path_is_absolute(text);
    if (text.find('\0') == std::string::npos) // a path holds no NUL
        CorvaneV4::host_resolve("/base", text);
    const std::string token = CorvaneV4::bios_model_token(text);
    CorvaneV4::bios_name_matches(text, token);
    for (char c : token)
        if (c >= 'a' && c <= 'z')
            std::abort();
    const std::string device = CorvaneV4::normalize_launcher_device(text);
    const std::string space = " \t\n\r\v\f";
    if (device.size() > text.size()
        || (!device.empty() && (space.find(device.front()) != space.npos || space.find(device.back()) != space.npos)))
        std::abort();
    for (char c : device)
        if (c >= 'A' && c <= 'Z')
            std::abort();

    const size_t a = text.find('\0');
    const size_t b = a == std::string::npos ? a : text.find('\0', a + 1);
    const std::string toast = text.substr(0, a);
    const std::string d1 = a == std::string::npos ? "" : text.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    const std::string d2 = b == std::string::npos ? "" : text.substr(b + 1);
    host_osd_push(toast.c_str(), 1000);
    host_osd_set_diagnostics(d1.c_str(), d2.c_str());
    check_text_image();
    host_osd_set_diagnostics(nullptr, nullptr);

    host_window_icon_apply_file(nullptr, fuzz_input_file(data, size, ".png"));
    return 0;
}
