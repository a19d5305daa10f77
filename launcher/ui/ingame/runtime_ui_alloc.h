// The in-game menu's allocations, with the one test seam that makes a chosen one fail as if
// memory had run out (creation must then free everything it made). Internal to the menu.
#pragma once

#include <cstddef>

// Zeroed memory for count records of size bytes, or null.
void* rui_alloc(size_t count, size_t size);
void rui_free(void* p);
// The allocation `nth` from now (0: the next one) fails; negative clears the seam.
void rui_test_fail_allocation(int nth);
