// OpenSSL EVP SHA-256 of a whole file, read with plain POSIX reads.
// Owns nothing beyond one call: the digest context and the descriptor are released
// on every path.
#include "platform/plat_sha256_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Computes SHA-256 digests with EVP, either streaming a file through a context or hashing a memory
// block in one call. The two owner structs release the descriptor and the context on each early
// return, so the error paths need no cleanup of their own. Both functions build the digest in a
// local buffer and copy it to out only once the length is confirmed as 32.
struct FdOwner {
    int fd = -1;
    ~FdOwner()
    {
        if (fd >= 0)
            close(fd);
    }
};
struct MdOwner {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~MdOwner() { EVP_MD_CTX_free(ctx); }
};
} // namespace

int plat_sha256_file(const char* path, uint8_t out[32])
{
    FdOwner file;
    file.fd = open(path, O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
        return PLAT_SHA256_CANNOT_OPEN;
    MdOwner md;
    if (!md.ctx || EVP_DigestInit_ex(md.ctx, EVP_sha256(), nullptr) != 1)
        return PLAT_SHA256_UNAVAILABLE;
#ifdef POSIX_FADV_SEQUENTIAL
    // Only a read-ahead hint; its result is ignored because the digest does not depend on it.
    posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    // One MiB is too much to put on a thread's stack, so the buffer lives on the heap.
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
        if (EVP_DigestUpdate(md.ctx, buf.data(), size_t(got)) != 1)
            return PLAT_SHA256_UNAVAILABLE;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(md.ctx, digest, &len) != 1 || len != 32)
        return PLAT_SHA256_UNAVAILABLE;
    std::memcpy(out, digest, 32);
    return PLAT_SHA256_OK;
}

int plat_sha256_bytes(const void* data, size_t length, uint8_t out[32])
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Stands in for data when length is 0, so a null pointer is accepted for empty input and never
    // reaches EVP_Digest.
    static const unsigned char k_empty = 0;
    if (EVP_Digest(length ? data : &k_empty, length, digest, &len, EVP_sha256(), nullptr) != 1 || len != 32)
        return PLAT_SHA256_UNAVAILABLE;
    std::memcpy(out, digest, 32);
    return PLAT_SHA256_OK;
}
