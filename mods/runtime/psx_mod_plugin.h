/* What a plugin compiled into the program calls to offer itself to the mod runtime: one
 * registration per callback or guest hook, under the plugin's id (1 to 96 characters of
 * a-z, 0-9, '-', '.' and '_', not beginning or ending with '.'). Each returns 1 when taken
 * and 0 when refused, and a refusal changes nothing. Plugins register from static
 * initialisers (or a constructor function); a registration only runs while a committed mod
 * plan names the plugin. Plain C, so plugins need no C++. */
#ifndef CORVANE_PSX_MOD_PLUGIN_H
#define CORVANE_PSX_MOD_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declared by each plugin header (C99 allows a typedef only once). */
#ifndef CORVANE_PSX_CPUSTATE_DECLARED
#define CORVANE_PSX_CPUSTATE_DECLARED
typedef struct CPUState CPUState;
#endif

/* Session callbacks: nothing in, nothing out. */
typedef void (*PsxModPluginFn)(void);
/* A guest hook: the CPU and the guest address the hook was reached at. */
typedef void (*PsxModHookFn)(CPUState* cpu, uint32_t address);
/* A function filter: not 0 when it handled the call, so the guest function does not run. */
typedef int (*PsxModFilterFn)(CPUState* cpu, uint32_t address);

/* Run once per guest vblank while the plugin is active. */
int psx_mod_register_vblank_plugin(const char* id, PsxModPluginFn callback);
/* Run when a session starts with the plugin active. */
int psx_mod_register_activation_plugin(const char* id, PsxModPluginFn callback);
/* Run for every plugin, active or not, when plugin sessions are reset. */
int psx_mod_register_session_reset_plugin(const char* id, PsxModPluginFn callback);
/* Run after a machine snapshot has been restored. */
int psx_mod_register_savestate_plugin(const char* id, PsxModPluginFn callback);
/* Hooks on the entry of the guest function at address (any segment; one per physical
 * address and plugin): entry runs before the function, filter may take its place. */
int psx_mod_register_function_entry_plugin(const char* id, uint32_t address, PsxModHookFn callback);
int psx_mod_register_function_filter_plugin(const char* id, uint32_t address, PsxModFilterFn callback);
/* A synthetic guest function at a word-aligned address whose physical address lies in
 * 0x0F000000-0x0FFFFFFF (KUSEG, KSEG0 or KSEG1); one plugin per address. */
int psx_mod_register_guest_function_plugin(const char* id, uint32_t address, PsxModHookFn callback);
/* A hook on the guest instruction at a word-aligned address below physical 0x00800000,
 * where the instruction word must be expected. */
int psx_mod_register_instruction_plugin(const char* id, uint32_t address, uint32_t expected, PsxModHookFn callback);

#ifdef __cplusplus
}
#endif

#endif
