// Disc path resolution. A usable cue sheet is mounted as it is; one that cannot be mounted
// falls back to a data BIN or a same-named image beside it; an image that a usable sheet
// in its folder names is mounted through that sheet so CD audio stays available.
// Every file-system error counts as absence; nothing is cached between calls.
#include "runtime/media/disc/disc_path.h"

#include <system_error>
#include <vector>

#include "host/host_paths.h"
#include "runtime/media/disc/cue_sheet.h"

namespace fs = std::filesystem;

namespace CorvaneV4 {

namespace {

    // The order is a preference: find_cue_fallback tries these extensions from left to right, so a
    // .bin beside a broken sheet wins over an .iso of the same stem.
    const char* const kImageExtensions[] = { ".bin", ".img", ".iso", ".car" };

    // An empty path stays empty, so that resolve_disc_path can still recognise an empty selection.
    // If the current directory cannot be determined, the relative path is returned as it was
    // given.
    fs::path absolute_or_self(const fs::path& p)
    {
        if (p.empty() || host_path_is_absolute(p))
            return p;
        std::error_code ec;
        fs::path a = fs::absolute(p, ec);
        return ec ? p : a;
    }

    // Directories count here too; exists_not_dir is the check for something that has to be opened
    // as a file.
    bool exists_any(const fs::path& p)
    {
        std::error_code ec;
        return fs::exists(p, ec) && !ec;
    }

    bool exists_not_dir(const fs::path& p)
    {
        std::error_code ec;
        fs::file_status st = fs::status(p, ec);
        return !ec && fs::exists(st) && !fs::is_directory(st);
    }

    bool is_dir(const fs::path& p)
    {
        std::error_code ec;
        return fs::is_directory(p, ec) && !ec;
    }

    // When both paths exist the file system decides, so links and different spellings of one file
    // match. If either is missing or the query fails, only the normalised text is compared:
    // "d/./a.bin" equals "d/a.bin", but a link no longer equals its target.
    bool same_file_path(const fs::path& a, const fs::path& b)
    {
        if (exists_any(a) && exists_any(b)) {
            std::error_code ec;
            bool same = fs::equivalent(a, b, ec);
            if (!ec)
                return same;
        }
        return a.lexically_normal() == b.lexically_normal();
    }

    // An unreadable folder gives an empty list, and an error part-way keeps the entries collected
    // so far. The loop uses increment(ec) because the plain ++ of a directory iterator throws on
    // error. The entries come in no guaranteed order.
    std::vector<fs::path> list_dir(const fs::path& dir)
    {
        std::vector<fs::path> out;
        std::error_code ec;
        fs::directory_iterator it(dir, ec), end;
        for (; !ec && it != end; it.increment(ec))
            out.push_back(it->path());
        return out;
    }

    bool has_image_extension(const fs::path& p)
    {
        for (const char* e : kImageExtensions)
            if (path_has_extension_ci(p, e))
                return true;
        return false;
    }

    std::string name_of(const fs::path& p) { return p.filename().string(); }

    // A match on any FILE of the sheet is enough, so selecting an audio track's BIN leads to the
    // same sheet as selecting the data BIN. A sheet that is not usable owns nothing, which keeps a
    // broken one from replacing an image that mounts by itself.
    bool sheet_owns(const fs::path& sheet_path, const fs::path& image)
    {
        CueSheet sheet = parse_cue_sheet(sheet_path);
        if (!sheet.usable())
            return false;
        for (const CueFileRef& f : sheet.files)
            if (same_file_path(f.resolved_path, image))
                return true;
        return false;
    }

    // The sheet with the image's own stem is tried first because that needs no folder scan and
    // settles the usual case. If several other sheets name the image, the first one the directory
    // listing yields wins.
    fs::path find_owning_cue(const fs::path& image)
    {
        fs::path sibling = image;
        sibling.replace_extension(".cue");
        if (exists_any(sibling) && sheet_owns(sibling, image))
            return sibling;
        const fs::path folder = image.parent_path();
        if (!is_dir(folder))
            return {};
        for (const fs::path& entry : list_dir(folder)) {
            // The sibling was already tested above, so parsing it again could only repeat the same
            // answer.
            if (!path_has_extension_ci(entry, ".cue") || same_file_path(entry, sibling))
                continue;
            if (sheet_owns(entry, image))
                return entry;
        }
        return {};
    }

    // Candidates go from the most to the least certain: the sheet's data file, any other binary
    // file it names that exists, an image with the sheet's stem, then a scan of the folder. An
    // empty result means that nothing can stand in for the sheet.
    fs::path find_cue_fallback(const fs::path& selected, const CueSheet& sheet)
    {
        // The index can lie past the end when the sheet offers no data file, hence the range check
        // before it is used.
        const size_t d = sheet.data_file_index();
        if (d < sheet.files.size() && sheet.files[d].is_binary && sheet.files[d].exists)
            return sheet.files[d].resolved_path;
        for (const CueFileRef& f : sheet.files)
            if (f.is_binary && f.exists)
                return f.resolved_path;
        for (const char* e : kImageExtensions) {
            fs::path p = selected;
            p.replace_extension(e);
            if (exists_not_dir(p))
                return p;
        }
        const fs::path folder = selected.parent_path();
        if (is_dir(folder)) {
            // The stem has to match exactly while has_image_extension judges the extension, so
            // this scan can find spellings that the fixed extensions above did not hit.
            const fs::path stem = selected.stem();
            for (const fs::path& entry : list_dir(folder))
                if (entry.stem() == stem && has_image_extension(entry))
                    return entry;
        }
        return {};
    }

    // Expects mount_path and data_path to hold the selected sheet already. A usable sheet
    // therefore changes only data_path, and a sheet with no fallback leaves both paths alone and
    // adds just the reason.
    void resolve_cue(DiscPathResolution& r)
    {
        CueSheet sheet = parse_cue_sheet(r.selected_path);
        if (sheet.usable()) {
            r.via_cue = true;
            r.data_path = sheet.files[sheet.data_file_index()].resolved_path;
            return;
        }
        const std::string sel = name_of(r.selected_path);
        fs::path fallback = find_cue_fallback(r.selected_path, sheet);
        if (!fallback.empty()) {
            r.mount_path = r.data_path = absolute_or_self(fallback);
            r.cue_fallback = true;
            r.message = "The cue sheet \"" + sel + "\" does not resolve to a usable BINARY payload; falling back to \""
                + name_of(r.mount_path) + "\". CD audio tracks described by the cue will not be available.";
            return;
        }
        // Unreadable is tested before "names no FILE", since a sheet that never opened would
        // otherwise be reported as an empty one.
        if (!sheet.opened) {
            r.message = "The cue sheet \"" + sel + "\" could not be read.";
        } else if (sheet.has_non_binary_file()) {
            r.message = "The cue sheet \"" + sel
                + "\" references a non-BINARY track payload (WAVE/MP3), which has no fixed sector geometry and "
                  "cannot be mounted.";
        } else if (sheet.files.empty()) {
            r.message = "The cue sheet \"" + sel + "\" names no FILE.";
        } else {
            std::string missing;
            for (const CueFileRef& f : sheet.files) {
                if (f.exists)
                    continue;
                if (!missing.empty())
                    missing += ", ";
                missing += "\"" + f.name + "\"";
            }
            r.message = "The cue sheet \"" + sel + "\" references files that are not next to it: " + missing + ".";
        }
    }

    // With no owning sheet the result keeps the selected image for both paths and says nothing.
    void resolve_image(DiscPathResolution& r)
    {
        const fs::path owner = find_owning_cue(r.selected_path);
        if (owner.empty())
            return;
        // find_owning_cue hands back only the path, so the sheet is parsed once more for its data
        // file and track count.
        CueSheet sheet = parse_cue_sheet(owner);
        r.mount_path = absolute_or_self(owner);
        const size_t d = sheet.data_file_index();
        r.data_path = d < sheet.files.size() ? sheet.files[d].resolved_path : r.selected_path;
        r.via_cue = true;
        r.redirected = true;
        // With a single track the redirect gains the user nothing worth a notice, so message stays
        // empty although redirected is set.
        if (sheet.tracks.size() > 1)
            r.message = "Mounting \"" + name_of(r.mount_path) + "\" instead of \"" + name_of(r.selected_path)
                + "\" so the disc's " + std::to_string(sheet.tracks.size())
                + " tracks (including CD audio) are available.";
    }

} // namespace

DiscPathResolution resolve_disc_path(const fs::path& selected)
{
    DiscPathResolution r;
    r.selected_path = absolute_or_self(selected);
    // All three paths start equal, so the helpers write only what differs, and a CHD or an unknown
    // extension is mounted exactly as selected.
    r.mount_path = r.data_path = r.selected_path;
    if (r.selected_path.empty() || path_has_extension_ci(r.selected_path, ".chd"))
        return r;
    if (path_has_extension_ci(r.selected_path, ".cue"))
        resolve_cue(r);
    else if (has_image_extension(r.selected_path))
        resolve_image(r);
    return r;
}

} // namespace CorvaneV4
