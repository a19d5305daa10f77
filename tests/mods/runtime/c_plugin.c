/* A plugin written in C against the plugin header alone: it registers from its constructor,
 * as a plugin compiled into the program does from a static initialiser, and keeps what each
 * registration answered for the test to read. */
#include "mods/runtime/psx_mod_plugin.h"

int c_plugin_answers[8];
int c_plugin_activations;
int c_plugin_second_activations;
int c_plugin_resets;

static void activate(void) { c_plugin_activations++; }
static void activate_again(void) { c_plugin_second_activations++; }
static void reset(void) { c_plugin_resets++; }
static void on_entry(CPUState* cpu, uint32_t address) { (void)cpu; (void)address; }
static int on_filter(CPUState* cpu, uint32_t address) { (void)cpu; (void)address; return 1; }

__attribute__((constructor)) static void register_plugin(void)
{
    c_plugin_answers[0] = psx_mod_register_activation_plugin("c-plugin", activate);
    c_plugin_answers[1] = psx_mod_register_activation_plugin("c-plugin", activate_again);
    c_plugin_answers[2] = psx_mod_register_session_reset_plugin("c-reset-only", reset);
    c_plugin_answers[3] = psx_mod_register_function_entry_plugin("c-hooks", 0x80012340u, on_entry);
    c_plugin_answers[4] = psx_mod_register_function_filter_plugin("c-hooks", 0x00012340u, on_filter);
    c_plugin_answers[5] = psx_mod_register_guest_function_plugin("c-hooks", 0x8F000000u, on_entry);
    c_plugin_answers[6] = psx_mod_register_instruction_plugin("c-hooks", 0x807FFFFCu, 0x03E00008u, on_entry);
    c_plugin_answers[7] = psx_mod_register_vblank_plugin(0, activate);
}
