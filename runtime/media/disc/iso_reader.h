// PS1::ISOReader: the one disc image reader. Turns a CHD, a cue sheet with BIN files or
// a single raw/cooked image into numbered CD sectors with a track table, synthesises
// sub-channel Q, and serves ISO 9660 file look-ups. The CD-ROM drive reaches it through
// the iso_ functions; identity, content checks, start-up and mods construct their own.
// Each reader owns its open files (or CHD handle) and is used by one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/media/disc/chd_reader.h"
#include "runtime/media/disc/media_file.h"

namespace CorvaneV4 {
struct CueSheet;
}

namespace PS1 {

struct CDTrack {
    int32_t number = 0;
    bool audio = false;
    uint32_t start_lba = 0; // INDEX 01
    uint32_t pregap_lba = 0; // where the pregap begins; start_lba when there is none
};

struct BinSegment {
    std::string path;
    MediaFile stream;
    uint32_t start_lba = 0;
    uint32_t sector_count = 0;
    bool raw = false; // 2,352-byte sectors; otherwise 2,048
};

struct BinSpan {
    uint32_t lba = 0;
    uint32_t count = 0;
    int32_t segment = -1; // -1: silence that no file holds
    uint32_t segment_sector = 0;
};

enum class CHDTrackMode : int {
    Mode1 = 0,
    Mode1Raw = 1,
    Mode2 = 2,
    Mode2Form1 = 3,
    Mode2Form2 = 4,
    Mode2FormMix = 5,
    Mode2Raw = 6,
    Audio = 7,
};

struct CHDSpan {
    uint32_t lba = 0;
    uint32_t count = 0;
    uint64_t frame_offset = 0;
    CHDTrackMode mode = CHDTrackMode::Mode1;
    bool present = true; // false: a pregap the image does not store (reads as zeros)
};

class ChdReadAhead;

struct CHDState {
    chd_file* chd = nullptr;
    uint32_t hunk_bytes = 0;
    uint32_t frames_per_hunk = 0;
    int64_t cached_hunk = -1;
    uint32_t total_frames = 0;
    std::vector<uint8_t> hunk;
    std::vector<CHDSpan> spans;
    // Sequential streaming: started once two hunks in a row have been read.
    std::string path;
    int64_t last_read_hunk = -1;
    std::unique_ptr<ChdReadAhead> read_ahead;
    bool read_ahead_tried = false;
    ~CHDState();
};

struct ISOFileEntry {
    std::string name;
    uint32_t lba = 0;
    uint32_t size = 0;
    bool is_directory = false;
};

bool read_chd_raw(CHDState& state, uint32_t lba, uint8_t* out, CHDTrackMode* mode);

class ISOReader {
public:
    ISOReader() = default;
    ~ISOReader();
    ISOReader(const ISOReader&) = delete;
    ISOReader& operator=(const ISOReader&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return open; }
    bool ParseVolumeDescriptor();

    bool ReadSector(uint32_t lba, uint8_t* out); // 2,048 bytes of user data
    bool ReadRawSector(uint32_t lba, uint8_t* out); // the 2,352-byte sector
    const BinSpan* SpanForLBA(uint32_t lba) const;
    bool ReadSubChannelQ(uint32_t lba, uint8_t* out, bool* valid);

    uint32_t GetSectorCount() const;
    size_t TrackCount() const { return tracks.size(); }
    uint32_t TrackStartLBA(int n) const;
    uint32_t TrackPregapLBA(int n) const;
    bool TrackIsAudio(int n) const;
    std::string GetVolumeID() const { return volume_id; }
    std::string GetBinPath() const { return bin_path; }
    std::pair<uint32_t, uint32_t> GetRootDirectory() const { return root; }

    // ISO 9660 file access (root and one directory level below it).
    static uint32_t Read733(const uint8_t* p);
    static bool ParseDirectoryRecord(const uint8_t* record, ISOFileEntry& entry);
    std::vector<ISOFileEntry> ListFilesByLBA(uint32_t lba, uint32_t size);
    std::vector<ISOFileEntry> ListFiles(const std::string& path);
    bool FindFile(const std::string& path, ISOFileEntry& entry);
    uint64_t ReadFile(const std::string& path, uint8_t* buffer, uint64_t size);
    uint32_t GetFileSize(const std::string& path);

    bool open = false;
    std::string volume_id;
    std::string bin_path;
    std::pair<uint32_t, uint32_t> root { 0, 0 };
    std::vector<CDTrack> tracks;
    std::vector<BinSegment> segments;
    std::vector<BinSpan> spans;
    uint32_t sector_count = 0;
    std::unique_ptr<CHDState> chd;

private:
    bool OpenChd(const std::string& path);
    bool OpenBinLayout(const std::vector<std::string>& files, const CorvaneV4::CueSheet* sheet);
    const CDTrack* FindTrack(int n) const;
};

} // namespace PS1
