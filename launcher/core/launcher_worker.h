// Starting the launcher's workers (the set-up job and the mod commit) as joinable threads,
// with the one test seam that makes the next start fail as if the system had refused a
// thread. Internal to launcher/core.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

// The next lm_start_worker throws as std::thread does when no thread can be created.
void lm_worker_fail_next_start(void);
bool lm_worker_take_injected_failure(void);

template <class F> std::thread lm_start_worker(F&& body)
{
    if (lm_worker_take_injected_failure())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread creation refused");
    return std::thread(std::forward<F>(body));
}
