// The CD-ROM drive's face of the disc image reader: plain functions over a heap reader
// that make the disc the guest sees the mod runtime's effective disc (appended extents,
// sector patches, a replacement CD audio track list). Null handles are tolerated.
#pragma once
#include <cstdint>

#include "runtime/media/disc/iso_reader.h"

typedef PS1::ISOReader* IsoHandle;

IsoHandle iso_open(const char* path);
void iso_close(IsoHandle h);
int iso_read_sector(IsoHandle h, uint32_t lba, uint8_t* buffer, uint32_t length);
int iso_read_raw_sector(IsoHandle h, uint32_t lba, uint8_t* buffer, uint32_t length);
int iso_read_subq(IsoHandle h, uint32_t lba, uint8_t* buffer, uint32_t length, int* valid);
uint32_t iso_sector_count(IsoHandle h);
int iso_track_count(IsoHandle h);
uint32_t iso_track_start_lba(IsoHandle h, int track);
uint32_t iso_track_pregap_lba(IsoHandle h, int track);
int iso_track_is_audio(IsoHandle h, int track);
int iso_cdda_track_count(IsoHandle h);
uint32_t iso_cdda_track_start_lba(IsoHandle h, int track);
uint32_t iso_cdda_track_pregap_lba(IsoHandle h, int track);
int iso_cdda_track_is_audio(IsoHandle h, int track);
uint32_t iso_cdda_sector_count(IsoHandle h);
int iso_read_cdda_sector(IsoHandle h, uint32_t lba, uint8_t* buffer, uint32_t length);
