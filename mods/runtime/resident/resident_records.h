// The status record of each title and format the resident module prepared (resident_report.cpp).
#pragma once

#include "mods/runtime/resident/resident_internal.h"

struct ResidentRecord {
    std::string title, format, state, error, path;
    std::unique_ptr<PSXResidentPack> pack;
    double ms = 0;
};

// The record of the pair, appended (empty) on its first prepare; records are never removed.
ResidentRecord& resident_record_of(const char* title, const char* format);
