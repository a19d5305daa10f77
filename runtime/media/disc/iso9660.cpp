// ISO 9660 file access of PS1::ISOReader: directory records, listings of the root and of
// directories directly below it, and file reads, all over cooked sectors. Names compare
// after upper-casing; the ";1" version suffix is dropped. Records that point outside the
// image simply fail to read; nothing here can read past a buffer.
#include <cctype>
#include <cstring>

#include "runtime/media/disc/iso_reader.h"

namespace PS1 {

namespace {

    // No PS1 directory comes near this; a larger size is damage, not a listing to allocate.
    constexpr uint32_t kMaxDirectoryBytes = 16u << 20;

    // The cast matters: std::toupper is undefined for negative values, which a plain char above
    // 0x7F can be.
    std::string upper(const std::string& s)
    {
        std::string u = s;
        for (char& c : u)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return u;
    }

} // namespace

// Assembling the bytes by hand makes the result independent of host byte order and alignment. The
// bytes 00 08 00 00 give 2048.
uint32_t ISOReader::Read733(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The caller must guarantee that record[0] bytes are readable, and at least 33 of them. On false
// the entry may already be partly filled, so it must not be used.
bool ISOReader::ParseDirectoryRecord(const uint8_t* record, ISOFileEntry& entry)
{
    if (record[0] <= 32)
        return false;
    entry.lba = Read733(record + 2);
    entry.size = Read733(record + 10);
    entry.is_directory = (record[25] & 0x02) != 0;
    const uint8_t id_len = record[32];
    if (id_len == 0)
        return false;
    // The identifier cannot run past the record that holds it.
    const size_t avail = record[0] > 33 ? size_t(record[0]) - 33 : 0;
    // The one-byte identifiers 0 and 1 stand for the directory itself and its parent. They become
    // "." and ".." so that ListFilesByLBA can drop them by name.
    if (id_len == 1 && avail >= 1 && record[33] == 0x00) {
        entry.name = ".";
        return true;
    }
    if (id_len == 1 && avail >= 1 && record[33] == 0x01) {
        entry.name = "..";
        return true;
    }
    // The shorter of the two lengths wins: a 40-byte record leaves 7 bytes for the name even if it
    // claims 20.
    const size_t n = id_len < avail ? id_len : avail;
    const char* id = reinterpret_cast<const char*>(record + 33);
    const void* semi = std::memchr(id, ';', n);
    entry.name.assign(id, semi ? size_t(static_cast<const char*>(semi) - id) : n);
    return true;
}

// A failed sector read returns an empty list, not a partial one. LBA 0 counts as no directory,
// which is how an image without a volume descriptor, whose root is { 0, 0 }, lists nothing.
std::vector<ISOFileEntry> ISOReader::ListFilesByLBA(uint32_t lba, uint32_t size)
{
    std::vector<ISOFileEntry> out;
    if (size == 0 || lba == 0 || !open || size > kMaxDirectoryBytes)
        return out;
    // Rounds up to whole sectors, so 2049 bytes take two. The size limit checked above also keeps
    // this addition from wrapping.
    const uint32_t sectors = (size + 2047) / 2048;
    std::vector<uint8_t> buf(size_t(sectors) * 2048);
    for (uint32_t i = 0; i < sectors; ++i)
        if (lba + i < lba || !ReadSector(lba + i, &buf[size_t(i) * 2048]))
            return out;
    size_t off = 0;
    while (off < size) {
        const uint8_t len = buf[off];
        // Records do not cross sectors, so a zero length byte means padding up to the next one:
        // from offset 2000 the walk resumes at 2048. A zero at the very start of a sector ends the
        // listing.
        if (len == 0) {
            if (off % 2048 == 0)
                break;
            off = (off / 2048 + 1) * 2048;
            continue;
        }
        const size_t rec = off;
        // The offset moves on before the record is checked, so each "continue" below makes
        // progress and a bad record costs only itself.
        off += len;
        if (off > buf.size())
            break;
        // The length test must come first, because byte 32 belongs to this record only when it has
        // at least 33 bytes.
        if (len < 33 || buf[rec + 32] == 0)
            continue;
        ISOFileEntry e;
        if (!ParseDirectoryRecord(&buf[rec], e))
            continue;
        if (e.name == "." || e.name == "..")
            continue;
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<ISOFileEntry> ISOReader::ListFiles(const std::string& path)
{
    if (!open)
        return {};
    std::vector<ISOFileEntry> root_list = ListFilesByLBA(root.first, root.second);
    if (path.empty())
        return root_list;
    const std::string want = upper(path);
    // A directory that records a size of 0 is still read as one sector.
    for (const ISOFileEntry& e : root_list)
        if (e.is_directory && upper(e.name) == want)
            return ListFilesByLBA(e.lba, e.size ? e.size : 2048);
    return {};
}

bool ISOReader::FindFile(const std::string& path, ISOFileEntry& entry)
{
    if (!open)
        return false;
    // Only the first separator splits the path, and a backslash counts only when there is no
    // slash. A leading separator leaves an empty directory name, which ListFiles takes as the
    // root.
    size_t sep = path.find('/');
    if (sep == std::string::npos)
        sep = path.find('\\');
    std::vector<ISOFileEntry> list;
    std::string name;
    if (sep == std::string::npos) {
        list = ListFiles("");
        name = path;
    } else {
        list = ListFiles(path.substr(0, sep));
        name = path.substr(sep + 1);
    }
    const std::string want = upper(name);
    for (const ISOFileEntry& e : list)
        if (upper(e.name) == want) {
            entry = e;
            return true;
        }
    return false;
}

// Returns the number of bytes copied, which is less than asked for when the file is shorter or a
// sector fails to read. The buffer must have room for size bytes.
uint64_t ISOReader::ReadFile(const std::string& path, uint8_t* buffer, uint64_t size)
{
    ISOFileEntry e;
    if (!buffer || !FindFile(path, e))
        return 0;
    const uint64_t n = size < e.size ? size : e.size;
    uint64_t copied = 0;
    // ReadSector writes a full 2048 bytes, so it goes through this local buffer; reading 3000
    // bytes copies 2048 and then 952, without running over the caller's end.
    uint8_t sector[2048];
    for (uint32_t i = 0; copied < n; ++i) {
        if (!ReadSector(e.lba + i, sector))
            break;
        const uint64_t take = n - copied < 2048 ? n - copied : 2048;
        std::memcpy(buffer + copied, sector, size_t(take));
        copied += take;
    }
    return copied;
}

// A missing file and an empty one both give 0; FindFile tells them apart.
uint32_t ISOReader::GetFileSize(const std::string& path)
{
    ISOFileEntry e;
    return FindFile(path, e) ? e.size : 0;
}

} // namespace PS1
