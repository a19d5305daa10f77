// Read-ahead for sequential CHD reads: a few worker threads, each with its own handle on
// the image, decode the hunks after the one just asked for while the caller consumes its
// frames, so streaming a compressed disc is not bound by one core's LZMA speed.
// Owned by a reader's CHDState; created only once its reads turn out to be sequential.
// Results are exactly those of chd_read, errors included.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/media/disc/chd_reader.h"

namespace PS1 {

class ChdReadAhead {
public:
    // Null when no worker handle could be opened (the caller then reads on its own).
    static std::unique_ptr<ChdReadAhead> create(const std::string& path, uint32_t hunk_bytes, uint32_t total_hunks);
    ~ChdReadAhead();
    ChdReadAhead(const ChdReadAhead&) = delete;
    ChdReadAhead& operator=(const ChdReadAhead&) = delete;

    // Hunk `hunk` into `out` (hunk_bytes): taken from the decoded-ahead slots when there,
    // else decoded now with `own`; then the following hunks are queued for the workers.
    chd_error read(chd_file* own, uint32_t hunk, uint8_t* out);

private:
    enum class SlotState { Empty, Queued, Busy, Done };
    struct Slot {
        uint32_t hunk = 0;
        SlotState state = SlotState::Empty;
        chd_error error = CHDERR_NONE;
        std::vector<uint8_t> data;
    };

    ChdReadAhead(uint32_t hunk_bytes, uint32_t total_hunks)
        : m_hunk_bytes(hunk_bytes)
        , m_total(total_hunks)
    {
    }
    void worker(chd_file* handle);
    void queue_after(uint32_t hunk); // called with m_mutex held

    const uint32_t m_hunk_bytes;
    const uint32_t m_total;
    std::vector<chd_file*> m_handles;
    std::vector<std::thread> m_threads;
    std::vector<Slot> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_work; // a slot was queued, or stopping
    std::condition_variable m_done; // a slot finished
    bool m_stop = false;
};

} // namespace PS1
