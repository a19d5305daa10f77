// The symbols a loaded shared object defines, read from its dynamic symbol table through the
// link map (see plat_dynlib.h). The table's length comes from its SysV hash table or, for
// objects linked with GNU hashes only, from the end of the longest GNU hash chain.
#include "platform/plat_dynlib.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdint>

namespace {

// Dynamic-section addresses are relocated by the loader on this platform, but keep an
// unrelocated one working too.
template <typename T> const T* at(const link_map* lm, ElfW(Addr) p)
{
    return reinterpret_cast<const T*>(p < lm->l_addr ? p + lm->l_addr : p);
}

size_t symbol_count(const link_map* lm, const ElfW(Word) * sysv, const uint32_t* gnu)
{
    if (sysv)
        return sysv[1];
    if (!gnu)
        return 0;
    const uint32_t nbuckets = gnu[0], symoffset = gnu[1], bloom_words = gnu[2];
    const uint32_t* buckets = reinterpret_cast<const uint32_t*>(reinterpret_cast<const ElfW(Addr)*>(gnu + 4) +
                                                               bloom_words);
    const uint32_t* chains = buckets + nbuckets;
    uint32_t last = 0;
    for (uint32_t b = 0; b < nbuckets; ++b)
        if (buckets[b] > last)
            last = buckets[b];
    if (last < symoffset)
        return symoffset;
    while (!(chains[last - symoffset] & 1))
        ++last;
    return size_t(last) + 1;
}

} // namespace

int plat_dynlib_each_export(void* lib, int (*fn)(void* user, const char* name, void* address), void* user)
{
    link_map* lm = nullptr;
    if (!lib || dlinfo(lib, RTLD_DI_LINKMAP, &lm) != 0 || !lm || !lm->l_ld)
        return 0;
    const ElfW(Sym)* symtab = nullptr;
    const char* strtab = nullptr;
    const ElfW(Word)* sysv = nullptr;
    const uint32_t* gnu = nullptr;
    for (const ElfW(Dyn)* d = lm->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB:
            symtab = at<ElfW(Sym)>(lm, d->d_un.d_ptr);
            break;
        case DT_STRTAB:
            strtab = at<char>(lm, d->d_un.d_ptr);
            break;
        case DT_HASH:
            sysv = at<ElfW(Word)>(lm, d->d_un.d_ptr);
            break;
        case DT_GNU_HASH:
            gnu = at<uint32_t>(lm, d->d_un.d_ptr);
            break;
        default:
            break;
        }
    }
    if (!symtab || !strtab)
        return 0;
    const size_t n = symbol_count(lm, sysv, gnu);
    for (size_t i = 1; i < n; ++i) {
        const ElfW(Sym)& s = symtab[i];
        const unsigned type = ELF64_ST_TYPE(s.st_info), bind = ELF64_ST_BIND(s.st_info);
        if (s.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_OBJECT) ||
            (bind != STB_GLOBAL && bind != STB_WEAK))
            continue;
        if (!fn(user, strtab + s.st_name, reinterpret_cast<void*>(lm->l_addr + s.st_value)))
            break;
    }
    return 1;
}
