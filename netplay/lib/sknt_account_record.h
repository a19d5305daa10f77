// The sign-in record's file: reading its line, publishing it where only the user may read it,
// deleting it, and the one-time move of an older record. The account jobs' own helpers.
#pragma once

#include <cstddef>

// The first bytes of the file at path (at most the record's read size) into line: 1 when the
// file could be read.
int sknt_record_read(const char* path, char* line, size_t line_size);
// "id secret\n" published at path: a 0600 file (through a 0600 temporary one) in a folder
// made 0700. 1 on success.
int sknt_record_write(const char* path, const char* id, const char* secret);
void sknt_record_delete(const char* path);
