#include <gtest/gtest.h>
#include <cstring>
#include "runtime/gte/gte.h"
TEST(GteRegs, Placeholder) { CPUState c; memset(&c,0,sizeof c); gte_write_data(&c, 1, 0x8000); EXPECT_EQ(gte_read_data(&c,1), 0xFFFF8000u); }
