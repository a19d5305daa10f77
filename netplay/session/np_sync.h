// The synchronised saves, loads and memory cards inside the match layer: the pump's step
// after the content agreement, the staging of an armed save, the guest's redirected folders
// given back, and the blob checksums the exchanges compare. Kinds of the state service:
// 0 save, 1 load, 2 both cards, 3 media key frame, 5 the guest's card.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

#include <cstddef>

enum : u32 {
    NP_MC_BLOB = 4 + 2 * 131072u,   // flags, then card 1 and card 2
    NP_GUEST_CARD_BLOB = 4 + 131072u, // flag, then the card
    NP_LOAD_READY = 0x4C4F4144u,      // "LOAD": the checksum field of the ready probe
};

// One pump's worth of probes, answers, finished transfers and card steps.
void np_sync_step(void);
// Phase 4 on either side: the save requested once the target tick is reached (1 when the
// save is staged).
int np_save_stage(void);
// The admission of phase 4: 1 the delay-sync admission may run, 0 hold.
int np_save_admit_allowed(void);

// The cards (np_cards.cpp): the card steps of a pump, the blobs taken in, a kind-2 probe
// answered, the guest card's slot, the host's card 2 redirected once.
void np_cards_step(void);
int np_cards_take_blob(u8 kind, int from, const u8* data, u32 size);
int np_cards_answer_probe(u32 size, u32 checksum);
int np_guest_card_slot(void);
void np_enter_host_card_sandbox(void);
// The kind-2 blob of both cards into out (NP_MC_BLOB bytes): 1, or 0 without it.
int np_mc_blob(u8* out);
// The folder the redirected files of a guest (and the host's guest card) live in.
void np_sandbox_dir(char* out, size_t cap);
// At shutdown: the guest's own folders and cards back.
void np_guest_saves_restore(void);
// The match's snapshot words into g_np.integrity_a and _b: the save states' BIOS and entry
// words, or, where no game configuration gave one, the BIOS image's checksum and an entry word
// no load address takes, so every snapshot check of the match has words to compare.
void np_take_integrity_words(void);

// The save and load exchanges (np_saves.cpp).
int np_saves_answer_probe(u8 kind, u8 flags, u32 size, u32 checksum);
int np_saves_take_outcome(void);
int np_saves_take_blob(u8 kind, u8 flags, int own, const u8* data, u32 size);
void np_load_apply_step(void);
// The slot file's size and checksum: 1, or 0 when it cannot be read or is empty.
int np_slot_crc(int slot, u32* size, u32* checksum);
// Ends the match the barrier's way: the line, then load_apply_failed.
void np_sync_fail(const char* line);
