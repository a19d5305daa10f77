// The test seam of launcher_worker.h.
#include "launcher/core/launcher_worker.h"

#include <atomic>

namespace {
// A one-shot flag: arming it makes one worker start fail, and taking it clears it.
std::atomic<bool> s_fail_next{false};
}

void lm_worker_fail_next_start(void) { s_fail_next.store(true); }

bool lm_worker_take_injected_failure(void) { return s_fail_next.exchange(false); }
