// One read-only search path for every file the viewer reads: the working
// directory first, then the game folders and their .pk3 archives (zip files),
// built on PhysicsFS.
//
// Names are relative, with "/" between parts, as games write them. A name
// with a ".." part, an absolute name, and anything reached through a symbolic
// link (on disk or inside an archive) is refused, so nothing is read outside
// the roots. Names match without regard to case, as in the games: the exact
// name is tried first, then each part is looked up among its folder's
// entries. Only regular files are read, and never more than a cap: sizes in
// an archive's directory can lie.
//
// Before vfsInit (unit tests, tools that read plain files), the functions
// read the file system directly with the same regular-file rule and cap, so
// callers need not know whether a search path was set up.
//
// Order: vfsInit -> vfsMount* / vfsAddGameFolder -> reads ... -> vfsShutdown.
// Mounting and unmounting are for one thread while nothing reads. Reads
// (vfsResolve, vfsFileExists, vfsReadFile and vfsReadError) may come from
// several threads at once between them: PhysicsFS locks its own state,
// every read opens its own handle, and vfsReadError is per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The most any one file may hold: the cap images have.
constexpr size_t kMaxVfsFileBytes = size_t(256) * 1024 * 1024;

enum class VfsStatus {
    Ok,
    NotFound,    // no such file, or a name that is refused
    NotRegular,  // a folder, a device, a pipe, a link
    TooLarge,    // larger than the cap
    ReadError,   // the file or archive could not be read to its end
};

const char* vfsStatusText(VfsStatus status);

// Starts PhysicsFS with an empty search path. False (with the reason in
// error) when it cannot start; reads then go to the file system directly.
bool vfsInit(const char* argv0, std::string& error);
void vfsShutdown();
bool vfsActive();

// Appends a folder or an archive to the search path.
bool vfsMountFolder(const std::string& dir, std::string& error);
bool vfsMountArchive(const std::string& path, std::string& error);
// Appends an archive held in memory; the bytes must stay alive while mounted.
bool vfsMountMemory(const uint8_t* data, size_t size, const std::string& name, std::string& error);
void vfsUnmount(const std::string& name);

// A game folder: the folder itself, then its .pk3 archives so that a later
// name overrides an earlier one. An archive that cannot be opened is left out
// with one line on log. False when the folder itself cannot be mounted.
bool vfsAddGameFolder(const std::string& dir, std::ostream& log, std::string& error);

// A file the user named on the command line, read from the file system by
// exactly that path (absolute or relative) when the search path lacks it.
void vfsAddNamedFile(const std::string& path);

// The name as the search path holds it (case may differ from the request),
// or false when there is none.
bool vfsResolve(const std::string& name, std::string& found);
// A regular file of that name exists (after case-insensitive resolution).
bool vfsFileExists(const std::string& name);
// The entries of a folder of the search path (all roots merged, sorted).
std::vector<std::string> vfsListFolder(const std::string& dir);
// The root (folder or archive, as mounted) that provides the name.
std::string vfsRootOf(const std::string& name);

// The file on disk that provides the name, for watching it: in a folder root
// the file as the search path spells it (folders and case as found), in an
// archive the archive itself; a file named on the command line, or any name
// before vfsInit, as given. Empty when nothing provides it.
std::string vfsDiskPath(const std::string& name);

// Mounts the earliest of these roots (archives or folders of the search
// path) again, with every root after it, in the same order: PhysicsFS reads
// an archive through the directory it read when mounting, so an archive
// rewritten on disk is only seen anew this way. False with the reason when
// none of them is mounted or a root could not be mounted again (it is then
// left out).
bool vfsRemount(const std::vector<std::string>& roots, std::string& error);

// Why the last read that gave ReadError or TooLarge failed, in a few words
// (the system's error text for a failed read).
std::string vfsReadError();

// Reads the whole file into bytes (replaced). The name is resolved first.
VfsStatus vfsReadFile(const std::string& name, std::vector<uint8_t>& bytes,
                      size_t cap = kMaxVfsFileBytes);

// While one is alive (a level loading), each folder of the search path is
// listed once: names looked up without regard to case walk the listings of
// every folder on their way. A file added to a folder meanwhile may not be
// found until the last hold ends; mounting or unmounting forgets them all.
class VfsListingHold {
public:
    VfsListingHold();
    ~VfsListingHold();
    VfsListingHold(const VfsListingHold&) = delete;
    VfsListingHold& operator=(const VfsListingHold&) = delete;
};
