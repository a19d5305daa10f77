// Helpers of the BIOS tests: forcing a synthetic image's CRC-32 to a known image's, running
// programs and reading files, all from tests/support.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/core/util/psx_crc32.h"
#include "tests/support/crc_forge.h"
#include "tests/support/process_run.h"
#include "tests/support/files.h"
