// Disc content checks: the TOC fingerprint of a disc's track table, the SHA-256 content
// digest of an image, and the pinned-disc check start-up, the launcher and mods run.
// The two required lists are process-wide, filled by start-up before the first check.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/media/disc/iso_reader.h"

namespace CorvaneV4 {

std::vector<std::string>& required_disc_sha256();
std::vector<std::string>& required_disc_fps();

// SHA-256 (64 lower-case hex digits) of the versioned text of the reader's track table.
std::string disc_toc_fingerprint(const PS1::ISOReader& reader);

// SHA-256 of every raw sector of a CHD, else of the file holding the data track.
bool disc_content_sha256(const std::filesystem::path& image, std::string& digest, std::string* error);

// True when the image meets both pinned lists (an empty list pins nothing). The layout is
// checked first; the content digest, which reads the whole image, only after it passes.
bool required_disc_content_matches(const std::filesystem::path& image, const std::vector<std::string>& sha256_list,
    std::string* message, const std::vector<std::string>& fingerprint_list);

} // namespace CorvaneV4
