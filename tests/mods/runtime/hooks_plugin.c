/* The guest-hook tests' plugin: plain C against the plugin headers alone, built as a shared
 * object with the guest program's addresses and instruction words handed in as macros
 * (HOOK_ADD, HOOK_TRIPLE, HOOK_SITE, HOOK_HELPER; SITE_WORD, SLOT_WORD: the words at
 * HOOK_SITE and HOOK_SITE + 4). Its constructor registers the main scenario; the test
 * registers a scenario again after emptying the registry. What the callbacks saw is kept in
 * the exported variables below. */
#include <string.h>

#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_plugin.h"

/* The CPU state begins with the 32 general registers, then pc, hi and lo (its layout is
 * fixed for generated code). */
enum { V0 = 2, A0 = 4, RA = 31, PC = 32, HI = 33, LO = 34, KEPT = 35 };
static uint32_t* regs(CPUState* cpu) { return (uint32_t*)(void*)cpu; }

char hooks_plugin_log[256];
int hooks_plugin_finish_answer = -1;
int hooks_plugin_vblanks;
int hooks_plugin_replace_slot; /* hook_add's entry puts another word in the site's delay slot */
uint32_t hooks_plugin_outer_result, hooks_plugin_inner_result;
int hooks_plugin_outer_kept, hooks_plugin_inner_kept;

static void note(const char* s)
{
    if (strlen(hooks_plugin_log) + strlen(s) < sizeof hooks_plugin_log)
        strcat(hooks_plugin_log, s);
}

static void add_a(CPUState* cpu, uint32_t address)
{
    (void)cpu;
    (void)address;
    note("A");
    if (hooks_plugin_replace_slot) /* xori v0,a0,0x66 in place of xori v0,a0,0x55 */
        psx_mod_write_code_word(HOOK_SITE + 4, (SLOT_WORD & 0xFFFF0000u) | 0x66u);
}
static void add_b(CPUState* cpu, uint32_t address)
{
    (void)cpu;
    (void)address;
    note("B");
}
static void triple_finish(CPUState* cpu, uint32_t address)
{
    (void)address;
    note("F");
    regs(cpu)[V0] = 99;
    psx_mod_finish_function(cpu);
}
static void triple_late(CPUState* cpu, uint32_t address)
{
    (void)cpu;
    (void)address;
    note("late");
}
static int helper_filter(CPUState* cpu, uint32_t address)
{
    (void)address;
    note("H");
    regs(cpu)[V0] = 7;
    return 1;
}
static void synthetic(CPUState* cpu, uint32_t address)
{
    (void)address;
    regs(cpu)[V0] = regs(cpu)[A0] * 10;
}
static void site(CPUState* cpu, uint32_t address)
{
    (void)address;
    note("I");
    hooks_plugin_finish_answer = psx_mod_finish_function(cpu);
}
/* At the delay slot: the instruction then runs with the changed argument. */
static void slot(CPUState* cpu, uint32_t address)
{
    (void)address;
    note("J");
    regs(cpu)[A0] = 2;
}
static void count_vblank(void) { hooks_plugin_vblanks++; }

/* A guest call with hi and lo set first; kept: every register, pc, hi and lo came back. */
static uint32_t call_kept(CPUState* cpu, uint32_t fn, uint32_t a0, uint32_t seed, int* kept)
{
    uint32_t before[KEPT], result;
    regs(cpu)[HI] = seed;
    regs(cpu)[LO] = ~seed;
    memcpy(before, regs(cpu), sizeof before);
    result = psx_mod_call_guest(cpu, fn, regs(cpu)[RA], a0, 2, 3, 4);
    *kept = memcmp(before, regs(cpu), sizeof before) == 0;
    return result;
}
/* hook_add's entry calls hook_triple, whose entry calls hook_helper: nested guest calls. */
static void add_calls(CPUState* cpu, uint32_t address)
{
    (void)address;
    hooks_plugin_outer_result = call_kept(cpu, HOOK_TRIPLE, 5, 0x1111, &hooks_plugin_outer_kept);
}
static void triple_calls(CPUState* cpu, uint32_t address)
{
    (void)address;
    hooks_plugin_inner_result = call_kept(cpu, HOOK_HELPER, 1, 0x2222, &hooks_plugin_inner_kept);
}

/* 0: hooks of every kind; 1: nested guest calls. The number of refusals. */
int hooks_plugin_register(int scenario)
{
    int refused = 0;
    refused += !psx_mod_register_guest_function_plugin("t-a", 0x8F000000u, synthetic);
    refused += !psx_mod_register_vblank_plugin("t-a", count_vblank);
    if (scenario == 1) {
        refused += !psx_mod_register_function_entry_plugin("t-a", HOOK_ADD, add_calls);
        refused += !psx_mod_register_function_entry_plugin("t-a", HOOK_TRIPLE, triple_calls);
        return refused;
    }
    /* Under t-b first: the plan's order, not this one, decides. */
    refused += !psx_mod_register_function_entry_plugin("t-b", HOOK_ADD, add_b);
    refused += !psx_mod_register_function_entry_plugin("t-a", HOOK_ADD, add_a);
    refused += !psx_mod_register_function_entry_plugin("t-a", HOOK_TRIPLE, triple_finish);
    refused += !psx_mod_register_function_entry_plugin("t-b", HOOK_TRIPLE, triple_late);
    refused += !psx_mod_register_function_filter_plugin("t-b", HOOK_HELPER, helper_filter);
    refused += !psx_mod_register_instruction_plugin("t-a", HOOK_SITE, SITE_WORD, site);
    refused += !psx_mod_register_instruction_plugin("t-b", HOOK_SITE + 4, SLOT_WORD, slot);
    return refused;
}

__attribute__((constructor)) static void load(void) { hooks_plugin_register(0); }
