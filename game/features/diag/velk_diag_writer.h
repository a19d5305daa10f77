// The bounded background writer of a recording: the emulation thread only copies an entry into
// a fixed ring of Slots slots (one producer, one consumer, no lock), and a thread of the
// writer's own turns entries into the text rows of inputs.csv and mode-changes.csv, flushing
// at most every 100 ms and only when something was written. A full ring never blocks the
// producer: the capture stops with an error instead. The writer reports nothing itself; it
// sets the first error code and the caller turns it into text (velk_diagnostic_error_text).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace velk_diagnostic {

enum EntryKind : uint32_t { native_input = 0, input_read = 1, network_state_load = 2, mode_change = 3 };

enum ErrorCode : uint32_t { no_error = 0, queue_full = 1, write_failed = 2, start_failed = 3, invalid_state_size = 4 };

constexpr uint32_t k_entry_values = 18;
constexpr uint32_t k_sample_bytes = 555;
constexpr int k_flush_interval_ms = 100;
constexpr int k_idle_sleep_ms = 2;
constexpr const char* k_mode_header =
    "native_input,game_frame,play_mode,camera_mode,configured_players,partner_initialized,campaign";

// One queue slot. native_input: values 0..16 and the sample (327 or 555 bytes); input_read:
// values 0..2 (native-input number, seat, pad word); mode_change: value 0 native-input number,
// 1 game frame, 2..6 netplay, coop_enabled, split, partner_initialized, campaign.
struct Entry {
    int64_t values[k_entry_values];
    uint8_t sample[k_sample_bytes];
    uint32_t sample_length;
    uint32_t kind;
};

// 32-bit FNV-1a (offset basis 0x811C9DC5, prime 0x01000193).
uint32_t fnv1a32(const uint8_t* bytes, size_t length);
// The text of a non-zero error code, "" for 0 and unknown codes.
const char* error_text(uint32_t code);
// The "camera_mode" word of a mode (single_player, netplay_separate/unified, local_split_8_3/unified).
const char* camera_mode_text(int64_t netplay, int64_t coop_enabled, int64_t split);
// The "campaign" word: corrick (0), tavish (1), unknown.
const char* campaign_text(int64_t campaign);

constexpr size_t k_row_capacity = 512;
// The row of e (line feed included) into out, which holds k_row_capacity bytes; its length.
// *to_modes tells which file it belongs to.
size_t format_row(const Entry& e, char* out, bool* to_modes);

template <uint32_t Slots>
class Writer {
    static_assert(Slots >= 2 && (Slots & (Slots - 1)) == 0, "slots are a power of two");

public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { close(); }

    // Starts a segment: inputs.csv at inputs_path beginning with header (written as given), and
    // mode-changes.csv at modes_path unless it is empty. A failure leaves the writer closed
    // with the error set (2 for a file, 3 for the ring or the thread) and no thread.
    void open(const std::string& inputs_path, const std::string& header, const std::string& modes_path) {
        close();
        reset();
        inputs_out.open(inputs_path, std::ios::out | std::ios::trunc);
        if (inputs_out.is_open()) inputs_out << header;
        if (inputs_out.is_open()) inputs_out.flush();
        if (!inputs_out.is_open() || inputs_out.fail()) {
            set_error(write_failed);
            close_stream(inputs_out);
            return;
        }
        if (!modes_path.empty()) {
            modes_out.open(modes_path, std::ios::out | std::ios::trunc);
            if (modes_out.is_open()) modes_out << k_mode_header << '\n';
            if (modes_out.is_open()) modes_out.flush();
            if (!modes_out.is_open() || modes_out.fail()) {
                set_error(write_failed);
                close_stream(modes_out);
                close_stream(inputs_out);
                return;
            }
            has_modes = true;
        }
        entries.reset(new (std::nothrow) Entry[Slots]());
        running = entries != nullptr;
        if (running) {
            try {
                worker = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                running = false;
            }
        }
        if (!running) {
            set_error(start_failed);
            close_stream(inputs_out);
            if (has_modes) close_stream(modes_out);
            entries.reset();
        }
    }

    // Ends the segment: the worker drains the ring and closes both files. The error stays.
    void close() {
        stop.store(true, std::memory_order_release);
        if (worker.joinable()) {
            worker.join();
        } else {
            finish_streams();
        }
        running = false;
        entries.reset();
    }

    // Clears the streams' states, the error, stop and both indexes (only while no worker runs).
    void reset() {
        inputs_out.clear();
        modes_out.clear();
        has_modes = false;
        error.store(no_error, std::memory_order_relaxed);
        stop.store(false, std::memory_order_relaxed);
        read_index.store(0, std::memory_order_relaxed);
        write_index.store(0, std::memory_order_relaxed);
    }

    // The producer side (the emulation thread only): copies e into the ring. False when the
    // entry is dropped: not running, an error already set, a mode change with no mode file
    // (error 4) or a full ring (error 1). Never blocks, allocates or touches a file.
    bool offer(const Entry& e) {
        if (!running || error.load(std::memory_order_acquire) != no_error) return false;
        if (e.kind == mode_change && !has_modes) {
            set_error(invalid_state_size);
            return false;
        }
        const uint64_t w = write_index.load(std::memory_order_relaxed);
        const uint64_t next = (w + 1) & (Slots - 1);
        if (next == read_index.load(std::memory_order_acquire)) {
            set_error(queue_full);
            return false;
        }
        entries[w] = e;
        write_index.store(next, std::memory_order_release);
        return true;
    }

    uint32_t error_code() const { return error.load(std::memory_order_acquire); }
    bool is_running() const { return running; }
    bool has_mode_history() const { return has_modes; }
    // Entries in the ring the worker has not taken yet (any thread; a snapshot).
    uint64_t queued() const {
        return (write_index.load(std::memory_order_acquire) - read_index.load(std::memory_order_acquire)) &
               (Slots - 1);
    }
    // Holds the worker off the ring while set (an idle worker that keeps its flush rule), so a
    // caller can fill the ring deterministically.
    void hold_worker(bool held) { hold.store(held, std::memory_order_release); }

private:
    using Clock = std::chrono::steady_clock;

    void set_error(uint32_t code) {
        uint32_t expected = no_error;
        error.compare_exchange_strong(expected, code, std::memory_order_acq_rel);
    }

    void close_stream(std::ofstream& s) {
        if (s.is_open()) s.close();
    }

    // Flushes and closes both files; a failure sets error 2.
    void finish_streams() {
        bool failed = false;
        if (inputs_out.is_open()) {
            inputs_out.flush();
            failed |= inputs_out.fail();
            inputs_out.close();
            failed |= inputs_out.fail();
        }
        if (has_modes && modes_out.is_open()) {
            modes_out.flush();
            failed |= modes_out.fail();
            modes_out.close();
            failed |= modes_out.fail();
        }
        if (failed) set_error(write_failed);
    }

    bool streams_failed() const { return inputs_out.fail() || (has_modes && modes_out.fail()); }

    // Flushes both files; false (error 2 set) when a stream failed.
    bool flush_now(Clock::time_point& last_flush, bool& unflushed) {
        inputs_out.flush();
        if (has_modes) modes_out.flush();
        if (streams_failed()) {
            set_error(write_failed);
            return false;
        }
        last_flush = Clock::now();
        unflushed = false;
        return true;
    }

    void run() {
        const auto interval = std::chrono::milliseconds(k_flush_interval_ms);
        Clock::time_point last_flush = Clock::now();
        bool unflushed = false;
        char row[k_row_capacity];
        for (;;) {
            const uint64_t r = read_index.load(std::memory_order_relaxed);
            const bool empty = hold.load(std::memory_order_acquire) || r == write_index.load(std::memory_order_acquire);
            if (empty) {
                if (!hold.load(std::memory_order_acquire) &&
                    (stop.load(std::memory_order_acquire) || error.load(std::memory_order_acquire) != no_error))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(k_idle_sleep_ms));
                if (unflushed && Clock::now() - last_flush >= interval && !flush_now(last_flush, unflushed)) break;
                continue;
            }
            bool to_modes = false;
            const size_t n = format_row(entries[r], row, &to_modes);
            if (to_modes) {
                modes_out.write(row, static_cast<std::streamsize>(n));
            } else {
                inputs_out.write(row, static_cast<std::streamsize>(n));
            }
            read_index.store((r + 1) & (Slots - 1), std::memory_order_release);
            if (streams_failed()) {
                set_error(write_failed);
                break;
            }
            unflushed = true;
            if (Clock::now() - last_flush >= interval && !flush_now(last_flush, unflushed)) break;
        }
        finish_streams();
    }

    std::unique_ptr<Entry[]> entries;
    std::ofstream inputs_out;
    std::ofstream modes_out;
    bool has_modes = false;
    std::thread worker;
    std::atomic<uint64_t> read_index{0};
    std::atomic<uint64_t> write_index{0};
    std::atomic<uint32_t> error{no_error};
    std::atomic<bool> stop{false};
    std::atomic<bool> hold{false};
    bool running = false;
};

} // namespace velk_diagnostic
