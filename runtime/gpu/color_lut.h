// The display colour table: for each of the 32,768 15-bit colours the 8-bit RGB that a screen
// model produces (plain expansion, consumer CRT, composite CRT, Trinitron). Built once per model
// change by the GPU core's display pixel reads, which own and free the table.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct ColorLutConfig {
    int kind;        // 0 raw, 1 CRT, 2 composite, 3 Trinitron
    double strength; // below 0: the model's default
    int gamut;       // 0 sRGB, 1 Display P3
};

struct ColorLut; // 32,768 RGB triples then a passthrough byte

int screen_kind_from_name(const char* name, int* kind); // 1 for "raw", "crt", "composite", "trinitron"
ColorLut* color_lut_create(const ColorLutConfig* config); // null when the allocation fails
void color_lut_destroy(ColorLut* lut);
int color_lut_is_passthrough(const ColorLut* lut);
void color_lut_map555(const ColorLut* lut, u32 pixel, u8* red, u8* green, u8* blue);
