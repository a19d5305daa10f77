// The co-op tests that draw as inside a local view: while a CoopLocalViewScope lives, the
// render pipeline's local-view scope answers 1 (the tests link it wrapped, extra.cmake).
#pragma once

inline int g_coop_forced_local_view = 0;

struct CoopLocalViewScope {
    CoopLocalViewScope() { g_coop_forced_local_view = 1; }
    ~CoopLocalViewScope() { g_coop_forced_local_view = 0; }
};
