// Text file helpers of the configuration code (see config_file_io.h).
#include "runtime/config/config_file_io.h"

#include "platform/plat_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace CorvaneV4 {

ConfigRead config_read_text(const std::filesystem::path& path, std::string& out)
{
    out.clear();
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (st.type() == std::filesystem::file_type::not_found)
        return ConfigRead::missing;
    if (ec || st.type() == std::filesystem::file_type::directory)
        return ConfigRead::failed;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ConfigRead::failed;
    try {
        // libstdc++ reports a failed read(2) inside the stream buffer by throwing.
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return ConfigRead::failed;
    }
    return in.bad() ? ConfigRead::failed : ConfigRead::ok;
}

bool config_write_text(const std::filesystem::path& path, const std::string& text)
{
    return plat_file_write_atomic(path.c_str(), text.data(), text.size()) == 1;
}

} // namespace CorvaneV4
