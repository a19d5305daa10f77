// Runs GTE programs read from stdin for the Python reference comparison (gte_compare.py).
// One line per case: a command word, then "d|c index value" register writes (all hex); the
// answer line holds the 64 register reads and then the 64 raw backing words.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "runtime/gte/gte.h"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        u32 cmd = 0;
        in >> std::hex >> cmd;
        CPUState cpu;
        memset(&cpu, 0, sizeof cpu);
        std::string space;
        u32 index, value;
        while (in >> space >> std::hex >> index >> value) {
            if (space == "d")
                gte_write_data(&cpu, index, value);
            else
                gte_write_ctrl(&cpu, index, value);
        }
        psx_hle_gte_execute(&cpu, cmd);
        for (u32 i = 0; i < 32; i++)
            printf("%x ", gte_read_data(&cpu, i));
        for (u32 i = 0; i < 32; i++)
            printf("%x ", gte_read_ctrl(&cpu, i));
        for (u32 w : cpu.gte_data)
            printf("%x ", w);
        for (int i = 0; i < 32; i++)
            printf(i == 31 ? "%x\n" : "%x ", cpu.gte_ctrl[i]);
    }
    return 0;
}
