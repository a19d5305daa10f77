// dlopen-based shared objects (see plat_dynlib.h). RTLD_LOCAL keeps one module's symbols
// from answering another's lookups.
#include "platform/plat_dynlib.h"

#include <dlfcn.h>

void* plat_dynlib_open(const char* path, std::string* error)
{
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib && error) {
        const char* e = dlerror();
        *error = e ? e : "unknown error";
    }
    return lib;
}

void* plat_dynlib_symbol(void* lib, const char* name) { return lib ? dlsym(lib, name) : nullptr; }

void plat_dynlib_close(void* lib)
{
    if (lib)
        dlclose(lib);
}
