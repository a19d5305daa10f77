// Shared objects loaded at run time (BIOS and overlay modules): open, look up a symbol, list
// what a module defines, close. The error text of the last failure comes with each failing
// call.
#pragma once

#include <string>

void* plat_dynlib_open(const char* path, std::string* error);
void* plat_dynlib_symbol(void* lib, const char* name);
void plat_dynlib_close(void* lib);
// Calls fn with the name and address of every function or object lib defines in its
// dynamic symbol table (table order) until fn returns 0. 0 when lib has no such table.
int plat_dynlib_each_export(void* lib, int (*fn)(void* user, const char* name, void* address), void* user);
