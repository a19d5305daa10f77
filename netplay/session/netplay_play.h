// The match while it runs, as the core, the GPU and the host frame reach it: the session pump,
// the admission of the next guest frame and the end of a frame, the catch-up budget, the
// content agreement of the peers, and the queries of a running match (the barrier's wait text
// and liveness among them). Outside a match every entry does nothing and every query answers
// its fixed default.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Services the session without advancing the guest; every 0x10000 guest cycles and from the
// barrier. At most 13 session pumps; never blocks.
void psx_netplay_pump(void);
// 1 the next guest frame may run (also outside a match), 0 wait.
int psx_netplay_poll_admit(void);
// End of a guest frame: without an admitted tick nothing at all.
void psx_netplay_finish_frame(void);
// Waits up to ms for incoming datagrams.
void psx_netplay_wait_recv(int ms);
// Frames the host's frame hook may run without presenting, and one such frame spent.
int psx_netplay_catchup_budget(void);
void psx_netplay_catchup_consume_frame(void);
// One received content piece (the seven RB_SYNC fields in order): 1 when it was the
// agreement's, else 0.
int psx_netplay_content_note(u32 tag, u32 word0, u32 word1, u32 agreed_mask, u32 sender_slot, u32 kind, u32 flags);

// Queries: in a match means active with a session.
int psx_netplay_is_running(void);
int psx_netplay_is_resimulating(void);
int psx_netplay_rollback_mode(void);
int psx_netplay_local_port(void);
int psx_netplay_input_player(void);
int psx_netplay_seat_count(void);
int psx_netplay_is_spectator(void);
int psx_netplay_host_spectates(void);
u32 psx_netplay_peer_seats(void);
const char* psx_netplay_transport_name(void);
int psx_netplay_ice_failed(void);
int psx_netplay_remote_lead(void);
int psx_netplay_input_delay(void);
u32 psx_netplay_resolved_through(void);
int psx_netplay_hash_confirm_through(u32 tick);
int psx_netplay_input_desync(u32* tick, u32* local_hash, u32* peer_hash);
int psx_netplay_peer_disconnected(u32 ms);
// The peers' content identities differ (disc, mods, options, build): the match cannot go on.
int psx_netplay_content_mismatch(void);
// Still linking, nothing of this session received, and the peer's datagrams have carried
// another session word for at least ms (that word in *peer_word, this match's in *own_word).
int psx_netplay_session_mismatch(u32 ms, u32* peer_word, u32* own_word);
void psx_netplay_touch_peer_liveness(void);
// The silence limit the barrier hands to psx_netplay_peer_disconnected: 0 (none) early in a
// match and while the scheduler holds the boot; 1500 outside a match.
u32 psx_netplay_running_liveness_timeout_ms(void);
// The match architecture text and the player counts (the last match's after it ended).
int psx_netplay_diag_snapshot(char* buf, int size, int* max_players, int* players);
// Why admission waits (at most 95 characters), with the sim tick and the remote lead.
void psx_netplay_admit_wait_info(char* buf, int size, u32* sim_tick, int* remote_lead);
