// The build description the run report carries: the release, the source revision the build
// tree was configured from, and the build's date and time.
#ifndef CORVANE_SOURCE_REVISION
#define CORVANE_SOURCE_REVISION "unknown"
#endif

extern const char k_diag_build_text[];
const char k_diag_build_text[] = "corvane untagged, revision " CORVANE_SOURCE_REVISION ", built " __DATE__ " " __TIME__;
