// Path helpers shared by start-up, disc and configuration code: which paths count as
// absolute (POSIX "/" roots plus the Windows forms users may write in configuration
// files), resolving a configured path against a base folder, and the launcher's
// input-device name in its one spelling.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace CorvaneV4 {

// True for "/..." paths, network paths ("//server", "\\server": two separators and then a
// name) and drive paths with a root ("C:\...", "C:/..."). "C:", "C:x" and "\x" depend on
// the current drive of a Windows process and count as relative.
bool host_path_is_absolute(const std::filesystem::path& path);

// A file named by a diagnostics request stays inside the working folder: false for an empty
// or absolute path and for any ".." component (either separator).
bool host_request_path_ok(const char* path);

// The path itself when absolute (error cleared), else its absolute form against the working
// folder; on failure an empty path, with the reason in error.
std::filesystem::path host_absolute(const std::filesystem::path& path, std::error_code& error);

// The path itself when absolute, else base joined with it; made absolute against the
// working folder when the result is still relative and not empty
// (std::filesystem::filesystem_error when the working folder cannot be had).
std::filesystem::path host_resolve(const std::filesystem::path& base, const std::filesystem::path& path);

// The text without leading and trailing white space, in lower case ("  Keyboard\n" gives
// "keyboard"); start-up spells the input device chosen in the launcher this way.
std::string normalize_launcher_device(const std::string& text);

} // namespace CorvaneV4
