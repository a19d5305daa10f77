// The ICE agent's four layer callbacks, named so that tests can feed an agent the events the
// layer's thread would (the real ones come through platform/plat_ice.h).
#pragma once

#include "netplay/lib/sknt_ice.h"

void ice_on_state_changed(SkntIceAgent* agent, int state);
void ice_on_candidate(SkntIceAgent* agent, const char* line);
void ice_on_gathering_done(SkntIceAgent* agent);
void ice_on_recv(SkntIceAgent* agent, const char* data, size_t size);
