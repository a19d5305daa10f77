// Publication of modules the outside compiler has just written: whether a path is a module
// file inside the cache root (canonical paths, so ".." and symbolic links cannot lead out),
// the prepare step that opens and checks the file on its descriptor and loads that very file
// (any thread), and the commit that registers it on the main thread.
#pragma once

#include <cstddef>

#include "runtime/overlay/overlay_cache.h"

struct OverlayPreparedModule {
    void* lib;
    char path[OVERLAY_CACHE_PATH_BYTES];
};

// The canonical final path of an existing file or folder (of an open descriptor); 0 when
// there is none or it does not fit.
int overlay_path_canonicalize(const char* path, char* dst, size_t cap);
int overlay_path_canonicalize_handle(int fd, char* dst, size_t cap);
// 1 when the loader is active and path is a module file (by name) at any depth below the
// canonical cache root; its canonical path goes to canon (OVERLAY_CACHE_PATH_BYTES).
int published_path_valid(const char* path, char* canon);

// Forgets the canonical cache root (a new loader start-up works it out again).
void overlay_publish_forget_root(void);

// Null on any failure (recorded); the record is consumed by commit or discard.
OverlayPreparedModule* overlay_loader_prepare_published(const char* path);
// Candidates (> 0), 0 or -1 as load_one_dll; 0 while loading is frozen or a netplay
// resimulation runs, when the path is no longer valid or is loaded already.
int overlay_loader_commit_published(OverlayPreparedModule* m);
void overlay_loader_discard_prepared(OverlayPreparedModule* m);
