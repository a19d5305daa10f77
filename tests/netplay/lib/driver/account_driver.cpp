// The account sign-in, the SHA-256 and the chat filter and report as a program for the Python
// scripts (account_server.py, chat_filter.py): one process is one run of the account's
// once-per-process record.
//   account_driver run RECORD URL STEP...   steps: init pump login wait handle=NAME signout
//                                           sleep=MS status; RECORD "-" keeps the default path
//                                           and "user" takes the user's path
//   account_driver sha                      stdin: hex lines; stdout: their SHA-256 in hex
//   account_driver filter LIST|-            stdin: hex lines; stdout: "matches hex" per line
//   account_driver report                   stdout: one report per line for the cases below
// Secrets never go to the output: the session token is printed as set or empty.
#include "netplay/lib/sknt_account.h"
#include "netplay/lib/sknt_chat_filter.h"
#include "netplay/lib/sknt_sha256.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

long now_ms()
{
    using namespace std::chrono;
    return long(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void status(const char* step, long ms)
{
    std::printf("%s state=%d error=\"%s\" handle=\"%s\" user=\"%s\" session=%s record=%d available=%d ms=%ld\n",
                step, sknt_account_state(), sknt_account_error(), sknt_account_handle(), sknt_account_username(),
                sknt_account_session()[0] ? "set" : "empty", sknt_account_holds_record(), sknt_account_available(),
                ms);
    std::fflush(stdout);
}

int run(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    char user_path[512];
    if (std::strcmp(argv[2], "user") == 0 && sknt_account_user_record_path(user_path, sizeof user_path))
        sknt_account_set_secret_path(user_path);
    else if (std::strcmp(argv[2], "-") != 0)
        sknt_account_set_secret_path(argv[2]);
    const char* url = argv[3];
    for (int i = 4; i < argc; ++i) {
        const std::string step = argv[i];
        const long t0 = now_ms();
        if (step == "init") {
            sknt_account_init(url);
            status("init", 0);
        } else if (step == "pump") {
            sknt_account_pump();
            std::printf("pump busy=%d state=%d\n", sknt_account_busy(), sknt_account_state());
        } else if (step == "login") {
            const int rc = sknt_account_login_begin();
            std::printf("login rc=%d ms=%ld error=\"%s\"\n", rc, now_ms() - t0, sknt_account_error());
        } else if (step == "wait") {
            while (sknt_account_busy() && now_ms() - t0 < 60000)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            status("wait", now_ms() - t0);
        } else if (step.rfind("handle=", 0) == 0) {
            const int rc = sknt_account_set_handle(step.c_str() + 7);
            std::printf("handle rc=%d ms=%ld error=\"%s\" handle=\"%s\"\n", rc, now_ms() - t0, sknt_account_error(),
                        sknt_account_handle());
        } else if (step == "signout") {
            std::printf("signout rc=%d\n", sknt_account_sign_out());
        } else if (step.rfind("sleep=", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(step.c_str() + 6)));
        } else if (step == "status") {
            status("status", 0);
        } else {
            std::fprintf(stderr, "unknown step %s\n", step.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    // A worker still running (a poll a script left pending) is not waited for: the process
    // ends without running destructors under it.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

std::string from_hex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string to_hex(const std::string& bytes)
{
    std::string out(bytes.size() * 2 + 1, 0);
    sknt_hex_lower(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &out[0]);
    out.pop_back();
    return out;
}

int sha()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string data = from_hex(line);
        uint8_t digest[32];
        sknt_sha256_compute(data.data(), data.size(), digest);
        std::cout << to_hex(std::string(reinterpret_cast<char*>(digest), 32)) << "\n";
    }
    return 0;
}

int filter(const char* list_path)
{
    if (std::strcmp(list_path, "-") != 0) { // "-": the built-in list
        std::ifstream in(list_path, std::ios::binary);
        std::stringstream list;
        list << in.rdbuf();
        const std::string text = list.str();
        sknt_chat_filter_load_list(text.data(), text.size());
    }
    std::cout << "enabled " << sknt_chat_filter_enabled() << " words " << sknt_chat_filter_word_count() << "\n";
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string buf = from_hex(line);
        buf.push_back(0);
        const int matches = sknt_chat_filter_apply(&buf[0], buf.size());
        std::cout << matches << " " << to_hex(std::string(buf.c_str())) << "\n";
    }
    return 0;
}

void report_line(const char* const* ids, int count, const char* reason, const char* note, const char* const* context)
{
    char out[8192];
    const int n = sknt_chat_report_build(out, sizeof out, ids, count, reason, note, context);
    std::printf("%d %s\n", n, n ? out : "");
}

int report()
{
    const char* empty_ids[] = { "", "", nullptr };
    report_line(empty_ids, 3, "spam", "x", nullptr);
    const char* ids[] = { "m1", "m\"2", "", "m\\3" };
    const char* context[] = { "Game \"X\"", "1.0", "linux", "lobby.example", "room\t1", nullptr };
    report_line(ids, 4, nullptr, "tab\there\nnew\x01", context);
    const std::string note(700, 'n');
    report_line(ids, 1, "", note.c_str(), context);
    std::vector<std::string> many;
    std::vector<const char*> many_ptr;
    for (int i = 0; i < 20; ++i)
        many.push_back("id" + std::to_string(i));
    for (auto& s : many)
        many_ptr.push_back(s.c_str());
    const std::string long_id(200, 'i');
    many_ptr[1] = long_id.c_str();
    report_line(many_ptr.data(), 20, "abuse", nullptr, nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string cmd = argv[1];
    if (cmd == "run")
        return run(argc, argv);
    if (cmd == "sha")
        return sha();
    if (cmd == "filter" && argc > 2)
        return filter(argv[2]);
    if (cmd == "report")
        return report();
    return 2;
}
