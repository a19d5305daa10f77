// recomp command line: reads the input, finds functions, writes the translation unit.
//
// usage: recomp [--bios] [--prefix P] [--namespace NS] [--format elf|exe|raw]
//               [--base ADDR] [--entry ADDR]... [--ws-sites SITES.txt] [--test-wrong-write ADDR]
//               [--full-block-starts] -o OUT.cpp INPUT
// --ws-sites names the widescreen sites (ws_sites' list from a game.toml) at which the
// translation calls the widescreen predicates, and the game functions and instructions it
// translates with the mod runtime's hooks. --test-wrong-write makes the ALU instruction
// at ADDR write a wrong value (bit 0 flipped), for the lockstep verifier's own tests.
// --full-block-starts makes every block start read the precise-slice switch and make its
// fetch itself and every exit make its own check, as translations did before the switch was
// read once per function, a loop's back edge skipped what it proves unchanged and a loop's
// passes ran held; for the tests that compare the two's runs.
// The output is written beside its final name and renamed into place, so a failed run
// never leaves a partial file for the build to compile.
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>

#include "tools/recomp/recomp.h"

namespace {

using recomp::Error;
using recomp::u32;

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: recomp [--bios] [--prefix P] [--namespace NS] [--format elf|exe|raw] "
                         "[--base ADDR] [--entry ADDR]... [--ws-sites SITES.txt] [--test-wrong-write ADDR] "
                         "[--full-block-starts] -o OUT.cpp INPUT\n");
    std::exit(2);
}

u32 parse_addr(const char* s)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(s, &end, 0);
    if (!*s || *end || v > 0xFFFFFFFFul)
        throw Error(std::string("bad address: ") + s);
    return u32(v);
}

bool valid_identifier(const std::string& s)
{
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

recomp::Options parse(int argc, char** argv)
{
    recomp::Options o;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage();
            return argv[++i];
        };
        if (a == "--bios")
            o.flavour = recomp::Flavour::Bios;
        else if (a == "--prefix")
            o.prefix = value();
        else if (a == "--namespace")
            o.ns = value();
        else if (a == "--format")
            o.format = value();
        else if (a == "--base") {
            o.raw_base = parse_addr(value());
            o.have_raw_base = true;
        } else if (a == "--entry")
            o.entries.push_back(parse_addr(value()));
        else if (a == "-o")
            o.output = value();
        else if (a == "--ws-sites")
            o.ws_sites = value();
        else if (a == "--full-block-starts")
            o.full_block_starts = true;
        else if (a == "--test-wrong-write") {
            o.test_wrong_write = parse_addr(value());
            o.have_test_wrong_write = true;
        }
        else if (!a.empty() && a[0] == '-')
            usage();
        else if (o.input.empty())
            o.input = a;
        else
            usage();
    }
    if (o.input.empty() || o.output.empty())
        usage();
    if ((!o.ns.empty() && !valid_identifier(o.ns)) || (!o.prefix.empty() && !valid_identifier(o.prefix)))
        throw Error("namespace and prefix must be C++ identifiers");
    return o;
}

void write_atomically(const std::string& path, const std::string& text)
{
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << text;
        f.flush();
        if (!f)
            throw Error("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw Error("cannot rename " + tmp + " to " + path);
    }
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const recomp::Options opt = parse(argc, argv);
        const recomp::Image img = recomp::read_input(opt);
        const recomp::Discovery found = recomp::find_functions(img, opt.flavour == recomp::Flavour::Game);
        const recomp::WsSites ws = opt.ws_sites.empty() ? recomp::WsSites{} : recomp::read_ws_sites(opt.ws_sites);
        write_atomically(opt.output, recomp::emit_unit(opt, img, found, ws));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "recomp: %s\n", e.what());
        return 1;
    }
}
