// iso_ functions: the disc image reader seen through the mod runtime. Sectors of
// extents appended after the disc come from the mod runtime, every data read passes
// its sector patches, the extent counts as one more data track, and a mod CD audio
// list replaces the disc's own audio view. With no mods active this is the reader.
#include "runtime/media/disc/iso_access.h"

#include <new>

#include "mods/runtime/mod_runtime.h"
#include "runtime/media/disc/cd_sector.h"

namespace {

// The extent takes the number right after the disc's last track, and an extent start of 0 means
// there is none.
bool extent_track(IsoHandle h, int track)
{
    return mod_runtime_disc_extent_start() != 0 && track == int(h->TrackCount()) + 1;
}

} // namespace

// The caller owns the handle and gives it back through iso_close. A failed open frees the reader
// here, so null is the only failure result.
IsoHandle iso_open(const char* path)
{
    if (!path)
        return nullptr;
    IsoHandle h = new (std::nothrow) PS1::ISOReader();
    if (!h)
        return nullptr;
    if (!h->Open(path)) {
        delete h;
        return nullptr;
    }
    return h;
}

void iso_close(IsoHandle h) { delete h; }

int iso_read_sector(IsoHandle h, uint32_t lba, uint8_t* buffer, uint32_t length)
{
    if (length < 2048 || !buffer || !h)
        return 0;
    // The extent is asked first and the disc only when it does not supply the sector. Patches come
    // last, so they apply to sectors from either source.
    if (!mod_runtime_read_disc_extent(lba, 0, buffer, length) && !h->ReadSector(lba, buffer))
        return 0;
    mod_runtime_patch_disc_sector(lba, 0, buffer, 2048);
    return 1;
}

int iso_read_raw_sector(IsoHandle h, uint32_t lba, uint8_t* buffer, uint32_t length)
{
    if (length < 2352 || !buffer || !h)
        return 0;
    if (!mod_runtime_read_disc_extent(lba, 1, buffer, length) && !h->ReadRawSector(lba, buffer))
        return 0;
    mod_runtime_patch_disc_sector(lba, 1, buffer, 2352);
    return 1;
}

// An extent sector gets a Q record built here, because the reader's track list does not contain
// the extent.
int iso_read_subq(IsoHandle h, uint32_t lba, uint8_t* buffer, uint32_t length, int* valid)
{
    if (length < 12 || !buffer || !h || !valid)
        return 0;
    const uint32_t s = mod_runtime_disc_extent_start();
    if (s != 0 && lba >= s && lba < mod_runtime_disc_sector_count(s)) {
        buffer[0] = 0x41;
        const uint32_t track = uint32_t(h->TrackCount()) + 1;
        // Converts to BCD by adding 6 for each ten: track 12 becomes 12 + 6 = 18, which is 0x12.
        buffer[1] = uint8_t(track % 100 + (track % 100) / 10 * 6);
        buffer[2] = 0x01;
        // The first time runs from the start of the extent, the second is the position on the
        // whole disc. The checksum has to come last because it covers the bytes written before it.
        PS1::cd_frames_to_bcd_msf(lba - s, buffer + 3);
        PS1::cd_lba_to_bcd_msf(lba, buffer + 6);
        buffer[9] = 0;
        PS1::cd_subq_store_crc(buffer);
        *valid = 1;
        return 1;
    }
    bool v = false;
    if (!h->ReadSubChannelQ(lba, buffer, &v))
        return 0;
    *valid = v ? 1 : 0;
    return 1;
}

uint32_t iso_sector_count(IsoHandle h) { return h ? mod_runtime_disc_sector_count(h->GetSectorCount()) : 0; }

// Without a handle the answer is one track, while the LBA and sector count queries give 0.
int iso_track_count(IsoHandle h)
{
    if (!h)
        return 1;
    return int(h->TrackCount()) + (mod_runtime_disc_extent_start() != 0 ? 1 : 0);
}

uint32_t iso_track_start_lba(IsoHandle h, int track)
{
    if (!h)
        return 0;
    return extent_track(h, track) ? mod_runtime_disc_extent_start() : h->TrackStartLBA(track);
}

// The extent track has no pregap, so this returns the same LBA as iso_track_start_lba.
uint32_t iso_track_pregap_lba(IsoHandle h, int track)
{
    if (!h)
        return 0;
    return extent_track(h, track) ? mod_runtime_disc_extent_start() : h->TrackPregapLBA(track);
}

// The extent's number is unknown to the reader, which therefore reports it as not audio, as a data
// track should be.
int iso_track_is_audio(IsoHandle h, int track) { return h && h->TrackIsAudio(track) ? 1 : 0; }

// A non-zero mod track count switches the whole iso_cdda_ group to the mod list. Each function
// makes the same test, so counts, starts and reads must stay on the same side of it.
int iso_cdda_track_count(IsoHandle h)
{
    const int mods = mod_runtime_cdda_track_count();
    if (mods != 0)
        return mods;
    return iso_track_count(h);
}

uint32_t iso_cdda_track_start_lba(IsoHandle h, int track)
{
    if (mod_runtime_cdda_track_count() != 0)
        return mod_runtime_cdda_track_start(track);
    return iso_track_start_lba(h, track);
}

uint32_t iso_cdda_track_pregap_lba(IsoHandle h, int track)
{
    if (mod_runtime_cdda_track_count() != 0)
        return mod_runtime_cdda_track_start(track);
    return iso_track_pregap_lba(h, track);
}

int iso_cdda_track_is_audio(IsoHandle h, int track)
{
    const int c = mod_runtime_cdda_track_count();
    // In a mod list track 1 is the data track; tracks 2 up to the count are audio.
    if (c != 0)
        return track >= 2 && track <= c ? 1 : 0;
    return iso_track_is_audio(h, track);
}

uint32_t iso_cdda_sector_count(IsoHandle h)
{
    // Track 0 asks the mod list for its end, which serves as the sector count.
    if (mod_runtime_cdda_track_count() != 0)
        return mod_runtime_cdda_track_start(0);
    return iso_sector_count(h);
}

int iso_read_cdda_sector(IsoHandle h, uint32_t lba, uint8_t* buffer, uint32_t length)
{
    if (length < 2352 || !buffer || !h)
        return 0;
    if (mod_runtime_cdda_track_count() == 0)
        return iso_read_raw_sector(h, lba, buffer, length);
    // A result of 1 means the buffer is already filled. A result of 2 means the audio sits on the
    // disc at the mapped LBA and is read straight from the reader, without the extent lookup and
    // patches of iso_read_raw_sector. Anything else is a failure.
    uint32_t mapped = 0;
    const int r = mod_runtime_read_cdda_sector(lba, buffer, length, &mapped);
    if (r == 1)
        return 1;
    if (r == 2)
        return h->ReadRawSector(mapped, buffer) ? 1 : 0;
    return 0;
}
