// The program's entry point: start-up's phases in their order (host/startup), from the
// first log lines to the end of the settings pass and the launcher phase.
#include "host/startup/startup_phases.h"

int main(int argc, char** argv) { return startup_main(argc, argv); }
