// The worker of a folder-layout pack, one thread below normal priority: it writes queued dumps
// (before any decode) as PNG files published under their final names only when complete and
// never over an existing file, and decodes replacement images into a byte-bounded cache the
// drawing thread polls without ever waiting. The PNG is stored (uncompressed): dumps are for
// pack authors, who recompress them, and storing keeps the drawing side's queue moving.
#include "render/textures/folder_texture_pack_internal.h"

#include <cstdio>
#include <system_error>

#include "platform/plat_dir.h"
#include "platform/plat_thread_priority.h"
#include "render/textures/folder_texture_png.h"
#include "render/textures/texture_image.h"

namespace fs = std::filesystem;

namespace folder_pack {

// When set, it is called with the target path after the temporary file is closed and before the
// rename. Being atomic, it can be changed while the worker runs.
std::atomic<PublishHook> before_publish{nullptr};

namespace {

// Starting from the clock makes temporary names from different runs unlikely to coincide, and the
// "x" open mode refuses one that still exists.
std::atomic<u64> dump_sequence{u64(std::chrono::steady_clock::now().time_since_epoch().count())};

// Drops the ready decode used longest ago (lock held); false when there is none.
bool evict_one_ready(Worker& w)
{
    auto victim = w.decodes.end();
    // Entries in other states hold no counted bytes, so removing them would not help the budget.
    for (auto it = w.decodes.begin(); it != w.decodes.end(); ++it)
        if (it->second.state == DECODE_READY && (victim == w.decodes.end() || it->second.last_use < victim->second.last_use))
            victim = it;
    if (victim == w.decodes.end())
        return false;
    w.decoded_bytes -= victim->second.image->rgba.size();
    w.decode_evictions++;
    // This drops the table's reference only. Pixels handed out by
    // folder_texture_pack_acquire_decoded live on through their holder.
    w.decodes.erase(victim);
    return true;
}

// Empty on success or when the target was already there; the failure's text otherwise.
std::string write_dump(const Dump& job)
{
    // The temporary file sits beside its target, so publishing is a rename within one directory.
    const fs::path temp = fs::path(job.target.string() + ".partial-" + std::to_string(++dump_sequence));
    std::error_code ec;
    fs::create_directories(temp.parent_path(), ec);
    if (ec)
        return "cannot create texture dump directory: " + ec.message();
    // symlink_status does not follow links, so even a dangling link counts as an existing target.
    // This check merely saves work; the rename below decides for good.
    if (fs::exists(fs::symlink_status(job.target, ec)))
        return "";
    // "x": created here or not at all, so a file another writer made is never truncated.
    FILE* f = std::fopen(temp.c_str(), "wbx");
    if (!f)
        return "cannot create temporary texture dump PNG";
    const bool written = folder_texture_png_write(f, job.image->rgba.data(), job.image->width, job.image->height);
    // Closed even after a failed write, and the result counts because buffered data can still fail
    // to reach the disk here.
    const bool closed = std::fclose(f) == 0;
    std::string error;
    if (!written || !closed) {
        error = "cannot write texture dump PNG";
    } else {
        if (const PublishHook hook = before_publish.load())
            hook(job.target);
        const int renamed = plat_rename_noreplace(temp.c_str(), job.target.c_str());
        // A positive result means the temporary name is gone, so there is nothing to remove. Zero
        // is no error, but the temporary file still has to be deleted below.
        if (renamed > 0)
            return "";
        if (renamed < 0)
            error = "cannot publish texture dump PNG";
    }
    fs::remove(temp, ec);
    return error;
}

// Enters and leaves with the lock held, and releases it while reading and decoding so the drawing
// thread is not kept out.
void decode_one(Worker& w, std::unique_lock<std::mutex>& lock, u64 id)
{
    auto it = w.decodes.find(id);
    if (it == w.decodes.end())
        return;
    it->second.state = DECODE_DECODING;
    // Path and budget are copied because the table must not be touched once the lock is open.
    const std::string path = it->second.path;
    const u64 budget = w.budget;
    lock.unlock();
    std::shared_ptr<Image> image;
    try {
        std::vector<u8> bytes;
        DecodedTextureImage decoded;
        std::string error;
        if (texture_image_read_file(path, bytes) &&
            texture_image_decode(bytes.data(), bytes.size(), size_t(budget), decoded, error) && decoded.width > 0) {
            image = std::make_shared<Image>();
            image->width = decoded.width;
            image->height = decoded.height;
            image->rgba = std::move(decoded.rgba);
        }
    } catch (...) {
        image.reset();
    }
    lock.lock();
    // The table may have changed while the lock was open, so the entry is looked up again.
    it = w.decodes.find(id);
    if (it == w.decodes.end())
        return;
    if (!image) {
        it->second.state = DECODE_FAILED;
        return;
    }
    const u64 n = image->rgba.size();
    // Makes room by dropping the least recently used images. With a budget of 100, images of 60
    // (older) and 30, and a new one of 50, the 60 goes and 80 remain. This entry is still in the
    // decoding state and cannot be chosen.
    while (w.decoded_bytes + n > w.budget && evict_one_ready(w)) {
    }
    it = w.decodes.find(id);
    if (it == w.decodes.end())
        return;
    // Still possible with nothing left to evict, as the budget may have been lowered during the
    // decode.
    if (w.decoded_bytes + n > w.budget) {
        it->second.state = DECODE_FAILED;
        return;
    }
    w.decoded_bytes += n;
    it->second.image = std::move(image);
    it->second.state = DECODE_READY;
    w.decodes_completed++;
    it->second.last_use = ++w.clock;
}

void worker_main(Worker* w)
{
    plat_thread_lower_priority();
    std::unique_lock<std::mutex> lock(w->mutex);
    for (;;) {
        w->wake.wait(lock, [&] { return w->stop || !w->decode_queue.empty() || !w->dump_queue.empty(); });
        // Dumps are tested before stop, so a stopping worker first empties the dump queue but
        // abandons waiting decodes.
        if (!w->dump_queue.empty()) {
            Dump job = std::move(w->dump_queue.front());
            w->dump_queue.pop_front();
            w->dumping = true;
            w->wake.notify_all();
            lock.unlock();
            std::string error;
            try {
                error = write_dump(job);
            } catch (const std::exception& e) {
                error = e.what()[0] ? e.what() : "texture dump allocation failed";
            } catch (...) {
                error = "texture dump allocation failed";
            }
            lock.lock();
            if (!error.empty())
                w->dump_error = error;
            // The bytes stay counted until the write has ended, so the total includes the dump in
            // progress.
            w->pending_dump_bytes -= job.image->rgba.size();
            w->dumping = false;
            lock.unlock();
            w->wake.notify_all();
            // The image reference is released with the lock open, so freeing a large buffer does
            // not hold up other threads.
            job = Dump{};
            lock.lock();
            continue;
        }
        if (w->stop)
            return;
        const u64 id = w->decode_queue.front();
        w->decode_queue.pop_front();
        decode_one(*w, lock, id);
    }
}

} // namespace

void start_worker(FolderTexturePack& pack)
{
    // The thread starts on first need, and later calls find it joinable and do nothing.
    if (!pack.worker.thread.joinable())
        pack.worker.thread = std::thread(worker_main, &pack.worker);
}

} // namespace folder_pack

using namespace folder_pack;

// Returns 1 when the image is ready, 0 when it is not yet and the caller should ask again, and -1
// when it cannot be had. Ids start at 1, so id 1 is entries[0].
int folder_texture_pack_request_decode(FolderTexturePack* pack, u64 entry_id)
{
    if (!pack || entry_id == 0 || entry_id > pack->entries.size() || pack->entries[entry_id - 1].ambiguous)
        return -1;
    try {
        Worker& w = pack->worker;
        std::lock_guard<std::mutex> lock(w.mutex);
        auto it = w.decodes.find(entry_id);
        if (it != w.decodes.end()) {
            it->second.last_use = ++w.clock;
            return it->second.state == DECODE_READY ? 1 : it->second.state == DECODE_FAILED ? -1 : 0;
        }
        if (w.budget == 0)
            return -1;
        // A full queue gives 0 rather than -1, so a later call can still get the image queued.
        if (w.decode_queue.size() >= k_decode_queue_limit)
            return 0;
        // A full table gives up its least recently used finished entry. Failed ones count too, so
        // a failed image can be tried again once its entry is gone.
        if (w.decodes.size() >= k_decode_table_limit) {
            auto victim = w.decodes.end();
            for (auto d = w.decodes.begin(); d != w.decodes.end(); ++d)
                if ((d->second.state == DECODE_READY || d->second.state == DECODE_FAILED) &&
                    (victim == w.decodes.end() || d->second.last_use < victim->second.last_use))
                    victim = d;
            if (victim == w.decodes.end())
                return 0;
            if (victim->second.state == DECODE_READY)
                w.decoded_bytes -= victim->second.image->rgba.size();
            w.decodes.erase(victim);
        }
        // Started before the entry is added, so if thread creation throws, no entry is left
        // waiting for a decode. The new thread blocks on the mutex until this call returns.
        start_worker(*pack);
        Decode d;
        d.path = pack->entries[entry_id - 1].path;
        w.decodes.emplace(entry_id, std::move(d));
        w.decode_queue.push_back(entry_id);
        w.wake.notify_one();
        return 0;
    } catch (...) {
        return -1;
    }
}

int folder_texture_pack_acquire_decoded(FolderTexturePack* pack, u64 entry_id, FolderTexturePixels* out)
{
    if (!out)
        return -1;
    *out = FolderTexturePixels{};
    if (!pack)
        return -1;
    Worker& w = pack->worker;
    std::lock_guard<std::mutex> lock(w.mutex);
    auto it = w.decodes.find(entry_id);
    if (it == w.decodes.end())
        return 0;
    if (it->second.state == DECODE_FAILED)
        return -1;
    if (it->second.state != DECODE_READY)
        return 0;
    // The holder owns a reference of its own, which keeps the pixels valid after an eviction until
    // folder_texture_pixels_release is called.
    auto* holder = new (std::nothrow) ImageRef(it->second.image);
    if (!holder)
        return -1;
    it->second.last_use = ++w.clock;
    const Image& image = **holder;
    out->pixels = image.rgba.data();
    out->width = s32(image.width);
    out->height = s32(image.height);
    out->stride = image.width * 4;
    out->holder = holder;
    return 1;
}

void folder_texture_pixels_release(FolderTexturePixels* pixels)
{
    if (!pixels)
        return;
    // Deleting a null holder does nothing, so releasing an empty or already released struct is
    // harmless.
    delete static_cast<ImageRef*>(pixels->holder);
    *pixels = FolderTexturePixels{};
}

void folder_texture_pack_set_decode_budget(FolderTexturePack* pack, u64 bytes)
{
    if (!pack)
        return;
    Worker& w = pack->worker;
    std::lock_guard<std::mutex> lock(w.mutex);
    // A decode in progress compares itself with the new value when it finishes. A budget of 0
    // makes requests for images not yet in the table return -1.
    w.budget = bytes;
    while (w.decoded_bytes > w.budget && evict_one_ready(w)) {
    }
}
