// Stand-in for the overlay capture worker until it is built: it prepares nothing and never
// fails. The worker deletes this file.
#include "host/host_overlay_worker.h"

void host_overlay_worker_run(const HostOverlayWorkerInputs&) {}
