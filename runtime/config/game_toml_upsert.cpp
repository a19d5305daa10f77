// upsert_game_toml_controller_bool: sets one boolean of game.toml's [controller] table by
// editing the text, so the game's comments and layout survive. Start-up calls it for the
// launcher's multitap_analog choice. The edit is checked by parsing the result: an edit
// that would leave the key twice (a form the line match does not know, such as a dotted
// key or an inline table) is refused rather than written.
#include "runtime/config/user_settings.h"

#include "runtime/config/config_file_io.h"

#include <toml.hpp>

#include <optional>
#include <vector>

namespace CorvaneV4 {

namespace {

    std::string_view trim_leading(std::string_view s)
    {
        const size_t at = s.find_first_not_of(" \t");
        return at == std::string_view::npos ? std::string_view() : s.substr(at);
    }

    std::string_view trim(std::string_view s)
    {
        s = trim_leading(s);
        const size_t end = s.find_last_not_of(" \t");
        return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
    }

    bool is_table_line(std::string_view line)
    {
        const std::string_view t = trim_leading(line);
        return !t.empty() && t[0] == '[';
    }

    bool is_controller_header(std::string_view line)
    {
        if (!is_table_line(line))
            return false;
        const size_t open = line.find('[');
        const size_t close = line.find(']');
        return close != std::string_view::npos && close > open
            && trim(line.substr(open + 1, close - open - 1)) == "controller";
    }

    // key, "key" or 'key', then blanks, then '='.
    bool assigns_key(std::string_view line, const std::string& key)
    {
        std::string_view t = trim_leading(line);
        if (t.empty() || t[0] == '#')
            return false;
        if (t[0] == '"' || t[0] == '\'') {
            const char q = t[0];
            if (t.substr(1, key.size()) != key || t.size() < key.size() + 2 || t[key.size() + 1] != q)
                return false;
            t.remove_prefix(key.size() + 2);
        } else {
            if (t.substr(0, key.size()) != key)
                return false;
            t.remove_prefix(key.size());
        }
        t = trim_leading(t);
        return !t.empty() && t[0] == '=';
    }

    std::optional<toml::value> parse_text(const std::string& text)
    {
        try {
            return config_parse_toml(text, "game.toml");
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    std::string edited_text(const std::string& text, const std::string& key, const std::string& new_line)
    {
        const bool ends_with_newline = !text.empty() && text.back() == '\n';
        std::vector<std::string> lines;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(std::move(line));
            start = end + 1;
        }

        size_t header = 0;
        while (header < lines.size() && !is_controller_header(lines[header]))
            ++header;
        if (header == lines.size()) {
            std::string out = text;
            if (!out.empty() && out.back() != '\n')
                out += '\n';
            return out + "\n[controller]\n" + new_line + "\n";
        }

        size_t body_end = header + 1;
        while (body_end < lines.size() && !is_table_line(lines[body_end]))
            ++body_end;
        bool replaced = false;
        for (size_t i = header + 1; i < body_end && !replaced; ++i)
            if (assigns_key(lines[i], key)) {
                lines[i] = new_line;
                replaced = true;
            }
        if (!replaced) {
            size_t insert_at = header + 1;
            for (size_t i = header + 1; i < body_end; ++i)
                if (!trim(lines[i]).empty())
                    insert_at = i + 1;
            lines.insert(lines.begin() + std::ptrdiff_t(insert_at), new_line);
        }

        std::string out;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i)
                out += '\n';
            out += lines[i];
        }
        if (ends_with_newline)
            out += '\n';
        return out;
    }

    // The edit took when the result parses and [controller].key holds the value. A text
    // that did not parse before the edit is the user's to fix; it is edited as asked.
    bool edit_is_sound(const std::string& before, const std::string& after, const std::string& key, bool value)
    {
        if (!before.empty() && !parse_text(before))
            return true;
        const std::optional<toml::value> root = parse_text(after);
        if (!root || !root->is_table() || !root->contains("controller"))
            return false;
        const toml::value& controller = root->at("controller");
        if (!controller.is_table() || !controller.contains(key))
            return false;
        const toml::value& v = controller.at(key);
        return v.is_boolean() && v.as_boolean() == value;
    }

} // namespace

bool upsert_game_toml_controller_bool(const std::filesystem::path& path, const char* key, bool value)
{
    if (!key || !*key)
        return false;
    std::string text;
    if (config_read_text(path, text) == ConfigRead::failed)
        return false; // an unreadable game.toml must not be replaced by a three-line file
    const std::string k(key);
    const std::string after = edited_text(text, k, k + " = " + (value ? "true" : "false"));
    if (!edit_is_sound(text, after, k, value))
        return false;
    return config_write_text(path, after);
}

} // namespace CorvaneV4
