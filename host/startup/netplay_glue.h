// The host's glue around a netplay match as start-up calls it: the local viewport aspect of a
// split-screen title. Not built yet: runtime/stubs/netplay_glue_stub.cpp stands in and does
// nothing, which is right outside a match.
#pragma once

// The local player's viewport and display aspect for a match (in_match), or the viewport off.
void apply_netplay_local_viewport_aspect(bool in_match);
