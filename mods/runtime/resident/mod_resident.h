/* The resident file pack: the bytes of a fixed list of files of the effective disc (the disc
 * as the committed mods change it), each marked stock or modified against its expected
 * digest, with blobs a caller derives from them, all deduplicated by SHA-256 into one byte
 * area, so that a game's loader serves those files without the emulated drive. A finished
 * pack is kept in a cache file per mod plan and request, checked byte for byte before it is
 * used again. A ring of the loader's events and two JSON reports serve the debug server.
 * Main thread only. Plain C. */
#ifndef CORVANE_MOD_RESIDENT_H
#define CORVANE_MOD_RESIDENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PSXResidentPack PSXResidentPack;
typedef struct PSXResidentSink PSXResidentSink;

typedef struct PSXResidentFileSpec {
    const char* path;   /* as the effective disc's file lookup takes it */
    uint32_t size;      /* expected size in bytes, 0 for any */
    const char* sha256; /* 64 hex digits of the stock file's sectors, or null */
} PSXResidentFileSpec;

/* Called once per file after it is stored (its whole sectors): may add blobs for this file
 * with psx_resident_emit; 0 fails the build. */
typedef int (*PSXResidentDeriveFn)(PSXResidentSink* sink, uint32_t file, const uint8_t* bytes, uint32_t length,
                                   int stock, void* user);

typedef struct PSXResidentRequest {
    uint32_t struct_size; /* sizeof as the caller built it; below 72 is refused */
    const char* title;    /* names the cache folder: no '.', '/', ':' or '\\' */
    const char* format;   /* letters, digits, '.', '-', '_': prefixes the cache file's name */
    const PSXResidentFileSpec* files;
    uint32_t file_count;
    uint32_t strict;         /* 1: a modified file with an expected digest fails the build */
    uint32_t max_file_bytes; /* 0: 737,280,000 */
    PSXResidentDeriveFn derive;
    void* user;
    uint32_t keep; /* older cache files of the format kept, 0: 3 */
} PSXResidentRequest;

/* The pack (owned here until the next prepare of the same title and format), or null. */
PSXResidentPack* psx_resident_prepare(const PSXResidentRequest* request);
/* From derive only: a blob for file (tag 16 bytes or null); 1 added, 0 refused or failed. */
int psx_resident_emit(PSXResidentSink* sink, uint32_t file, uint32_t kind, const uint8_t* tag, const uint8_t* bytes,
                      uint32_t length);

uint32_t psx_resident_file_count(const PSXResidentPack* pack);
const uint8_t* psx_resident_file(const PSXResidentPack* pack, uint32_t index, uint32_t* size, uint32_t* stored);
uint32_t psx_resident_file_lba(const PSXResidentPack* pack, uint32_t index);
uint32_t psx_resident_file_stock(const PSXResidentPack* pack, uint32_t index);
uint32_t psx_resident_modified_files(const PSXResidentPack* pack);
/* The bytes of sector lba inside the file covering it when count bytes remain there, or null. */
const uint8_t* psx_resident_find_lba(const PSXResidentPack* pack, uint32_t lba, uint32_t count, uint32_t* file);
uint32_t psx_resident_derived_count(const PSXResidentPack* pack);
const uint8_t* psx_resident_derived(const PSXResidentPack* pack, uint32_t index, uint32_t* file, uint32_t* kind,
                                    uint8_t* tag, uint32_t* size);

typedef struct PSXResidentGuestRange {
    uint32_t first;
    uint32_t end; /* excluded */
} PSXResidentGuestRange;
/* 1 when the SHA-256 of the guest bytes of the ranges, in order, is hex (64 lower-case digits). */
int psx_resident_guest_ranges_match(const PSXResidentGuestRange* ranges, uint32_t count, const char* hex);

/* One loader event (op a literal: it is not copied). */
void psx_resident_record(const char* op, int32_t file, uint32_t lba, uint32_t bytes, int served);
/* The JSON reports: 1 written with their NUL, 0 (nothing written) when they do not fit. */
int psx_resident_status_json(char* buffer, uint32_t capacity);
int psx_resident_events_json(char* buffer, uint32_t capacity, uint64_t frame_lo, uint64_t frame_hi, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
