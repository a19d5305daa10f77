// Stand-in for the mod runtime until it lands: no plugin hooks are ever running.
#include "runtime/core/irq_imports.h"

void mod_runtime_function_entry_context_save(u8 record[32]) {}
void mod_runtime_function_entry_context_restore(const u8 record[32]) {}
int psx_mod_function_entry_active(void) { return 0; }
