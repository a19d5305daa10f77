// Program entry point. The host shell grows behind this; for now it only reports
// what the runtime can do, so the README's run command has something to start.
#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::printf("corvane runtime: no guest to run yet (the machine core is being built)\n");
    return 0;
}
