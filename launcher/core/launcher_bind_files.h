// What the binding files' readers and writers share (internal to launcher/core): a file read
// whole that tells a missing file from one that exists but cannot be read (never written
// over), its split into lines, atomic publication and the cleaning of texts written into
// them, so a device or user name cannot plant lines of its own.
#pragma once

#include <string>
#include <vector>

enum LbFileState { LB_FILE_MISSING = 0, LB_FILE_READ = 1, LB_FILE_UNREADABLE = 2 };

// The whole file as raw bytes into out (cleared first). A path that names nothing is
// missing; one that exists but cannot be opened or read to its end is unreadable, and so is
// anything but a regular file (a FIFO is never waited on) and a symbolic link.
LbFileState lb_read_file(const char* path, std::string& out);

// Lines of text split at line feeds, the carriage returns that end a line dropped (all of
// them, also on a last line without a line feed, so that a second rewrite of a file changes
// nothing more); a last line without a line feed counts when it is not empty. Empty lines
// are kept unless drop_empty.
std::vector<std::string> lb_split_lines(const std::string& text, bool drop_empty);

// The lines a reader takes: split at line feeds, those longer than max_line skipped, the rest
// trimmed, empty lines and comment lines ("#" or ";" first) dropped.
std::vector<std::string> lb_content_lines(const std::string& text, size_t max_line);
// The same lines read as a fixed buffer of max_piece + 1 bytes reads them: a line longer than
// max_piece bytes (its line feed counted) comes as several pieces, each trimmed and filtered
// as a line of its own.
std::vector<std::string> lb_content_pieces(const std::string& text, size_t max_piece);
// The name of a header line "[name]": after "[" up to "]" or the end.
std::string lb_header_text(const std::string& line);

// Publishes text as the file's new content (temporary file, sync, rename). False when the
// file exists but cannot be read, or on any failure; the old file is then untouched.
bool lb_publish(const char* path, const std::string& text);

// text without carriage returns, line feeds, tabs and other control characters and without
// bytes that are not well-formed UTF-8, at most max_chars bytes (a character is never cut).
std::string lb_clean_text(const char* text, size_t max_chars = (size_t)-1);

// Leading and trailing white space removed.
std::string lb_trim(const std::string& text);
std::string lb_lower(std::string text);
bool lb_same_ignoring_case(const std::string& a, const std::string& b);

// The longest line the readers take; a longer one is skipped whole rather than cut into
// pieces that would read as lines of their own.
constexpr size_t LB_MAX_LINE = 255;
