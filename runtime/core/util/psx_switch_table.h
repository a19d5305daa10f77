// The table of environment switches: one row per PSX_ variable the program reads, with its
// rule, default, range, one-line meaning and the folder that reads it. Read through
// psx_switches.h; psx-run --list-switches prints it.
//
// Adding a switch is one row below (in its owner's group); its reader then names it as the
// user writes it, psx_switch_on("PSX_NEW_SWITCH"), which the compiler checks against the rows.
#pragma once

#include <cstdint>

// How a switch's text becomes its value. Flags give 0 or 1; unset means the variable is
// not in the environment.
enum PsxSwitchRule : uint8_t {
    // Looks at the first character alone, so "0", "00" and "01" are off, while "1", "yes" and even
    // "off" or "no" are on. Someone who writes the word "off" therefore turns the switch on. The
    // enumerators have no explicit numbers: their position gives the value, so a rule inserted in
    // the middle renumbers those after it.
    PSX_SWITCH_FLAG,              // the house rule: off when unset, empty or beginning with "0"
    // Differs from the house rule just where there is no text: unset or empty is off there and on
    // here, while "0" is off and "2" is on under both. Words such as "off" or "no" leave it on,
    // because they do not begin with "0". It suits behaviour that is normally active, such as the
    // instruction-cache model of PSX_ICACHE.
    PSX_SWITCH_ON_UNLESS_0,       // on unless the value begins with "0" (unset, empty: on)
    // Stricter than the house rule: "1" and "10" turn it on, while "yes", "true", "2" and "01"
    // leave it off, although the house rule would accept the first three. Moving a row between the
    // two rules changes what existing settings do, even though the default of 0 stays the same.
    PSX_SWITCH_ON_IF_1,           // on only when the value begins with "1"
    // The whole text is compared, not its first character, so "00" and "0x0" stay on here but
    // would be off under PSX_SWITCH_ON_UNLESS_0. One row uses it, PSX_SPU_SAMPLE_EVENTS; giving
    // that row the more common rule would change the outcome for such texts.
    PSX_SWITCH_ON_UNLESS_EXACTLY_0, // on unless the value is exactly "0"
    // Has three results, so a reader must test for -1 before using the value as a condition,
    // because -1 counts as true in C++. For PSX_REWIND, "0" gives 0, "1" gives 1, and unset or
    // empty gives -1, which leaves the launcher's choice in force. Setting the variable to an
    // empty string is thus no way to switch the feature off.
    PSX_SWITCH_FLAG_OR_OWNER,     // a non-empty value decides ("0..." off, else on); else -1,
                                  // and the owner applies its own default
    PSX_SWITCH_INT_CLAMPED,       // decimal; unset or empty: the default; clamped to min..max
                                  // (text that is no number counts as 0)
    PSX_SWITCH_INT_IN_RANGE,      // decimal in min..max; anything else: the default
    // Taken where the other rules do not fit the accepted forms: PSX_RB_SPU_DIG_REGS_ONLY wants
    // exactly "1", while PSX_SWITCH_ON_IF_1 would also accept "10", and PSX_SCREEN takes words.
    // The row can only describe the syntax in its `takes` text and cannot enforce it, so a change
    // to the owner's parser has to be carried over to the row by hand.
    PSX_SWITCH_TEXT,              // the text itself, parsed by its owner
};

// A plain aggregate of numbers and pointers to string literals, so rows can be compile-time
// constants and own nothing that must be freed. The helpers below fill it by position, so a member
// added or moved here has to be matched in all four of them. Neighbouring members often share a
// type (three int64_t in a row, then four strings), and the compiler would accept swapped values
// without complaint.
struct PsxSwitchRow {
    // The full name as the user sets it, prefix included. Not every row begins with PSX_: the
    // network library's rows begin with SKNT_, so code that walks the table should not assume or
    // strip a prefix. Keep it unique, because a second row of the same name would leave two rules
    // and two defaults for one variable.
    const char* name;    // the environment variable
    // Decides which of the other members carry information: min and max belong to the two integer
    // rules, `takes` to the text rule, and for the flag rules the default follows from the rule
    // itself. Changing the rule of a row therefore usually means changing the helper that builds
    // it too.
    PsxSwitchRule rule;
    // Holds 0 or 1 for a plain flag, -1 for a flag left to its owner, the number itself for an
    // integer, and a filler 0 for text. With PSX_SWITCH_INT_IN_RANGE it may lie outside the range
    // on purpose: PSX_LOAD_SLOT has -1 with a range of 0..11, so "no slot" cannot be confused with
    // slot 0.
    int64_t fallback;    // the value when unset (and whatever the rule sends to the default)
    // Both ends belong to the range. They are 64 bits wide because some limits do not fit a signed
    // 32-bit integer, such as 4294967295 for PSX_PRECISE_MARGIN. PSX_FIBER_STACK_KB stops at
    // INT64_MAX / 1024, which is 9007199254740991, so that turning KiB into bytes by multiplying
    // by 1024 still fits int64_t.
    int64_t min, max;    // integer rules: the range
    // Null means the fallback number speaks for itself. It is filled in where the number would
    // mislead: PSX_LOAD_SLOT shows "none" in place of -1, and PSX_GL_MAX_DIM shows "the GPU's" in
    // place of 0. It is wording for the list and sets nothing, so whoever changes a default has to
    // change this text as well.
    const char* shown;   // the default as --list-switches shows it, when not the value itself
    // Null in rows built by the flag and integer helpers, since psx_text is the one that sets it;
    // code that prints it has to check for null first. Integer rows express their limits through
    // min and max instead. The wording may also say what happens to values outside the accepted
    // set, as the rewind rows do with "above 60 or negative is 60".
    const char* takes;   // text rule: what the owner accepts
    // Keep it free of line breaks, as it is meant to fit a list entry. A long text may be split
    // into adjacent literals, which the compiler joins without adding anything, so the space at
    // the seam must be written out, as in PSX_RUNTIME_PERF_DIAG. For switches that are normally
    // on, it is helpful to say what "off" does, as PSX_ICACHE and PSX_MMIO_WAIT do.
    const char* meaning; // one line
    const char* owner;   // the folder that reads it
};

// For the flag rules with two results. The default is worked out from the rule instead of being
// passed in, so a row cannot claim a default that contradicts its rule. The parameter accepts any
// rule, though: PSX_SWITCH_FLAG_OR_OWNER given here would produce a default of 0 where -1 is
// needed, which is why that rule has a helper of its own.
constexpr PsxSwitchRow psx_flag(const char* name, PsxSwitchRule rule, const char* meaning, const char* owner)
{
    // These two rules count an unset variable as on; the remaining flag rules count it as off.
    // PSX_ICACHE thus gets 1 and PSX_HEADLESS gets 0. A new rule that is on by default must be
    // added to this test, or its rows would carry and show a default of 0 while the rule itself
    // means on.
    const bool on = rule == PSX_SWITCH_ON_UNLESS_0 || rule == PSX_SWITCH_ON_UNLESS_EXACTLY_0;
    // The range is fixed at 0..1, and both `shown` and `takes` stay null because the number and
    // the rule already say everything. PSX_HEADLESS, for example, becomes the rule PSX_SWITCH_FLAG
    // with fallback 0, min 0 and max 1, followed by the two nulls, its meaning and "host/startup".
    return {name, rule, on ? 1 : 0, 0, 1, nullptr, nullptr, meaning, owner};
}

// Takes no rule, since there is just one it can stand for, and makes `shown` mandatory, since a
// bare -1 would tell the user nothing about who decides. Typical texts name the deciding place,
// such as "the settings" or "the configured choice". The four parameters are all strings, so two
// of them in the wrong order would still compile; check the order against a neighbouring row.
constexpr PsxSwitchRow psx_flag_or_owner(const char* name, const char* shown, const char* meaning, const char* owner)
{
    // The minimum is -1, not 0, so that the range covers the "owner decides" result together with
    // off and on. The fallback has to stay equal to the -1 that the rule gives for unset or empty
    // text, because owners recognise that value as the sign to apply their own default.
    return {name, PSX_SWITCH_FLAG_OR_OWNER, -1, -1, 1, shown, nullptr, meaning, owner};
}

// The rule chosen here matters as much as the limits. A text of "500" gives 120 for
// PSX_RB_SELFCHECK_SPAN, which is clamped to 4..120, but gives the default 2 for
// PSX_NET_FMV_PRESENT_DIV, which must lie in 1..8. Text that is no number counts as 0 under
// clamping, so "abc" gives the minimum 4 for the span and not its default 32. `shown` comes last
// so that ordinary rows can leave it out.
constexpr PsxSwitchRow psx_int(const char* name, PsxSwitchRule rule, int64_t fallback, int64_t min, int64_t max,
                               const char* meaning, const char* owner, const char* shown = nullptr)
{
    // The numbers pass through without any check that min is at most max or that the default lies
    // between them. The clamped rows below keep their default inside the limits. Among the
    // in-range rows a default outside them is a deliberate mark for "not set", like -1 with 0..3
    // for PSX_SAME_THREAD_RESTORE, so a check added here would have to allow it.
    return {name, rule, fallback, min, max, shown, nullptr, meaning, owner};
}

// Mind the order: `takes` comes before `shown` here, while the struct has them the other way
// round. Both are strings, so a swap compiles and merely makes the list describe the default as
// the syntax. For PSX_SCREEN the first is the word list beginning with "raw" and the second is
// "the configured screen".
constexpr PsxSwitchRow psx_text(const char* name, const char* takes, const char* shown, const char* meaning,
                                const char* owner)
{
    // Swaps `shown` and `takes` into the member order of the struct. The 0, 0 and 1 are fillers
    // and say nothing about accepted values: PSX_GCP_PERIOD shows "4096" while its numeric
    // fallback is 0. The true default of a text switch is applied by the owner that parses it, so
    // editing the shown text here changes the list and not the behaviour.
    return {name, PSX_SWITCH_TEXT, 0, 0, 1, shown, takes, meaning, owner};
}

// The largest signed 32-bit value, 2^31 - 1, used as the upper limit of rows whose result should
// fit such an integer. Rows that also accept negative numbers write their minimum as minus this
// value minus 1, which is -2147483648, the lowest 32-bit value; the constant is 64 bits wide, so
// that arithmetic cannot overflow.
inline constexpr int64_t k_psx_switch_i32_max = 2147483647;

// Being constexpr, the rows exist before any code runs, need no lock and can be searched by the
// compiler; being inline, they form one table for all the sources that include this header. The
// size follows from the rows, so adding one needs no other edit here. The SKNT_ rows are different
// in kind: the network library reads those variables itself, so changing a rule or default here
// alters the list but not the library, and both places have to be kept in step.
inline constexpr PsxSwitchRow k_psx_switches[] = {
    // runtime/core/cpu
    psx_flag("PSX_LOAD_DELAY", PSX_SWITCH_ON_UNLESS_0, "load-delay timing; off: timed loads charge and arm nothing",
             "runtime/core/cpu"),
    psx_int("PSX_POLL_PROOF", PSX_SWITCH_INT_CLAMPED, 0, 0, k_psx_switch_i32_max,
            "extra cycles charged for every timed RAM read (0: none)", "runtime/core/cpu"),
    psx_flag("PSX_ICACHE", PSX_SWITCH_ON_UNLESS_0,
             "instruction-cache model; off: fetches cost nothing and isolated stores change nothing",
             "runtime/core/cpu"),
    psx_flag("PSX_EVENT_STEP_CONSERVATIVE", PSX_SWITCH_ON_IF_1,
             "every cycle charge takes the exact device-stepping path", "runtime/core/cpu"),
    // runtime/core/bus
    psx_flag("PSX_MMIO_WAIT", PSX_SWITCH_ON_UNLESS_0, "wait states of device-register reads; off: all cost 0",
             "runtime/core/bus"),
    psx_flag("PSX_QUAV_CARD_EVCB_PROTECT", PSX_SWITCH_ON_IF_1, "the memory-card event-callback store guard",
             "runtime/core/bus"),
    psx_flag("PSX_KERNEL_BLESS", PSX_SWITCH_ON_UNLESS_0,
             "kernel code copied from the BIOS ROM and unchanged in RAM may run translated", "runtime/core/bus"),
    psx_flag("PSX_KERNEL_PATCH_RANGES", PSX_SWITCH_ON_UNLESS_0,
             "blessing skips the backend's patch ranges; off: the whole kernel body must match", "runtime/core/bus"),
    psx_flag("PSX_FORCE_INTERP", PSX_SWITCH_FLAG,
             "all RAM above 0xFFFF counts as written and no game text runs native", "runtime/core/bus"),
    psx_flag("PSX_SHELLWIN_INTERP", PSX_SWITCH_FLAG, "RAM 0x30000 up to 0x5B000 counts as written",
             "runtime/core/bus"),
    // runtime/core/irq
    psx_flag("PSX_FAIL_FAST_UNKNOWN_DISPATCH", PSX_SWITCH_ON_UNLESS_0,
             "an unresolvable dispatch target stops the run; off: recorded, the run goes on at pc 0",
             "runtime/core/irq"),
    psx_flag("PSX_SPU_SAMPLE_EVENTS", PSX_SWITCH_ON_UNLESS_EXACTLY_0,
             "SPU sample events (mid-frame audio pumps every 768 cycles)", "runtime/core/irq"),
    psx_flag_or_owner("PSX_HLE_SCHEDULER", "the game's default (HLE)",
                      "guest threads on the deterministic scheduler; off: on host fibers", "runtime/core/irq"),
    psx_int("PSX_FIBER_STACK_KB", PSX_SWITCH_INT_CLAMPED, 1024, 256, INT64_MAX / 1024,
            "stack size in KiB of each guest-thread fiber", "runtime/core/irq"),
    psx_flag("PSX_IDLE_SKIP", PSX_SWITCH_ON_IF_1, "skips the guest's idle-wait loops", "runtime/core/irq"),
    psx_flag("PSX_IDLE_SKIP_EXT", PSX_SWITCH_ON_IF_1, "idle skipping also takes store-counter loops",
             "runtime/core/irq"),
    psx_flag("PSX_DEFER_SWITCH", PSX_SWITCH_ON_UNLESS_0,
             "a thread switch asked for inside a nested dispatch waits for it; off: made at once", "runtime/core/irq"),
    psx_int("PSX_EXC_CLEAR_RESUME_LATCH", PSX_SWITCH_INT_CLAMPED, 1, -k_psx_switch_i32_max - 1, k_psx_switch_i32_max,
            "not 0: the changed-RAM safe resume pc is cleared while an exception handler runs", "runtime/core/irq"),
    psx_int("PSX_SAME_THREAD_RESTORE", PSX_SWITCH_INT_IN_RANGE, -1, 0, 3,
            "mode of the same-thread decision after an exception handler", "runtime/core/irq", "automatic"),
    psx_text("PSX_GCP_PERIOD", "an unsigned number in any C base (0x..., 0...)", "4096",
             "guest cycles between two samples of the guest cycle profile", "runtime/core/irq"),
    // runtime/dispatch
    psx_flag("PSX_DIRTY_ENTRY_POLL", PSX_SWITCH_ON_UNLESS_0, "interrupt check on entry to changed-RAM code",
             "runtime/dispatch"),
    psx_int("PSX_RECURSION_LIMIT", PSX_SWITCH_INT_CLAMPED, 256, 32, k_psx_switch_i32_max,
            "dispatcher nesting depth past which the recursion guard stops the run", "runtime/dispatch"),
    psx_flag("PSX_FNTRACE_ALL", PSX_SWITCH_FLAG, "the function-entry trace records every dispatch",
             "runtime/dispatch"),
    psx_flag("PSX_PRECISE_SLICE", PSX_SWITCH_ON_IF_1,
             "translated blocks near an interrupt or device event run interpreted, delivering it at its instruction",
             "runtime/dispatch"),
    psx_flag("PSX_PRECISE_ALWAYS", PSX_SWITCH_ON_IF_1, "with precise slicing on, every translated block is sliced",
             "runtime/dispatch"),
    psx_int("PSX_PRECISE_MARGIN", PSX_SWITCH_INT_CLAMPED, 0, 0, 4294967295,
            "cycles added to a block's length when deciding whether the next event is within its reach",
            "runtime/dispatch"),
    psx_text("PSX_XPROBE_WATCH", "numbers in any C base, separated by blanks, tabs, commas or semicolons", "none",
             "guest addresses whose dispatcher calls from native code the boundary probe notes (at most 32)",
             "runtime/dispatch"),
    psx_int("PSX_XPROBE_FRAME_TRIP", PSX_SWITCH_INT_CLAMPED, 0, -k_psx_switch_i32_max - 1, k_psx_switch_i32_max,
            "1 or more: the boundary probe stops the run when a frame has more crossings", "runtime/dispatch"),
    psx_int("PSX_XPROBE_STK_KB", PSX_SWITCH_INT_CLAMPED, 0, -k_psx_switch_i32_max - 1, k_psx_switch_i32_max,
            "1 or more: the boundary probe stops the run when the mixed host stack passes this many KiB",
            "runtime/dispatch"),
    psx_int("PSX_XPROBE_WARMUP", PSX_SWITCH_INT_CLAMPED, 0, -k_psx_switch_i32_max - 1, k_psx_switch_i32_max,
            "first frame at which the boundary probe may stop the run", "runtime/dispatch"),
    // runtime/dispatch/interp
    psx_flag("PSX_MIXED_OWNER", PSX_SWITCH_ON_UNLESS_0,
             "host-stack watermark check on calls between the interpreter and translations",
             "runtime/dispatch/interp"),
    psx_int("PSX_MIXED_STACK_KB", PSX_SWITCH_INT_CLAMPED, 700, 64, 4294967295,
            "host stack in KiB past which nested interpreter and translated frames unwind",
            "runtime/dispatch/interp"),
    // runtime/gpu
    psx_flag("PSX_POLLHACK_VBLANK", PSX_SWITCH_ON_IF_1, "1000 GPUSTAT reads without a vblank inject one",
             "runtime/gpu"),
    psx_flag("PSX_NET_VRAM_DIRTY_VERIFY", PSX_SWITCH_FLAG,
             "the snapshot VRAM mirror is checked against a full read-back", "runtime/gpu"),
    psx_text("PSX_SCREEN", "raw, crt, composite, trinitron", "the configured screen",
             "screen colour model of displayed pixels; other words leave the configured one", "runtime/gpu"),
    // runtime/media/audio
    psx_flag("CORVANE_AUDIO_LEGACY", PSX_SWITCH_FLAG,
             "host audio is queued to the device at 44,100 Hz without the rate-adaptive buffer",
             "runtime/media/audio"),
    // runtime/media/spu
    psx_text("PSX_AUDIO_SHADOW", "a first letter of 1, y, t or o turns it on; anything else off", "the spu_hq setting",
             "the float shadow mixer, over the spu_hq setting", "runtime/media/spu"),
    // runtime/ports
    psx_flag("PSX_SIO_PAD_SYNC_RX", PSX_SWITCH_ON_IF_1,
             "pad bytes are answered at the DATA write, the acknowledge pulse 1,258 cycles later",
             "runtime/ports"),
    psx_text("PSX_DEV_INPUT", "1, on, yes, true (any case)", "off",
             "player 1 is also driven by every connected gamepad", "runtime/ports"),
    psx_text("PSX_HOLD_PADS", "hex words PORT1[,PORT2]", "no hold",
             "the pad words held on the ports after every sampling (a second word plugs port 2)",
             "runtime/ports"),
    // runtime/gpu/ws
    psx_flag("PSX_WS_FORCE_2D", PSX_SWITCH_ON_IF_1,
             "every frame counts as gameplay and 2D scenes never ask for plain 4:3", "runtime/gpu/ws"),
    // runtime/overlay
    psx_flag("PSX_OVERLAY_CACHE_INVENTORY", PSX_SWITCH_FLAG,
             "every overlay cache scan prints the modules it indexed to standard error", "runtime/overlay"),
    // runtime/snapshot
    psx_text("PSX_RB_SNAP_AUDIT", "a folder", "no audit",
             "rollback snapshots write one line per save (section ids and CRCs) to snap-audit-pN.txt there",
             "runtime/snapshot"),
    psx_text("PSX_RB_SPU_DIG_REGS_ONLY", "exactly 1", "off",
             "the SPU and aux rollback digests leave SPU RAM out", "runtime/snapshot"),
    psx_text("PSX_NETPLAY_LOAD_TRACE", "exactly 1", "off",
             "save-state loads print a digest line at each stage", "runtime/snapshot"),
    psx_flag_or_owner("PSX_REWIND", "the launcher's choice", "rewind snapshots on or off", "runtime/snapshot"),
    psx_text("PSX_REWIND_INTERVAL", "frames (0 is 1, above 60 or negative is 60), snapped to 1, 4, 8, 12, 15",
             "the launcher's, else 15", "frames between rewind captures", "runtime/snapshot"),
    psx_text("PSX_REWIND_FMV_INTERVAL", "frames (0 is 1, above 16 or negative is 16)", "4",
             "frames between rewind captures while a movie or 24-bit picture plays", "runtime/snapshot"),
    psx_text("PSX_REWIND_DEPTH", "snapshots (0 to 4 are 4, above 200 or negative is 200), snapped to 50, 100, 150, 200",
             "the launcher's, else 50", "rewind snapshots kept", "runtime/snapshot"),
    psx_flag("PSX_RB_SELFCHECK", PSX_SWITCH_FLAG, "the determinism self-check replays windows of frames",
             "runtime/snapshot"),
    psx_int("PSX_RB_SELFCHECK_INTERVAL", PSX_SWITCH_INT_CLAMPED, 600, 120, 1000000,
            "self-check frames between the end of one window and the next", "runtime/snapshot"),
    psx_int("PSX_RB_SELFCHECK_SPAN", PSX_SWITCH_INT_CLAMPED, 32, 4, 120, "self-check frames per window",
            "runtime/snapshot"),
    psx_int("PSX_RB_SELFCHECK_FAULT", PSX_SWITCH_INT_CLAMPED, 0, 0, k_psx_switch_i32_max,
            "non-zero: the self-check injects one known digest fault after replay 1", "runtime/snapshot"),
    psx_int("PSX_RB_SELFCHECK_PRIME", PSX_SWITCH_INT_CLAMPED, 1, 0, 4, "self-check warm-up replays per window",
            "runtime/snapshot"),
    psx_int("PSX_RB_SELFCHECK_MASH", PSX_SWITCH_INT_CLAMPED, 0, 0, k_psx_switch_i32_max,
            "non-zero: pseudo-random pad input while the self-check is not replaying", "runtime/snapshot"),
    psx_int("PSX_RB_SELFCHECK_MASH_RATE", PSX_SWITCH_INT_CLAMPED, 75, 1, 100,
            "percent of new mash pad words that press buttons", "runtime/snapshot"),
    psx_int("PSX_RB_SELFCHECK_MASH_SEED", PSX_SWITCH_INT_CLAMPED, 12648430, 1, 4294967295LL,
            "seed of the mash input generator", "runtime/snapshot"),
    psx_flag("PSX_PARITY_TRACE", PSX_SWITCH_FLAG, "the parity trace records every dispatch and thread switch",
             "runtime/snapshot"),
    psx_text("PSX_PARITY_TCB", "a guest address in hex", "0xA000E35C",
             "the parity trace records only this BIOS thread (0: every thread)", "runtime/snapshot"),
    psx_text("PSX_PARITY_TRIGGER", "a guest address in hex", "0x800CD3F8",
             "a dispatch of this function freezes the parity trace (0: none)", "runtime/snapshot"),
    psx_text("PSX_PARITY_WATCH", "up to six guest addresses in hex, separated by commas or blanks", "none",
             "guest words whose values and last writers the parity trace keeps", "runtime/snapshot"),
    psx_flag("PSX_DEVTRACE", PSX_SWITCH_FLAG, "the device trace records every interrupt raised",
             "runtime/snapshot"),
    // render/gl
    psx_flag("PSX_DYNRES_TIMING", PSX_SWITCH_FLAG,
             "each dynamic-resolution step finishes the GL queue between phases and prints its timing", "render/gl"),
    psx_int("PSX_GL_MAX_DIM", PSX_SWITCH_INT_IN_RANGE, 0, 1, k_psx_switch_i32_max,
            "OpenGL surface edge limit in pixels, when below the GPU's own", "render/gl", "the GPU's"),
    psx_text("PSX_GL_VRAM_BUDGET_MB", "MiB in decimal digits (0: no budget)", "2048",
             "memory budget of the OpenGL scaled VRAM surface; any other text gives the default", "render/gl"),
    psx_text("PSX_GL_HIRES_WINDOW", "first character 1 forces, 0 forbids", "allowed",
             "OpenGL high-resolution windows (VRAM at 1x, the displayed columns at the internal scale)",
             "render/gl"),
    psx_flag("PSX_GL_WIDE_STENCIL_FULL", PSX_SWITCH_ON_IF_1,
             "OpenGL native-wide mask stencils are rebuilt whole, never deferred", "render/gl"),
    psx_flag("PSX_RUNTIME_PERF_DIAG", PSX_SWITCH_FLAG,
             "runtime performance diagnostics: the host frame's cadence line and bench window, the OpenGL "
             "renderer's upload counts and times", "render/gl"),
    psx_text("PSX_PGXP_DEPTH_TOL", "a decimal number, clamped to 0..0.5", "0.02",
             "relative depth tolerance of the OpenGL precise depth test", "render/gl"),
    psx_text("PSX_PGXP_DEPTH_NEAR", "a decimal number (GTE depth units)", "1024",
             "triangles with a vertex nearer than this are not depth-tested", "render/gl"),
    psx_text("PSX_PGXP_SEAM_PX", "a decimal number of output pixels (negative: 0)", "1",
             "width of the fine seam expansion of depth-tested triangles", "render/gl"),
    psx_text("PSX_PGXP_TRI_LOG", "a file name (up to 399 characters)", "no log",
             "precise triangles are logged to it while a file of that name plus \".on\" exists", "render/gl"),
    // runtime/gte
    psx_flag_or_owner("PSX_GEOMETRY_CORRECTION", "the settings", "when set, decides GTE geometry correction",
                      "runtime/gte"),
    psx_flag_or_owner("PSX_PERSPECTIVE_TEXTURING", "the settings", "when set, decides perspective-correct texturing",
                      "runtime/gte"),
    psx_flag_or_owner("PSX_PGXP_CPU_MODE", "the settings", "when set, decides PGXP tracking through CPU arithmetic",
                      "runtime/gte"),
    psx_flag_or_owner("PSX_PGXP_CULLING", "the mod's request",
                      "when set, decides precise culling (never without geometry correction or in netplay)",
                      "runtime/gte"),
    psx_flag("PSX_GL_PRESENT_PROBE", PSX_SWITCH_ON_IF_1,
             "the OpenGL presentation ring samples the window and surface pixels of every present", "render/gl"),
    psx_int("PSX_PRESENT_SHOT_BURST", PSX_SWITCH_INT_CLAMPED, 0, 0, 240,
            "a screenshot request takes this many consecutive swaps (0: single shots)", "render/gl"),
    psx_flag("PSX_PRESENT_SHOT_GENERATED", PSX_SWITCH_FLAG,
             "OpenGL screenshot requests wait for a generated frame", "render/gl"),
    psx_flag("PSX_GL_INTERP_DIAG", PSX_SWITCH_FLAG, "temporal blending prints its cadence every 5 s", "render/gl"),
    psx_flag("PSX_DYNRES_GPU_TIMER", PSX_SWITCH_ON_UNLESS_0,
             "the render thread's frame costs include GPU time from timer queries", "render/gl"),
    psx_flag("PSX_FRAME_GEN_FORCE", PSX_SWITCH_ON_IF_1,
             "frame generation plans every real frame, past holds, breaker, cost and camera checks", "render/gl"),
    psx_int("PSX_RP_DEBUG", PSX_SWITCH_INT_CLAMPED, 0, -k_psx_switch_i32_max - 1, k_psx_switch_i32_max,
            "depth reprojection's debug picture: 1 warped pixels coloured by source position, 2 the class image",
            "render/gl"),
    psx_text("PSX_RP_NOPREV", "any text; \"0\" or empty: off", "off",
             "depth reprojection takes matched HUD pixels from the real frame, not the previous one", "render/gl"),
    // render/textures
    psx_text("CORVANE_HD_TEXTURE_ROOT", "a folder", "none",
             "the Hashes.ini texture pack opened when none is named (read at each opening)", "render/textures"),
    // mods/runtime
    psx_text("CORVANE_XDELTA3", "a program path", "xdelta3 beside the executable",
             "the xdelta3 decoder that builds derived disc images (read at each build)", "mods/runtime"),
    // host/diag
    psx_flag("PSX_PRESENT_IMAGE_RING", PSX_SWITCH_ON_UNLESS_0,
             "thumbnails of the last 600 presented frames for the debug server; 0: none kept", "host/diag"),
    // host/frame
    psx_text("PSX_FAST_FORWARD_SPEED", "2..16, or \"max\"/\"MAX\"/\"0\" for no cap", "4",
             "fast-forward multiplier; any other text gives the default", "host/frame"),
    psx_flag("PSX_FPS_TELEMETRY", PSX_SWITCH_FLAG, "the FPS readout in the title, the status line and stderr",
             "host/frame"),
    psx_flag("PSX_RUMBLE_TRACE", PSX_SWITCH_FLAG, "one line on stderr per pad motor change (also headless)",
             "host/frame"),
    psx_int("PSX_FRAME_REPORT_MS", PSX_SWITCH_INT_IN_RANGE, 0, 1, k_psx_switch_i32_max,
            "interval of the frame report line on stdout", "host/frame", "off"),
    psx_text("PSX_RUNTIME_PERF_DIAG_MS", "decimal milliseconds, clamped to 250..600000", "5000",
             "interval of the runtime cadence line (with PSX_RUNTIME_PERF_DIAG)", "host/frame"),
    psx_text("PSX_BENCH_WINDOW", "start:end in frames, start >= 1, end > start", "none",
             "one [BENCH] line over those frames (with PSX_RUNTIME_PERF_DIAG)", "host/frame"),
    psx_int("PSX_NET_FMV_PRESENT_DIV", PSX_SWITCH_INT_IN_RANGE, 2, 1, 8,
            "netplay 24-bit movies present one frame in this many", "host/frame"),
    // host/present
    psx_text("PSX_HOST_REFRESH_HZ", "a decimal number above 0", "the display mode's rate",
             "the panel's refresh rate the present cadence assumes", "host/present"),
    psx_text("PSX_HOST_REFRESH_MAX_HZ", "a decimal number above 0", "the display's fastest mode",
             "the highest refresh rate the panel offers", "host/present"),
    psx_flag("PSX_FRAME_BLEND", PSX_SWITCH_ON_IF_1,
             "the software present shows each frame blended half and half with the last", "host/present"),
    psx_flag("PSX_NETPLAY_TIMING", PSX_SWITCH_FLAG, "netplay present gaps are recorded for the FPS report",
             "host/present"),
    psx_int("PSX_DYNRES_FORCE", PSX_SWITCH_INT_CLAMPED, 0, 0, k_psx_switch_i32_max,
            "dynamic resolution on, held at this level; 0: not forced", "host/present"),
    psx_text("PSX_DYNRES_TRACE", "a file name", "no trace", "dynamic resolution's decisions are written to it",
             "host/present"),
    // netplay/session
    psx_flag("PSX_NETPLAY", PSX_SWITCH_FLAG, "netplay enabled", "netplay/session"),
    psx_text("PSX_NET_SLOT", "decimal", "0", "the local netplay slot", "netplay/session"),
    psx_text("PSX_NET_SLOTS", "decimal", "2", "netplay slot count", "netplay/session"),
    psx_text("PSX_NET_INPUT_PLAYER", "decimal", "-1", "the player whose input this peer sends", "netplay/session"),
    psx_text("PSX_NET_DELAY", "decimal", "2", "netplay input delay in frames", "netplay/session"),
    psx_text("PSX_NET_PREDICTION", "decimal", "4", "netplay prediction frames", "netplay/session"),
    psx_text("PSX_NET_SESSION_ID", "unsigned decimal", "1", "netplay session id", "netplay/session"),
    psx_text("PSX_NET_BIND", "host:port, at most 63 characters", "0.0.0.0:7777", "netplay bind address",
             "netplay/session"),
    psx_text("PSX_NET_PEER", "host:port, at most 63 characters", "none", "netplay peer address", "netplay/session"),
    psx_text("PSX_NET_TRANSPORT", "ice, ICE, lan, LAN", "lan", "netplay transport; other words change nothing",
             "netplay/session"),
    psx_flag("PSX_NET_FORCE_TURN", PSX_SWITCH_FLAG, "netplay relays through TURN", "netplay/session"),
    psx_text("PSX_NET_MODE", "rollback, rb, delay, delay-sync", "rollback",
             "netplay mode; other words change nothing", "netplay/session"),
    psx_flag_or_owner("PSX_NET_GUEST_MEMCARD", "off", "the guest memory card in netplay", "netplay/session"),
    psx_flag_or_owner("PSX_NET_HOST_SPECTATES", "off", "the netplay host spectates", "netplay/session"),
    // netplay/lib: the library reads these itself (netplay/lib/sknt_env.h); they are listed here
    psx_text("SKNT_SIM_LATENCY_MS", "unsigned decimal, at most 2000 (above: the simulator refuses)", "0",
             "the link simulator's receive delay in ms; with SKNT_SIM_LOSS_PCT 0 as well there is no simulator",
             "netplay/lib"),
    psx_text("SKNT_SIM_JITTER_MS", "unsigned decimal, cut to the latency", "0",
             "the link simulator's delay spread in ms either way", "netplay/lib"),
    psx_text("SKNT_SIM_LOSS_PCT", "unsigned decimal, cut to 90", "0",
             "the share of received datagrams the link simulator drops, in per cent", "netplay/lib"),
    psx_text("SKNT_SIM_SEED", "unsigned decimal; 0 or no number: the default", "0x5EED1234",
             "the link simulator's generator seed", "netplay/lib"),
    psx_flag("SKNT_ICE_NO_RELAY_FALLBACK", PSX_SWITCH_FLAG,
             "a session's ICE agent never falls back to TURN relay on its own", "netplay/lib"),
    psx_text("SKNT_ICE_RELAY_FALLBACK_MS", "unsigned decimal, 2000..60000 (else the default)", "5000",
             "ms a session's ICE agent may stall before it restarts in force relay", "netplay/lib"),
    psx_text("SKNT_ICE_RELAY_PRIVATE_MS", "unsigned decimal, 1000..30000 (else the default)", "2500",
             "the earlier relay fall-back while every remote candidate is private", "netplay/lib"),
    psx_text("SKNT_ICE_RELAY_DEAD_MS", "unsigned decimal, 2000..30000 (else the default)", "6000",
             "ms a connected non-relay path may carry nothing before the relay fall-back", "netplay/lib"),
    psx_text("SKNT_HOST_ICE_BIND", "an IPv4 address, at most 63 characters", "none",
             "the host ICE hub's local address for its agents when the lobby names none", "netplay/lib"),
    psx_flag("SKNT_HOST_ICE_NO_STUN", PSX_SWITCH_ON_IF_1, "the host ICE hub's agents gather without a STUN server",
             "netplay/lib"),
    // host/startup
    psx_flag("PSX_HEADLESS", PSX_SWITCH_FLAG, "no window output and no launcher", "host/startup"),
    psx_flag_or_owner("PSX_BIOS_HLE", "game.toml's", "BIOS kernel calls by high-level emulation", "host/startup"),
    psx_flag_or_owner("PSX_BIOS_HLE_KEEP_INTRO", "game.toml's", "the real BIOS intro plays under high-level emulation",
                      "host/startup"),
    psx_flag("PSX_EXIT_HALT", PSX_SWITCH_FLAG, "a guest that ends by itself stops the program as a fatal halt",
             "host/startup"),
    psx_int("PSX_LOAD_SLOT", PSX_SWITCH_INT_IN_RANGE, -1, 0, 11, "the save-state slot loaded once the guest runs",
            "host/startup", "none"),
    // runtime/stubs: the stand-ins' scripts for tests
    psx_flag("PSX_TEST_LOBBY_MATCH", PSX_SWITCH_FLAG, "the lobby stand-in: the first launch is a lobby match",
             "runtime/stubs"),
    psx_int("PSX_TEST_LOBBY_FRAMES", PSX_SWITCH_INT_CLAMPED, 3, 1, k_psx_switch_i32_max,
            "the lobby stand-in ends a lobby match after this many host frames", "runtime/stubs"),
    psx_text("PSX_TEST_LAUNCHER_RESULTS", "decimal answers separated by commas", "none",
             "the launcher stand-in's answers, one per window (0 start, 1 closed; past the list 1)", "runtime/stubs"),
    psx_text("PSX_TEST_LAUNCHER_SETTINGS", "field=value pairs separated by commas", "none",
             "the launcher stand-in changes these settings fields before every start it answers", "runtime/stubs"),
    psx_text("PSX_TEST_LOBBY_BIOS", "openbios, or scph1001 with :CRC-32 in hexadecimal", "none",
             "the lobby stand-in's match capabilities name this session BIOS", "runtime/stubs"),
    psx_flag("PSX_GCS_BATCH", PSX_SWITCH_ON_IF_1, "when set: guest cycle scale batching, replacing game.toml's",
             "host/startup"),
    psx_text("PSX_GUEST_CYCLE_SCALE", "decimal above 0", "game.toml's",
             "guest cycle scale: instructions charge 1/N of their cycles", "host/startup"),
    psx_flag("PSX_GL_FORCE_CPU_PRESENT", PSX_SWITCH_FLAG, "OpenGL presents through the CPU image", "host/startup"),
    psx_text("PSX_OVERLAY_REGION_FLOOR", "an address (C notation), physical at least 0x10000", "the game text end",
             "where RAM counts as overlay code", "host/startup"),
    psx_text("PSX_GTE_FOV_SCALE", "a number above 0, at most 8", "the configured scale",
             "field-of-view scale; other texts are refused with a message", "host/startup"),
    psx_text("PSX_LOW_LATENCY_INPUT", "decimal (0 off)", "the configured choice", "low-latency input",
             "host/startup"),
    psx_text("PSX_VSYNC", "decimal: 0 off, 1 on, 2 variable refresh, -1 adaptive", "the configured mode",
             "vsync mode", "host/startup"),
    psx_text("PSX_SMOOTH_60FPS", "decimal (0 off)", "off", "60 FPS smoothing of repeated frames", "host/startup"),
    psx_text("PSX_FRAME_INTERPOLATION", "decimal (0 off)", "the configured choice", "frame interpolation",
             "host/startup"),
    psx_text("PSX_FRAME_INTERPOLATION_FPS", "decimal: 0, or 90 and above", "the configured rate",
             "frame interpolation rate; other values are ignored", "host/startup"),
    // host/startup: the boot's video set-up, read at each boot
    psx_text("PSX_INTERNAL_RESOLUTION", "native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or lines 2..8640",
             "the configured resolution", "internal-resolution request; other texts are refused with a message",
             "host/startup"),
    psx_text("PSX_SUPERSAMPLE", "1.0..4.0, up to three decimals, an optional x", "1.0",
             "supersampling of the internal-resolution target; other texts are refused with a message",
             "host/startup"),
    psx_text("PSX_AA_MODE", "off, fxaa, fxaa_hq", "the configured mode", "post-process antialiasing (OpenGL)",
             "host/startup"),
    psx_flag_or_owner("PSX_DYNRES", "the configured choice", "dynamic resolution", "host/startup"),
    psx_text("PSX_DYNRES_MIN", "as PSX_INTERNAL_RESOLUTION", "the configured minimum",
             "dynamic resolution's lowest level", "host/startup"),
    psx_text("PSX_TEXTURE_FILTER", "decimal: 0 nearest, 1 bilinear", "the configured filter", "texture filter",
             "host/startup"),
    psx_flag_or_owner("PSX_PGXP_DEPTH", "the configured choice", "PGXP depth buffer (OpenGL)", "host/startup"),
    psx_flag_or_owner("PSX_PGXP_COLOR", "the configured choice", "PGXP colour perspective (OpenGL)",
                      "host/startup"),
    psx_text("PSX_PGXP_SEAM", "decimal", "the configured mode", "PGXP seam mode (OpenGL)", "host/startup"),
    psx_flag_or_owner("PSX_FMV_CHROMA", "the configured choice", "chroma smoothing of movies (OpenGL)",
                      "host/startup"),
    psx_text("PSX_TEXTURE_LOD", "decimal", "the configured level", "texture level of detail (OpenGL)",
             "host/startup"),
    psx_text("PSX_ANISO", "decimal", "the configured level", "texture anisotropy (OpenGL)", "host/startup"),
    psx_flag_or_owner("PSX_ACCURATE_BLENDING", "the configured choice", "accurate blending (OpenGL)",
                      "host/startup"),
    psx_text("PSX_PGXP_DEPTH_THRESHOLD", "a number", "the configured threshold", "PGXP depth threshold (OpenGL)",
             "host/startup"),
    psx_flag_or_owner("PSX_GL_TEXWIN_BATCH", "the renderer's choice", "batching across texture windows (OpenGL)",
                      "host/startup"),
    psx_flag_or_owner("PSX_RENDER_THREAD", "the configured choice", "the OpenGL render thread", "host/startup"),
    psx_flag_or_owner("PSX_PRESENT_THREAD", "the configured choice", "the OpenGL present thread", "host/startup"),
    psx_text("PSX_PRESENT_THREAD_SLOTS", "decimal; below 1: 3", "3", "present-thread slots", "host/startup"),
    psx_flag_or_owner("PSX_FRAME_GEN", "the configured choice", "frame generation", "host/startup"),
    psx_text("PSX_FRAME_GEN_METHOD", "reprojection, redraw", "the configured method",
             "frame generation's method; other texts are ignored with a message", "host/startup"),
    psx_text("PSX_RENDER_THREAD_FRAMES", "decimal; below 1: 2", "2", "frames the render thread may run ahead",
             "host/startup"),
    psx_flag_or_owner("PSX_SCANLINES", "the configured choice", "scanlines", "host/startup"),
    psx_text("PSX_SCANLINE_STRENGTH", "0.0..1.0", "the configured strength",
             "scanline strength; other values are ignored", "host/startup"),
    // runtime/media/cdrom
    psx_flag("PSX_CD_DMA_TRACE", PSX_SWITCH_FLAG, "the CD-ROM event trace records every DMA channel 3 word",
             "runtime/media/cdrom"),
    psx_flag("PSX_POST_LOAD_PROBE", PSX_SWITCH_ON_IF_1,
             "the post-load probe's lines after a snapshot load; the CD-ROM post-load caps print what they clamp",
             "runtime/media/cdrom"),
    psx_flag("PSX_RB_CD_BISECT", PSX_SWITCH_FLAG, "one line on standard error at each CD-ROM read stream start",
             "runtime/media/cdrom"),
    // debug (read only when psx-run --debug-port starts the debug server)
    psx_text("PSX_DEBUG_INITIAL_PAD_TYPE", "0, 1 or 2", "no forced pad",
             "the first pad from cold boot: nothing pressed, sticks centred, this pad type", "debug"),
    psx_text("PSX_RECORD_FRAME", "a frame number (C syntax)", "none", "the frame whose watched RAM reads are recorded",
             "debug"),
    psx_text("PSX_READ_WATCH", "lo,hi (C numbers; hi excluded)", "none", "the physical range of watched RAM reads",
             "debug"),
    psx_text("PSX_ND_INTRO_PROBE", "a number; 2 to 5 choose a list", "none",
             "arms a built-in list of PC probes (not beginning with 0)", "debug"),
    psx_text("PSX_PC_PROBE", "addresses separated by commas or white space", "none", "PC probes armed from boot",
             "debug"),
    psx_text("PSX_CYC_WATCH", "anchor or anchor-end (C numbers)", "none",
             "the cycle watch: hits at the anchor, or the cycles from anchor to end", "debug"),
    psx_text("PSX_CYC_WATCH_N", "a number, clamped to 1..1024", "16", "hits the cycle watch records before it disarms",
             "debug"),
    psx_text("PSX_FNTRACE_ARM", "guest function addresses, or all", "none",
             "function addresses the function-entry trace arms at the server's start", "debug"),
    psx_text("PSX_FN_FILTER", "lo hi separated by , - : or ;", "none",
             "the function trace's address filter; activates the trace", "debug"),
    psx_text("PSX_WTRACE_BOOT_RANGES", "up to 8 hex ranges lo-hi separated by commas", "none",
             "extra ranges counted for the boot and transition write traces", "debug"),
    psx_flag("PSX_DISPLAY_RING", PSX_SWITCH_ON_UNLESS_0, "the frame recorder keeps the last 64 displayed pictures",
             "debug"),
    psx_text("PSX_DEBUG_FMV_QUIET", "0 refuses it", "allowed", "whether the movie-quiet switch may be set", "debug"),
};

// Total bytes divided by the bytes of one row, so it follows the table without being maintained;
// valid indices run from 0 to one less than this. It has to stand after the table, whose size is
// known to the compiler only once the last row has been read. As a constant expression it can also
// give the length of an array that runs parallel to the rows, for instance one entry per switch.
inline constexpr unsigned k_psx_switch_count = sizeof k_psx_switches / sizeof k_psx_switches[0];
