// The home-router text and datagram routines (see sknt_home_router.h). Every reader works on
// a terminated text or a length-checked datagram and copies with truncation, because all of
// it comes from whatever answers on the home network.
#include "netplay/lib/sknt_home_router.h"

#include "netplay/lib/sknt_os.h"
#include "platform/plat_net_if.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A service element longer than this is cut, and a tag lying past the cut is not found, so that
// service is passed over.
constexpr size_t k_service_block = 2047;
constexpr size_t k_route_table_bytes = 64 * 1024;
constexpr uint16_t k_route_probe_port = 9;

// The size counts the terminator: size 5 with length 9 copies four bytes and puts the zero at
// out[4]. Size 0 has to leave first, because size - 1 would wrap to a huge count.
void copy_cut(char* out, size_t size, const char* from, size_t length)
{
    if (size == 0)
        return;
    const size_t n = length < size - 1 ? length : size - 1;
    std::memcpy(out, from, n);
    out[n] = 0;
}

bool space_or_tab(char c)
{
    return c == ' ' || c == '\t';
}

// 1 when the occurrence of a name at p opens an element: "<name>" or "<prefix:name>".
bool opens_element(const char* text, const char* p)
{
    // At the very start of the text there is no character before p to look at.
    if (p == text)
        return false;
    if (p[-1] == '<')
        return true;
    if (p[-1] != ':')
        return false;
    const char* q = p - 1;
    // Walks back over the prefix to its '<'. A slash on the way means a closing tag such as
    // "</u:name>", and a blank or '>' means the colon belongs to an attribute or to plain text;
    // none of them opens an element.
    while (q > text && q[-1] != '<') {
        const char c = q[-1];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/')
            return false;
        q--;
    }
    return q > text && q != p - 1; // a '<' found, with a non-empty prefix before the colon
}

} // namespace

int sknt_hr_ssdp_location(const char* answer, char* out, size_t size)
{
    if (!answer || !out || size == 0)
        return 0;
    out[0] = 0;
    // Lines are split at '\n' alone and a '\r' is trimmed from the value's end, so answers with
    // either line ending read the same.
    for (const char* line = answer; *line;) {
        const char* eol = std::strchr(line, '\n');
        const char* end = eol ? eol : line + std::strlen(line);
        const char* colon = static_cast<const char*>(std::memchr(line, ':', size_t(end - line)));
        // The colon must stand exactly eight characters in, which also keeps the name comparison
        // inside the line.
        if (colon && colon - line == 8 && sknt_hr_same_nocase(line, "location", 8)) {
            const char* v = colon + 1;
            while (v < end && space_or_tab(*v))
                v++;
            const char* e = end;
            while (e > v && (e[-1] == '\r' || e[-1] == '\n' || space_or_tab(e[-1])))
                e--;
            copy_cut(out, size, v, size_t(e - v));
            // An empty first LOCATION ends the search with 0; later ones are not looked at.
            return out[0] ? 1 : 0;
        }
        if (!eol)
            break;
        line = eol + 1;
    }
    return 0;
}

int sknt_hr_xml_text(const char* xml, const char* name, char* out, size_t size)
{
    if (!xml || !name || !name[0] || !out || size == 0)
        return 0;
    out[0] = 0;
    const size_t len = std::strlen(name);
    for (const char* p = std::strstr(xml, name); p; p = std::strstr(p + 1, name)) {
        // The name must be followed directly by '>', so neither a longer name nor an element with
        // attributes matches, and the search goes on with the next occurrence.
        if (p[len] != '>' || !opens_element(xml, p))
            continue;
        const char* text = p + len + 1;
        // The text ends at the first closing tag of any name. Asking for a in "<a><b>x</b></a>"
        // gives "<b>x", so this suits elements that hold text only.
        const char* close = std::strstr(text, "</");
        if (!close)
            return 0;
        copy_cut(out, size, text, size_t(close - text));
        // An empty element also answers 1, with an empty text; callers that need a value test its
        // first character.
        return 1;
    }
    return 0;
}

int sknt_hr_absolute_url(const char* url, const char* base, char* out, size_t size)
{
    if (!url || !out || size == 0)
        return 0;
    const char* scheme = base ? std::strstr(base, "://") : nullptr;
    // A url with its own scheme is copied as it is. So is a relative one when the base is null or
    // has no scheme, and the result is still 1.
    if (std::strstr(url, "://") || !scheme) {
        copy_cut(out, size, url, std::strlen(url));
        return 1;
    }
    // The search starts behind "://", so the first slash found is the start of the path and
    // everything before it is the origin.
    const char* slash = std::strchr(scheme + 3, '/');
    const size_t origin_len = slash ? size_t(slash - base) : std::strlen(base);
    const std::string origin(base, origin_len < 255 ? origin_len : 255);
    std::string path = slash ? std::string(slash).substr(0, 511) : std::string("/");
    if (path.empty())
        path = "/";
    std::string result;
    // A leading slash replaces the whole base path, otherwise only its last segment: with base
    // path "/a/d.xml", "/ctl" stays "/ctl" and "ctl" becomes "/a/ctl". The path starts with a
    // slash in every case, so rfind finds one.
    if (url[0] == '/')
        result = origin + url;
    else
        result = origin + path.substr(0, path.rfind('/') + 1) + url;
    copy_cut(out, size, result.data(), result.size());
    return 1;
}

int sknt_hr_igd_control_url(const char* description, const char* description_url, char* control_url,
                            size_t control_size, char* service_type, size_t service_size)
{
    if (!description || !control_url || control_size == 0 || !service_type || service_size == 0)
        return 0;
    control_url[0] = 0;
    service_type[0] = 0;
    char base[512] = "";
    // A missing or empty URLBase falls back to the URL the description was fetched from; with
    // neither, base stays empty and the control URL is copied unresolved.
    if (!sknt_hr_xml_text(description, "URLBase", base, sizeof base) || !base[0])
        copy_cut(base, sizeof base, description_url ? description_url : "", description_url ? std::strlen(description_url) : 0);
    // The type is the outer loop, so the whole description is searched for the best service before
    // a lesser one is considered, whatever order the router lists them in.
    for (const char* type : k_sknt_wan_services) {
        for (const char* b = std::strstr(description, "<service>"); b; b = std::strstr(b + 1, "<service>")) {
            const char* e = std::strstr(b, "</service>");
            const size_t span = e ? size_t(e - b) : std::strlen(b);
            char block[k_service_block + 1];
            // Copying one service out keeps the two lookups below inside it; on the full text, a
            // service without a controlURL would be paired with the next one's.
            copy_cut(block, sizeof block, b, span);
            char found_type[128], control[512];
            if (!sknt_hr_xml_text(block, "serviceType", found_type, sizeof found_type)
                || std::strcmp(found_type, type) != 0)
                continue;
            if (!sknt_hr_xml_text(block, "controlURL", control, sizeof control) || !control[0])
                continue;
            sknt_hr_absolute_url(control, base[0] ? base : nullptr, control_url, control_size);
            copy_cut(service_type, service_size, type, std::strlen(type));
            return 1;
        }
    }
    return 0;
}

int sknt_hr_soap_body(const char* service_type, const char* action, const SkntSoapArg* args, size_t count,
                      char* out, size_t size)
{
    if (!service_type || !action || !out || size == 0 || (count && !args))
        return 0;
    out[0] = 0;
    size_t used = 0;
    // snprintf returns the length it wanted without the terminator, so a piece fits only when n is
    // below the room left: with 10 bytes left, 9 fits and 10 does not. Used therefore stays below
    // size. After a failure out may hold a partial body, so only the result counts.
    auto put = [&](int n) {
        if (n < 0 || size_t(n) >= size - used)
            return false;
        used += size_t(n);
        return true;
    };
    if (!put(std::snprintf(out, size,
                           "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
                           "<u:%s xmlns:u=\"%s\">",
                           action, service_type)))
        return 0;
    for (size_t i = 0; i < count; i++) {
        // A null value becomes an empty element, while a null name fails the whole body.
        const char* v = args[i].value ? args[i].value : "";
        if (!args[i].name || !put(std::snprintf(out + used, size - used, "<%s>%s</%s>", args[i].name, v, args[i].name)))
            return 0;
    }
    return put(std::snprintf(out + used, size - used, "</u:%s></s:Body></s:Envelope>\r\n", action)) ? 1 : 0;
}

// Numbers go out high byte first: a lifetime of 3600 (0x0E10) fills bytes 8 to 11 with 0, 0, 14,
// 16.
void sknt_hr_natpmp_mapping_request(uint8_t out[12], uint16_t internal_port, uint16_t external_port,
                                    uint32_t lifetime)
{
    out[0] = 0;
    out[1] = 1;
    out[4] = uint8_t(internal_port >> 8);
    out[5] = uint8_t(internal_port);
    out[6] = uint8_t(external_port >> 8);
    out[7] = uint8_t(external_port);
    out[8] = uint8_t(lifetime >> 24);
    out[9] = uint8_t(lifetime >> 16);
    out[10] = uint8_t(lifetime >> 8);
    out[11] = uint8_t(lifetime);
}

int sknt_hr_natpmp_parse_mapping(const uint8_t* data, size_t length, uint16_t* mapped_port, uint16_t* result)
{
    // A response carries the request's opcode plus 128, so 129 answers the UDP mapping request,
    // opcode 1.
    if (!data || length < 16 || data[0] != 0 || data[1] != 129)
        return 0;
    const uint16_t code = uint16_t((data[2] << 8) | data[3]);
    // Handed out before the success test, so a caller that gets 0 can still tell why the router
    // refused.
    if (result)
        *result = code;
    if (code != 0)
        return 0;
    // The router may grant another external port than the one asked for, so this is the port to
    // announce.
    if (mapped_port)
        *mapped_port = uint16_t((data[10] << 8) | data[11]);
    return 1;
}

int sknt_hr_natpmp_parse_address(const uint8_t* data, size_t length, char* out, size_t size)
{
    // Opcode 128 answers the public-address request, opcode 0, and bytes 2 and 3 must hold result
    // code 0.
    if (!data || !out || size == 0 || length < 12 || data[0] != 0 || data[1] != 128 || data[2] != 0 || data[3] != 0)
        return 0;
    const int n = std::snprintf(out, size, "%u.%u.%u.%u", data[8], data[9], data[10], data[11]);
    return n > 0 && size_t(n) < size ? 1 : 0;
}

int sknt_hr_default_gateway(char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    out[0] = 0;
    // The zero fill and c_str() below make the table a terminated text that ends at its first zero
    // byte.
    std::string table(k_route_table_bytes, '\0');
    if (plat_ipv4_route_table(table.data(), table.size()) < 0)
        return 0;
    return sknt_hr_gateway_from_route(table.c_str(), out, size);
}

int sknt_hr_gateway_from_route(const char* table, char* out, size_t size)
{
    if (!table || !out || size == 0)
        return 0;
    out[0] = 0;
    // Starting from the first line break skips the header line; a table without any break has no
    // routes.
    const char* line = std::strchr(table, '\n');
    while (line) {
        line++;
        const char* eol = std::strchr(line, '\n');
        const std::string one(line, eol ? size_t(eol - line) : std::strlen(line));
        char iface[32], dest[32], gateway[32];
        // An all-zero destination marks the default route, and an all-zero gateway a route without
        // a router. The first fitting line wins; its metric and interface are not compared.
        if (std::sscanf(one.c_str(), "%31s %31s %31s", iface, dest, gateway) == 3 && std::strcmp(dest, "00000000") == 0
            && std::strcmp(gateway, "00000000") != 0) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(gateway, &end, 16);
            if (end && *end == 0) {
                // The kernel prints the address with its first part in the lowest byte, so the
                // parts are taken from the low end: 0403020A gives 10, 2, 3, 4.
                const int n = std::snprintf(out, size, "%lu.%lu.%lu.%lu", v & 255, (v >> 8) & 255, (v >> 16) & 255,
                                            (v >> 24) & 255);
                return n > 0 && size_t(n) < size ? 1 : 0;
            }
        }
        line = eol;
    }
    return 0;
}

int sknt_hr_http_split(const char* response, size_t length, uint32_t* status, const char** body,
                       size_t* body_length)
{
    // Twelve characters are the shortest status line with a code, as in "HTTP/1.1 200".
    if (!response || length < 12 || std::strncmp(response, "HTTP/", 5) != 0)
        return 0;
    // The response need not be terminated; this copy is, which lets strtoul stop at the end.
    const std::string text(response, length);
    const size_t space = text.find(' ');
    if (status)
        *status = space == std::string::npos ? 0 : uint32_t(std::strtoul(text.c_str() + space + 1, nullptr, 10));
    // The first "\r\n\r\n" anywhere is preferred, and "\n\n" counts only when there is none.
    size_t at = text.find("\r\n\r\n");
    if (at != std::string::npos) {
        at += 4;
    } else if ((at = text.find("\n\n")) != std::string::npos) {
        at += 2;
    } else {
        at = length;
    }
    // Points into the caller's buffer, not into the local copy, so it is valid as long as that
    // buffer is.
    if (body)
        *body = response + at;
    if (body_length)
        *body_length = length - at;
    return 1;
}

int url_parts(const char* url, char host[128], uint16_t* port, char path[512])
{
    if (!url || !host || !port || !path || std::strncmp(url, "http://", 7) != 0)
        return 0;
    for (const char* c = url; *c; c++)
        if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7f)
            return 0;
    const char* h = url + 7;
    const char* slash = std::strchr(h, '/');
    const size_t authority = slash ? size_t(slash - h) : std::strlen(h);
    // Only the part before the first slash is searched, so a colon in the path is not taken for a
    // port.
    const char* colon = static_cast<const char*>(std::memchr(h, ':', authority));
    const size_t host_len = colon ? size_t(colon - h) : authority;
    copy_cut(host, 128, h, host_len);
    *port = 80;
    if (colon) {
        // For "host:8080/x" the authority is 9 long and the host 4, which leaves 9 - 4 - 1 = 4
        // digits.
        const std::string digits(colon + 1, authority - host_len - 1);
        unsigned long v = 0;
        // At most five digits, so the number cannot overflow. An empty, non-numeric or too large
        // port becomes 0, which the final test refuses.
        bool ok = !digits.empty() && digits.size() <= 5;
        for (char d : digits)
            ok = ok && std::isdigit(static_cast<unsigned char>(d));
        if (ok)
            v = std::strtoul(digits.c_str(), nullptr, 10);
        *port = ok && v <= 65535 ? uint16_t(v) : 0;
    }
    if (slash)
        copy_cut(path, 512, slash, std::strlen(slash));
    else
        copy_cut(path, 512, "/", 1);
    // The outputs may already be filled when this answers 0, so they count only with a 1.
    return host[0] && *port ? 1 : 0;
}

int local_ip_toward(const char* host, char out[48])
{
    if (!host || !out)
        return 0;
    out[0] = 0;
    SkntSockaddrIn dest;
    uint32_t local = 0;
    if (sknt_os_resolve_sockaddr(host, k_route_probe_port, &dest) != 0 || dest.addr_be == 0
        || plat_ipv4_route_source(&dest, &local) != 0)
        return 0;
    // Here the first part of the address is the highest byte, the reverse of the route table's
    // text: 0x0A020304 prints as 10, 2, 3, 4.
    std::snprintf(out, 48, "%u.%u.%u.%u", local >> 24, (local >> 16) & 255, (local >> 8) & 255, local & 255);
    return 1;
}

int sknt_hr_is_dotted_ipv4(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    for (int part = 0; part < 4; part++) {
        if (part > 0 && *p++ != '.')
            return 0;
        int digits = 0, value = 0;
        // Reads up to four digits so that a part like "1234" is seen as too long below, while
        // value stays small however long the text is.
        while (std::isdigit(static_cast<unsigned char>(*p)) && digits < 4) {
            value = value * 10 + (*p++ - '0');
            digits++;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return 0;
    }
    return *p == 0 ? 1 : 0;
}

int sknt_hr_same_nocase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return 0;
        // Both characters are equal here, so a zero means both texts ended together. A text that
        // ends alone differs at its zero, so neither is read past its terminator.
        if (!a[i])
            return 1;
    }
    return 1;
}
