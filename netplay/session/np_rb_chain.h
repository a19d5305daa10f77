// The ownership chain: when a verified tip lies well behind the ticks whose inputs every seat
// has confirmed, the span commits at once and the leader begins the next span from the tip
// (loaded from the pin of the live machine), so that replay owns the catch-up span by span;
// while a replay runs its target is stretched toward the confirmed frontier. Hop and tick
// budgets and a suppression window after a chain ends keep it from running away. Main thread
// only; every variable is reset with the driver (np_rb_chain_reset, called by rb_reset_state).
#pragma once

#include "netplay/session/np_rb_state.h"

// Set only while the leader begins the next span (the begin then skips the cooldown, loads the
// tip and aims at the chain frontier).
extern u8 g_ownership_chain;
extern u32 g_ownership_chain_frontier, g_ownership_chain_hops, g_ownership_chain_origin_tip;
// No chain before this tip tick and this time (0: no limit).
extern u32 g_chain_suppress_until_tip;
extern u64 g_chain_suppress_until_ms;

// The settings, read from the environment at every decision (out of range: the default).
u32 chain_min_ahead(void);
u32 chain_max_hops(void);
u32 chain_max_ticks(void);
u32 chain_suppress_ticks(void);
u32 chain_suppress_ms(void);

// The verified tip commits and the next span is begun (slot 0) or awaited from the leader.
void ownership_chain_next_span(u32 tip, u32 frontier);
// The episode ends at the tip and play goes on live; arm opens the suppression window.
void ownership_exit_to_live(u32 tip, u32 frontier, const char* reason, int arm);
// The chain's hop budget and origin forgotten, with the catch-up cap.
void ownership_chain_forget(void);
void np_rb_chain_reset(void);
