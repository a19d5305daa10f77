// Worker pool of the CHD read-ahead. Slots hold decoded hunks; a read takes its hunk's
// slot (waiting when a worker is still on it) and requeues the slots for the hunks that
// follow. Slots outside the window ahead of the reader are recycled first.
#include "runtime/media/disc/chd_read_ahead.h"

#include <algorithm>
#include <cstring>

namespace PS1 {

namespace {
    // A slot normally goes from Empty to Queued, Busy, Done and back to Empty, and every change of
    // state happens under m_mutex. Workers pick up Queued slots when m_work is signalled and
    // report through m_done; read() drains a finished slot and calls queue_after to refill the
    // window. Decoding runs outside the mutex, with the Busy state reserving the slot's buffer for
    // its worker. Destruction sets m_stop, joins the threads and then closes their handles.
    constexpr unsigned kMaxWorkers = 3;
    constexpr uint32_t kWindow = 6; // hunks decoded ahead of the reader
} // namespace

std::unique_ptr<ChdReadAhead> ChdReadAhead::create(const std::string& path, uint32_t hunk_bytes, uint32_t total_hunks)
{
    const unsigned cores = std::thread::hardware_concurrency();
    // One core is left for the caller: 4 cores give 3 workers, 2 give 1. A count of 1, or the 0
    // that means unknown, gives none and so no read-ahead.
    const unsigned workers = std::min(kMaxWorkers, cores > 1 ? cores - 1 : 0u);
    if (workers == 0)
        return nullptr;
    std::unique_ptr<ChdReadAhead> ra(new ChdReadAhead(hunk_bytes, total_hunks));
    for (unsigned i = 0; i < workers; ++i) {
        chd_file* h = nullptr;
        if (chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &h) != CHDERR_NONE)
            break;
        ra->m_handles.push_back(h);
    }
    if (ra->m_handles.empty())
        return nullptr;
    // Slots and buffers get their final size before the first thread starts, because workers keep
    // pointers into m_slots across the unlocked decode.
    ra->m_slots.resize(kWindow);
    for (Slot& s : ra->m_slots)
        s.data.resize(hunk_bytes);
    for (chd_file* h : ra->m_handles)
        ra->m_threads.emplace_back(&ChdReadAhead::worker, ra.get(), h);
    return ra;
}

ChdReadAhead::~ChdReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    for (chd_file* h : m_handles)
        chd_close(h);
}

void ChdReadAhead::worker(chd_file* handle)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        Slot* job = nullptr;
        m_work.wait(lock, [&] {
            if (m_stop)
                return true;
            // The lowest queued hunk goes first, as a sequential reader needs it soonest.
            for (Slot& s : m_slots)
                if (s.state == SlotState::Queued && (!job || s.hunk < job->hunk))
                    job = &s;
            return job != nullptr;
        });
        if (m_stop)
            return;
        job->state = SlotState::Busy;
        const uint32_t hunk = job->hunk;
        lock.unlock();
        const chd_error err = chd_read(handle, hunk, job->data.data());
        lock.lock();
        job->error = err;
        job->state = SlotState::Done;
        m_done.notify_all();
    }
}

void ChdReadAhead::queue_after(uint32_t hunk)
{
    for (uint32_t n = hunk + 1; n <= hunk + kWindow && n < m_total; ++n) {
        bool present = false;
        for (const Slot& s : m_slots)
            if (s.state != SlotState::Empty && s.hunk == n)
                present = true;
        if (present)
            continue;
        Slot* free_slot = nullptr;
        for (Slot& s : m_slots) {
            const bool stale = s.state == SlotState::Done || s.state == SlotState::Queued;
            const bool outside = s.hunk <= hunk || s.hunk > hunk + kWindow;
            // A Busy slot is never taken, since its worker writes to it without the lock. After
            // hunk 10 the window is 11 to 16, so a Done slot for 9 can be reused while one for 12
            // stays.
            if (s.state == SlotState::Empty || (stale && outside)) {
                free_slot = &s;
                break;
            }
        }
        if (!free_slot)
            return;
        free_slot->hunk = n;
        free_slot->state = SlotState::Queued;
    }
    m_work.notify_all();
}

chd_error ChdReadAhead::read(chd_file* own, uint32_t hunk, uint8_t* out)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Slot* slot = nullptr;
    for (Slot& s : m_slots)
        if (s.state != SlotState::Empty && s.hunk == hunk)
            slot = &s;
    if (slot && slot->state == SlotState::Queued) {
        slot->state = SlotState::Empty; // not started: cheaper to decode it here than to wait
        slot = nullptr;
    }
    chd_error err;
    if (slot) {
        m_done.wait(lock, [&] { return slot->state == SlotState::Done; });
        std::memcpy(out, slot->data.data(), m_hunk_bytes);
        err = slot->error;
        slot->state = SlotState::Empty;
        queue_after(hunk);
    } else {
        // Queueing before the unlock lets workers start on the following hunks while this thread
        // decodes its own.
        queue_after(hunk);
        lock.unlock();
        err = chd_read(own, hunk, out);
    }
    return err;
}

} // namespace PS1
