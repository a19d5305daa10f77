// Stand-in for the LAN lobby until it lands: no LAN room is ever discovered, created, joined or
// started (create -4, join -3, no rows). The LAN lobby deletes this file.
#include "netplay/lobby/np_lan.h"

void ae_np_lan_browse_pump(void) {}
void ae_np_lan_udp_pump(void) {}
void ae_np_lan_udp_close(void) {}
void ae_np_lan_list_request(void) {}
int32_t ae_np_lan_list_count(void) { return 0; }
int32_t ae_np_lan_list_get(int32_t, SkiffLauncherCNetplayLobby*) { return 0; }
int32_t ae_np_lan_create(const char*, const char*, const char*, const SkiffLauncherCSettings*, char*) { return -4; }
int32_t ae_np_lan_join(const char*, const char*, const char*) { return -3; }
void ae_np_lan_leave(void) {}
void ae_np_lan_end_for_online(bool) {}
int32_t ae_np_lan_in_room(void) { return 0; }
int32_t ae_np_lan_member_count(void) { return 1; }
int32_t ae_np_lan_member_get(int32_t, SkiffLauncherCNetplayMember*) { return 0; }
int32_t ae_np_lan_move_member(int32_t, int32_t) { return -1; }
int32_t ae_np_lan_kick_member(int32_t) { return -1; }
int32_t ae_np_lan_max_slots(void) { return 2; }
int32_t ae_np_lan_start(const SkiffLauncherCSettings*, const char*) { return -1; }
int32_t ae_np_lan_launch_ready(SkiffLauncherCNetplayLaunch*) { return 0; }
void ae_np_lan_memcard_announce(const PsxLobbyMemcardOffer*) {}
void ae_np_lan_send_update_to_peers(void) {}
void ae_np_lan_rematch(void) {}
int32_t ae_np_lan_publish_caps(const PsxLobbyMatchCaps*) { return 0; }
void ae_np_log_settled_bios(const char*) {}
