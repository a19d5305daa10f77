// OpenSSL EVP SHA-256 of a whole file, read with plain POSIX reads.
// Owns nothing beyond one call: the digest context and the descriptor are released
// on every path. libcrypto is loaded at the first hash instead of linked: binding its
// symbols was a millisecond of every program's start, and most runs hash nothing.
#include "platform/plat_sha256_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/plat_dynlib.h"

namespace {

#define PLAT_EVP_STR2(x) #x
#define PLAT_EVP_STR(x) PLAT_EVP_STR2(x)

// X(name) for every EVP_<name> used here.
#define PLAT_EVP_FUNCTIONS(X)                                                                            \
    X(MD_CTX_new)                                                                                        \
    X(MD_CTX_free)                                                                                       \
    X(sha256)                                                                                            \
    X(DigestInit_ex)                                                                                     \
    X(DigestUpdate)                                                                                      \
    X(DigestFinal_ex)                                                                                    \
    X(Digest)

struct PlatEvp {
#define PLAT_EVP_ENTRY(name) decltype(&::EVP_##name) name;
    PLAT_EVP_FUNCTIONS(PLAT_EVP_ENTRY)
#undef PLAT_EVP_ENTRY
};

bool evp_load(const char* library, PlatEvp* table)
{
    void* lib = plat_dynlib_open(library, nullptr);
    PlatEvp found{};
    bool ok = lib != nullptr;
#define PLAT_EVP_RESOLVE(name)                                                                           \
    ok = ok && (found.name = reinterpret_cast<decltype(found.name)>(plat_dynlib_symbol(lib, "EVP_" #name))) != nullptr;
    PLAT_EVP_FUNCTIONS(PLAT_EVP_RESOLVE)
#undef PLAT_EVP_RESOLVE
    if (!ok) {
        plat_dynlib_close(lib);
        return false;
    }
    *table = found;
    return true;
}

// The library the headers above belong to, loaded once for the process: null when it cannot
// be, and every hash then reports the service unavailable.
const PlatEvp* evp()
{
    struct Loaded {
        PlatEvp table{};
        bool ok = false;
    };
    static const Loaded loaded = [] {
        Loaded l;
        l.ok = evp_load("libcrypto.so." PLAT_EVP_STR(OPENSSL_VERSION_MAJOR), &l.table);
        return l;
    }();
    return loaded.ok ? &loaded.table : nullptr;
}

struct FdOwner {
    int fd = -1;
    ~FdOwner()
    {
        if (fd >= 0)
            close(fd);
    }
};
struct MdOwner {
    const PlatEvp* e;
    EVP_MD_CTX* ctx = e->MD_CTX_new();
    ~MdOwner() { e->MD_CTX_free(ctx); }
};
} // namespace

int plat_sha256_file(const char* path, uint8_t out[32])
{
    FdOwner file;
    file.fd = open(path, O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
        return PLAT_SHA256_CANNOT_OPEN;
    const PlatEvp* e = evp();
    if (!e)
        return PLAT_SHA256_UNAVAILABLE;
    MdOwner md{e};
    if (!md.ctx || e->DigestInit_ex(md.ctx, e->sha256(), nullptr) != 1)
        return PLAT_SHA256_UNAVAILABLE;
#ifdef POSIX_FADV_SEQUENTIAL
    posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    std::vector<unsigned char> buf(1u << 20);
    for (;;) {
        ssize_t got = read(file.fd, buf.data(), buf.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return PLAT_SHA256_READ_ERROR;
        }
        if (got == 0)
            break;
        if (e->DigestUpdate(md.ctx, buf.data(), size_t(got)) != 1)
            return PLAT_SHA256_UNAVAILABLE;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (e->DigestFinal_ex(md.ctx, digest, &len) != 1 || len != 32)
        return PLAT_SHA256_UNAVAILABLE;
    std::memcpy(out, digest, 32);
    return PLAT_SHA256_OK;
}

int plat_sha256_bytes(const void* data, size_t length, uint8_t out[32])
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    static const unsigned char k_empty = 0;
    const PlatEvp* e = evp();
    if (!e || e->Digest(length ? data : &k_empty, length, digest, &len, e->sha256(), nullptr) != 1 || len != 32)
        return PLAT_SHA256_UNAVAILABLE;
    std::memcpy(out, digest, 32);
    return PLAT_SHA256_OK;
}
