// Shared objects loaded at run time (BIOS modules): open, look up a symbol, close. The
// error text of the last failure comes with each failing call.
#pragma once

#include <string>

void* plat_dynlib_open(const char* path, std::string* error);
void* plat_dynlib_symbol(void* lib, const char* name);
void plat_dynlib_close(void* lib);
