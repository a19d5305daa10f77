// Disc image reader: opening (CHD, cue sheet, single image), the LBA maps, sector reads
// and the sub-channel Q record. ISO 9660 file access lives in iso9660.cpp.
// A BIN layout maps LBAs to runs of file sectors or of silence (pregaps and postgaps
// that no file holds); a CHD layout maps them to stored frames, each track's frames
// padded to a multiple of four. Cooked reads of raw sectors take the user data at the
// offset the sector's mode gives (16 for Mode 1, 24 for Mode 2). A CHD stores a frame of
// a cooked track type as that type's part of the raw sector only, from the frame's first
// byte; raw reads build the rest of the sector around it.
#include "runtime/media/disc/iso_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runtime/media/disc/cd_sector.h"
#include "runtime/media/disc/chd_read_ahead.h"
#include "runtime/media/disc/cue_sheet.h"

namespace fs = std::filesystem;

namespace PS1 {

namespace {

    constexpr uint32_t kRaw = 2352;
    constexpr uint32_t kCooked = 2048;
    // A frame in a hunk is 2352 sector bytes followed by 96 sub-channel bytes; the reads here
    // leave the latter alone.
    constexpr uint32_t kChdFrame = 2448;

    // The position in the list is cast to the enum, so the names must stay in the order of the
    // CHDTrackMode values. An unknown type leaves *mode untouched.
    bool chd_mode_from_type(const char* type, CHDTrackMode* mode)
    {
        static const char* const names[]
            = { "MODE1", "MODE1_RAW", "MODE2", "MODE2_FORM1", "MODE2_FORM2", "MODE2_FORM_MIX", "MODE2_RAW", "AUDIO" };
        for (int i = 0; i < 8; ++i)
            if (std::strcmp(type, names[i]) == 0) {
                *mode = CHDTrackMode(i);
                return true;
            }
        return false;
    }

    // Sync and header take 16 bytes, and Mode 2 adds 8 of subheader. Audio falls under 24 as well,
    // which matches what the BIN path does with any sector whose mode byte is not 1.
    uint32_t user_data_offset(CHDTrackMode mode)
    {
        return mode == CHDTrackMode::Mode1 || mode == CHDTrackMode::Mode1Raw ? 16 : 24;
    }

    // Where a track type's stored frame begins in the raw sector: 0 for the types that
    // store the whole sector, 16 for the ones that store everything after the header
    // (Mode 2 with its subheader), 16 or 24 for the ones that store only the user data.
    uint32_t stored_frame_offset(CHDTrackMode mode)
    {
        switch (mode) {
        case CHDTrackMode::Mode1:
        case CHDTrackMode::Mode2:
        case CHDTrackMode::Mode2FormMix:
            return 16;
        case CHDTrackMode::Mode2Form1:
        case CHDTrackMode::Mode2Form2:
            return 24;
        default:
            return 0;
        }
    }

    // Subheaders for the Mode 2 types stored without theirs: file 0, channel 0, a data
    // submode (Form 2 marked as such), no coding.
    constexpr uint8_t kForm1Subheader[4] = { 0, 0, 0x08, 0 };
    constexpr uint8_t kForm2Subheader[4] = { 0, 0, 0x20, 0 };

    // The raw sector of a frame of a cooked track type, with sync, header, subheader, EDC
    // and parity computed as a disc holds them, so it equals the sector the image was made
    // from whenever that sector was sound.
    void build_raw_sector(CHDTrackMode mode, uint32_t lba, const uint8_t* frame, uint8_t* out)
    {
        // Only types with a non-zero stored_frame_offset may come here; a type stored whole would
        // land in the default case and be wrapped in a second header.
        switch (mode) {
        case CHDTrackMode::Mode1:
            cd_build_mode1(out, lba, frame);
            break;
        case CHDTrackMode::Mode2Form1:
            cd_build_mode2_form1(out, lba, frame, kForm1Subheader);
            break;
        case CHDTrackMode::Mode2Form2:
            cd_build_mode2_form2(out, lba, frame, kForm2Subheader);
            break;
        default: // Mode 2 stored after its header: subheader, data, EDC and parity as stored
            cd_build_header(out, lba, 2);
            std::memcpy(out + 16, frame, kRaw - 16);
            break;
        }
    }

} // namespace

CHDState::~CHDState()
{
    // The read-ahead goes before the CHD handle, because its read() is given that handle to work
    // with.
    read_ahead.reset();
    if (chd)
        chd_close(chd);
}

ISOReader::~ISOReader() { Close(); }

// Puts the reader back to its unopened state. Open calls it first and the failure paths of
// OpenBinLayout call it again, so it has to work on a half-built layout and when repeated.
void ISOReader::Close()
{
    chd.reset();
    tracks.clear();
    segments.clear();
    spans.clear();
    sector_count = 0;
    volume_id.clear();
    bin_path.clear();
    root = { 0, 0 };
    open = false;
}

bool ISOReader::Open(const std::string& path)
{
    // Closing first means that a failed Open leaves the reader closed, not still serving the
    // previous image.
    Close();
    std::error_code ec;
    if (!fs::exists(fs::path(path), ec) || ec)
        return false;
    if (CorvaneV4::path_has_extension_ci(path, ".chd"))
        return OpenChd(path);
    if (CorvaneV4::path_has_extension_ci(path, ".cue")) {
        CorvaneV4::CueSheet sheet = CorvaneV4::parse_cue_sheet(path);
        // Files that are missing are not checked here; OpenBinLayout fails when it cannot open one
        // of them.
        if (!sheet.opened || sheet.files.empty() || sheet.has_non_binary_file())
            return false;
        std::vector<std::string> files;
        for (const CorvaneV4::CueFileRef& f : sheet.files)
            files.push_back(f.resolved_path.string());
        return OpenBinLayout(files, &sheet);
    }
    return OpenBinLayout({ path }, nullptr);
}

// The files must be in the sheet's order, since each track's file_index is matched against the
// position in this list. Without a sheet the result is one data track starting at LBA 0.
bool ISOReader::OpenBinLayout(const std::vector<std::string>& files, const CorvaneV4::CueSheet* sheet)
{
    for (const std::string& p : files) {
        BinSegment seg;
        seg.path = p;
        std::error_code ec;
        // On some platforms fopen succeeds on a directory, so it is ruled out explicitly.
        if (fs::is_directory(fs::path(p), ec)) {
            Close();
            return false;
        }
        seg.stream.reset(std::fopen(p.c_str(), "rb"));
        if (!seg.stream || std::fseek(seg.stream.get(), 0, SEEK_END) != 0) {
            Close();
            return false;
        }
        long size = std::ftell(seg.stream.get());
        // Covers both an empty file and the -1 that ftell returns on failure.
        if (size < 1) {
            Close();
            return false;
        }
        // A size that fits neither geometry is a cut-off dump: its sync pattern tells raw.
        seg.raw = uint64_t(size) % kRaw == 0;
        // A multiple of 2352 is taken as raw even if 2048 divides it as well. A file of 2352100
        // bytes fits neither size, so the sync pattern decides; if it is found, the file counts as
        // 1000 raw sectors and the last 100 bytes are dropped.
        if (!seg.raw && uint64_t(size) % kCooked != 0 && uint64_t(size) >= sizeof kCdSyncPattern) {
            uint8_t head[sizeof kCdSyncPattern];
            seg.raw = media_read_at(seg.stream.get(), 0, head, sizeof head)
                && std::memcmp(head, kCdSyncPattern, sizeof head) == 0;
        }
        uint64_t count = uint64_t(size) / (seg.raw ? kRaw : kCooked);
        seg.sector_count = uint32_t(std::min<uint64_t>(count, UINT32_MAX));
        segments.push_back(std::move(seg));
    }

    // The running LBA is kept wide so a sheet with absurd gaps cannot wrap the map.
    uint64_t r = 0;
    // Each span starts where the previous one ended, so the spans cover the disc in order without
    // holes. Segment -1 marks silence, for which the segment sector has no meaning.
    auto add_span = [&](uint64_t count, int32_t segment, uint32_t segment_sector) {
        spans.push_back({ uint32_t(r), uint32_t(count), segment, segment_sector });
        r += count;
    };
    for (size_t s = 0; s < segments.size(); ++s) {
        const uint32_t m = segments[s].sector_count;
        segments[s].start_lba = uint32_t(r);
        // Two positions advance here: r is the LBA on the disc and c the next sector of this file
        // not yet mapped. They drift apart as silence is inserted.
        uint32_t c = 0;
        if (sheet) {
            const auto& st = sheet->tracks;
            for (size_t t = 0; t < st.size(); ++t) {
                if (st[t].file_index != s)
                    continue;
                // x is where the track's part of the file begins, INDEX 00 if there is one, and y
                // is INDEX 01, where the track proper starts.
                const uint32_t x = st[t].has_index0 ? st[t].index0 : st[t].index1;
                const uint32_t y = st[t].index1;
                // Clamped between what is already mapped and the end of the file, so indexes that
                // run backwards or past the end cannot map a sector twice or one that does not
                // exist.
                uint32_t v = std::min(m, std::max(c, x));
                // The sectors before this track belong to the previous one and must be mapped
                // before any silence goes in. With INDEX 01 at 600 and a PREGAP of 150, sectors 0
                // to 599 come first, LBAs 600 to 749 are silent and the track starts at 750.
                if (c < v)
                    add_span(v - c, int32_t(s), c);
                CDTrack track;
                track.number = st[t].number;
                track.audio = st[t].audio;
                track.pregap_lba = uint32_t(r);
                if (st[t].pregap > 0)
                    add_span(uint32_t(st[t].pregap), -1, 0);
                // Adds the part of the pregap that the file does hold: with INDEX 00 at 600 and
                // INDEX 01 at 750 the pregap begins at 600 and the track 150 later.
                track.start_lba = uint32_t(r + (y > v ? y - v : 0));
                tracks.push_back(track);
                if (st[t].postgap > 0) {
                    // Postgap silence follows the track's own sectors, so these are mapped now, up
                    // to where the next track in this file begins or to the end of the file.
                    // Setting v to e then keeps the next round from mapping them again.
                    uint32_t e = m;
                    for (size_t n = t + 1; n < st.size(); ++n)
                        if (st[n].file_index == s) {
                            e = st[n].has_index0 ? st[n].index0 : st[n].index1;
                            e = std::min(m, std::max(v, e));
                            break;
                        }
                    if (v < e)
                        add_span(e - v, int32_t(s), v);
                    add_span(uint32_t(st[t].postgap), -1, 0);
                    v = e;
                }
                c = v;
                // Checked after each track because LBAs are stored in 32 bits; a layout that has
                // grown past that is refused as a whole.
                if (r > UINT32_MAX) {
                    Close();
                    return false;
                }
            }
        }
        // What remains of the file belongs to its last track, or to the whole image when there is
        // no sheet.
        if (c < m)
            add_span(m - c, int32_t(s), c);
        if (r > UINT32_MAX) {
            Close();
            return false;
        }
    }
    sector_count = uint32_t(r);
    if (tracks.empty())
        tracks.push_back({ 1, false, 0, 0 });
    bin_path = segments.empty() ? std::string() : segments[0].path;
    // Must be set before the descriptor is parsed, because ReadSector refuses to work on a closed
    // reader. A missing descriptor does not fail the open: sectors stay readable, and the file
    // functions find nothing.
    open = true;
    if (!ParseVolumeDescriptor()) {
        volume_id.clear();
        root = { 0, 0 };
    }
    return true;
}

bool ISOReader::OpenChd(const std::string& path)
{
    // Everything is built in locals and moved into the reader only at the end, so each early
    // return frees the CHD handle through CHDState and leaves the reader closed.
    auto state = std::make_unique<CHDState>();
    if (chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &state->chd) != CHDERR_NONE)
        return false;
    const chd_header* h = chd_get_header(state->chd);
    // A hunk must hold a whole number of frames, otherwise chd_frame could not find a frame by
    // dividing.
    if (!h || h->hunkbytes == 0 || h->hunkbytes % kChdFrame != 0)
        return false;
    state->hunk_bytes = h->hunkbytes;
    state->frames_per_hunk = h->hunkbytes / kChdFrame;
    state->hunk.resize(h->hunkbytes);
    state->cached_hunk = -1;
    state->path = path;

    uint64_t next_lba = 0, next_frame = 0;
    std::vector<CDTrack> found;
    // A CD has at most 99 tracks. The loop normally ends earlier, at the first index that has no
    // metadata.
    for (uint32_t i = 0; i < 99; ++i) {
        char meta[256] = {};
        uint32_t len = 0;
        bool v2 = true;
        // The newer tag is tried first because it alone carries the pregap fields. Passing 255 for
        // a cleared 256-byte buffer keeps the text terminated for sscanf.
        chd_error err = chd_get_metadata(state->chd, CDROM_TRACK_METADATA2_TAG, i, meta, 255, &len, nullptr, nullptr);
        if (err != CHDERR_NONE) {
            v2 = false;
            std::memset(meta, 0, sizeof meta);
            err = chd_get_metadata(state->chd, CDROM_TRACK_METADATA_TAG, i, meta, 255, &len, nullptr, nullptr);
        }
        if (err == CHDERR_METADATA_NOT_FOUND)
            break;
        if (err != CHDERR_NONE)
            return false;
        int number = 0, frames = 0, pregap = 0, postgap = 0;
        char type[64] = {}, subtype[64] = {}, pgtype[64] = {}, pgsub[64] = {};
        if (v2) {
            if (std::sscanf(meta,
                    "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d PREGAP:%d PGTYPE:%63s PGSUB:%63s POSTGAP:%d", &number,
                    type, subtype, &frames, &pregap, pgtype, pgsub, &postgap)
                != 8)
                return false;
        } else if (std::sscanf(meta, "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d", &number, type, subtype, &frames)
            != 4) {
            return false;
        }
        CHDTrackMode mode;
        // Track numbers must run 1, 2, 3 without gaps, since frame offsets are summed up in this
        // order.
        if (number != int(i) + 1 || frames <= 0 || !chd_mode_from_type(type, &mode))
            return false;
        const uint64_t f = uint64_t(frames);
        const uint64_t p = v2 && pregap > 0 ? uint64_t(pregap) : 0;
        CDTrack track;
        track.number = number;
        track.audio = mode == CHDTrackMode::Audio;
        track.pregap_lba = uint32_t(next_lba);
        if (p == 0) {
            state->spans.push_back({ uint32_t(next_lba), uint32_t(f), next_frame, mode, true });
            track.start_lba = uint32_t(next_lba);
            next_lba += f;
        } else if (pgtype[0] == 'V' || pgtype[0] == 'v') {
            state->spans.push_back({ uint32_t(next_lba), uint32_t(f), next_frame, mode, true });
            track.start_lba = uint32_t(next_lba + std::min(p, f));
            next_lba += f;
        } else {
            state->spans.push_back({ uint32_t(next_lba), uint32_t(p), 0, mode, false });
            state->spans.push_back({ uint32_t(next_lba + p), uint32_t(f), next_frame, mode, true });
            track.start_lba = uint32_t(next_lba + p);
            next_lba += p + f;
        }
        // The sum is 64 bits wide, so an LBA cut to 32 bits above is caught here before the spans
        // are used.
        if (next_lba > UINT32_MAX)
            return false;
        // Rounds up to a multiple of four, so 1001 frames take 1004 places. Only the stored
        // position is padded; next_lba is not, which is why both are tracked.
        next_frame = (next_frame + f + 3) & ~uint64_t(3);
        found.push_back(track);
    }
    if (found.empty())
        return false;
    state->total_frames = uint32_t(next_lba);
    tracks = std::move(found);
    bin_path = path;
    // Moved in before the descriptor is parsed, because ReadSector chooses the CHD path by this
    // pointer.
    chd = std::move(state);
    open = true;
    if (!ParseVolumeDescriptor()) {
        volume_id.clear();
        root = { 0, 0 };
    }
    return true;
}

// Reads the primary volume descriptor from sector 16, recognised by type 1 and the "CD001" mark.
// On false the callers clear the label and the root.
bool ISOReader::ParseVolumeDescriptor()
{
    uint8_t pvd[kCooked];
    if (!ReadSector(16, pvd))
        return false;
    if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0)
        return false;
    volume_id.clear();
    // Drops each space and zero in the label, not just the padding at its end, so "MY DISC"
    // becomes "MYDISC".
    for (int i = 40; i < 72; ++i)
        if (pvd[i] != 0x20 && pvd[i] != 0x00)
            volume_id.push_back(char(pvd[i]));
    // The root's directory record is embedded at byte 156; offsets 2 and 10 within it are the ones
    // ParseDirectoryRecord uses.
    root = { Read733(pvd + 156 + 2), Read733(pvd + 156 + 10) };
    return true;
}

namespace {

    // CHD stores CD audio samples big-endian; callers get them little-endian, as BIN
    // files hold them.
    void swap_sample_bytes(uint8_t* p, uint32_t size)
    {
        for (uint32_t i = 0; i < size; i += 2)
            std::swap(p[i], p[i + 1]);
    }

    // The stored frame of an LBA, in the hunk buffer: its span, and null for a pregap the
    // image does not store. False when no span holds the LBA or the hunk cannot be read.
    bool chd_frame(CHDState& state, uint32_t lba, const CHDSpan** found, const uint8_t** frame)
    {
        const CHDSpan* span = nullptr;
        // Subtracting before comparing avoids s.lba + s.count, which could wrap near the top of
        // the 32-bit range.
        for (const CHDSpan& s : state.spans)
            if (lba >= s.lba && lba - s.lba < s.count) {
                span = &s;
                break;
            }
        if (!span)
            return false;
        *found = span;
        *frame = nullptr;
        if (!span->present)
            return true;
        if (state.frames_per_hunk == 0)
            return false;
        // With a span at LBA 5000, frame offset 4004 and 8 frames per hunk, LBA 5010 is frame
        // 4014, found in hunk 501 at slot 6.
        const uint64_t n = span->frame_offset + (lba - span->lba);
        const uint64_t hunk = n / state.frames_per_hunk;
        const uint64_t slot = n % state.frames_per_hunk;
        if (hunk > 0xFFFFFFFFull || state.hunk.size() < slot * kChdFrame + kRaw)
            return false;
        // Neighbouring sectors usually share a hunk, so the last one stays decoded. The frame
        // pointer handed out points into that buffer and is valid only until another hunk is
        // loaded.
        if (int64_t(hunk) != state.cached_hunk) {
            // Read-ahead starts at the first hunk that directly follows the one read before it, so
            // purely scattered reads never set it up. It is tried once; if that yields nothing,
            // chd_read goes on serving.
            if (!state.read_ahead_tried && state.last_read_hunk >= 0 && int64_t(hunk) == state.last_read_hunk + 1) {
                state.read_ahead_tried = true;
                state.read_ahead
                    = ChdReadAhead::create(state.path, state.hunk_bytes, chd_get_header(state.chd)->totalhunks);
            }
            state.last_read_hunk = int64_t(hunk);
            const chd_error err = state.read_ahead
                ? state.read_ahead->read(state.chd, uint32_t(hunk), state.hunk.data())
                : chd_read(state.chd, uint32_t(hunk), state.hunk.data());
            if (err != CHDERR_NONE) {
                // A failed read may have overwritten part of the buffer, so the hunk that was
                // cached there can no longer be trusted to be intact.
                state.cached_hunk = -1;
                return false;
            }
            state.cached_hunk = int64_t(hunk);
        }
        *frame = state.hunk.data() + slot * kChdFrame;
        return true;
    }

} // namespace

// out must hold 2352 bytes. The mode is reported for an unstored pregap too, whose sector comes
// back as zeros.
bool read_chd_raw(CHDState& state, uint32_t lba, uint8_t* out, CHDTrackMode* mode)
{
    const CHDSpan* span = nullptr;
    const uint8_t* frame = nullptr;
    if (!chd_frame(state, lba, &span, &frame))
        return false;
    if (mode)
        *mode = span->mode;
    if (!frame) {
        std::memset(out, 0, kRaw);
        return true;
    }
    if (stored_frame_offset(span->mode) != 0) {
        build_raw_sector(span->mode, lba, frame, out);
        return true;
    }
    std::memcpy(out, frame, kRaw);
    // Swapped in the caller's copy, not in the hunk buffer, where a second read of the same frame
    // would swap it back.
    if (span->mode == CHDTrackMode::Audio)
        swap_sample_bytes(out, kRaw);
    return true;
}

// Returns null for an LBA past the end. The pointer refers into spans and does not outlive Close.
const BinSpan* ISOReader::SpanForLBA(uint32_t lba) const
{
    for (const BinSpan& s : spans)
        if (lba >= s.lba && lba - s.lba < s.count)
            return &s;
    return nullptr;
}

bool ISOReader::ReadSector(uint32_t lba, uint8_t* out)
{
    if (!out || !open)
        return false;
    uint8_t raw[kRaw];
    if (chd) {
        // Straight from the stored frame: its user data needs none of the rebuilt bytes.
        const CHDSpan* span = nullptr;
        const uint8_t* frame = nullptr;
        if (!chd_frame(*chd, lba, &span, &frame))
            return false;
        if (!frame) {
            std::memset(out, 0, kCooked);
            return true;
        }
        // The difference finds the user data inside the stored frame: 16 - 16 = 0 for MODE1, 16 -
        // 0 = 16 for MODE1_RAW and 24 - 16 = 8 for MODE2.
        std::memcpy(out, frame + user_data_offset(span->mode) - stored_frame_offset(span->mode), kCooked);
        if (span->mode == CHDTrackMode::Audio)
            swap_sample_bytes(out, kCooked);
        return true;
    }
    const BinSpan* span = SpanForLBA(lba);
    if (!span)
        return false;
    if (span->segment < 0) {
        std::memset(out, 0, kCooked);
        return true;
    }
    BinSegment& seg = segments[size_t(span->segment)];
    // The distance into the span plus the span's first file sector: LBA 760 in a span that starts
    // at LBA 750 with file sector 600 is file sector 610.
    const uint64_t k = uint64_t(lba - span->lba) + span->segment_sector;
    if (!seg.raw)
        return media_read_at(seg.stream.get(), k * kCooked, out, kCooked);
    if (!media_read_at(seg.stream.get(), k * kRaw, raw, kRaw))
        return false;
    // Byte 15 is the mode in the sector header. It has to be read before the data can be located,
    // which is why the whole raw sector is fetched.
    std::memcpy(out, raw + (raw[15] == 1 ? 16 : 24), kCooked);
    return true;
}

bool ISOReader::ReadRawSector(uint32_t lba, uint8_t* out)
{
    if (!out || !open)
        return false;
    if (chd)
        return read_chd_raw(*chd, lba, out, nullptr);
    const BinSpan* span = SpanForLBA(lba);
    if (!span)
        return false;
    if (span->segment < 0) {
        std::memset(out, 0, kRaw);
        return true;
    }
    BinSegment& seg = segments[size_t(span->segment)];
    // A cooked BIN has no header or parity to return, so a raw read of it fails; silent spans were
    // already answered above.
    if (!seg.raw)
        return false;
    const uint64_t k = uint64_t(lba - span->lba) + span->segment_sector;
    return media_read_at(seg.stream.get(), k * kRaw, out, kRaw);
}

// The record is computed from the track list, not read from the image, so it succeeds for any LBA
// while the reader is open, even one past the end.
bool ISOReader::ReadSubChannelQ(uint32_t lba, uint8_t* out, bool* valid)
{
    if (!out || !valid || !open)
        return false;
    int number = 1;
    uint32_t start = 0;
    bool audio = false, known = false;
    if (!tracks.empty() && lba >= tracks[0].start_lba) {
        size_t t = 0;
        // Picks the last track that starts at or before the LBA, which needs the tracks in
        // ascending order. Inside a pregap that is still the previous track: with starts at 0 and
        // 750, LBA 700 reports track 1 at relative frame 700.
        while (t + 1 < tracks.size() && tracks[t + 1].start_lba <= lba)
            ++t;
        number = tracks[t].number;
        start = tracks[t].start_lba;
        audio = tracks[t].audio;
        known = true;
    } else if (const CDTrack* t1 = FindTrack(1)) {
        start = t1->start_lba;
        audio = t1->audio;
        known = true;
    }
    // An LBA before the track's start gives 0, because the unsigned subtraction would wrap.
    const uint32_t rel = known ? (lba >= start ? lba - start : 0) : lba;
    // The high half is the control field, 4 for data and 0 for audio; the low half, 1, marks a
    // position record.
    out[0] = audio ? 0x01 : 0x41;
    const uint32_t bcd_number = uint32_t(number) % 100;
    out[1] = uint8_t(bcd_number + bcd_number / 10 * 6);
    out[2] = 0x01;
    cd_frames_to_bcd_msf(rel, out + 3);
    cd_lba_to_bcd_msf(lba, out + 6);
    out[9] = 0;
    cd_subq_store_crc(out);
    *valid = true;
    return true;
}

uint32_t ISOReader::GetSectorCount() const
{
    if (!open)
        return 0;
    // A CHD keeps its length in its own state; sector_count is filled in only for BIN layouts.
    return chd ? chd->total_frames : sector_count;
}

// Looks up by track number, not by position, since a sheet supplies its own numbers.
const CDTrack* ISOReader::FindTrack(int n) const
{
    for (const CDTrack& t : tracks)
        if (t.number == n)
            return &t;
    return nullptr;
}

// An unknown track gives 0, which is also a valid start, so callers that must tell them apart need
// to check the track count.
uint32_t ISOReader::TrackStartLBA(int n) const
{
    const CDTrack* t = FindTrack(n);
    return t ? t->start_lba : 0;
}

uint32_t ISOReader::TrackPregapLBA(int n) const
{
    const CDTrack* t = FindTrack(n);
    return t ? t->pregap_lba : 0;
}

bool ISOReader::TrackIsAudio(int n) const
{
    const CDTrack* t = FindTrack(n);
    return t && t->audio;
}

} // namespace PS1
