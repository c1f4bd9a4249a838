#include "system/vfs.h"

#include <fcntl.h>
#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "system/text.h"

namespace {

bool active = false;
// Roots that are folders on disk: their files are opened by us, so that the
// regular-file check is made on the opened descriptor.
std::set<std::string> folderRoots;
std::vector<std::string> namedFiles;

// Every root mounted, in search-path order, so that vfsRemount can mount
// them again in the same order; a root that could not be mounted again stays
// listed (not mounted) and is tried again by the next vfsRemount.
struct Root {
    std::string name;
    enum Kind { Folder, Archive, Memory } kind;
    const uint8_t* data;  // Memory only
    size_t size;
};
std::vector<Root> roots;
std::string readError;

std::string lastError() {
    const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    return text ? text : "unknown error";
}

// Relative, "/"-separated, no empty, "." or ".." part: PhysicsFS would strip
// a leading "/" and read the name inside the roots; we refuse it instead.
bool acceptableName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::vector<std::string> splitName(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Opens a regular file on disk without following a final link and without
// blocking on a pipe, then reads at most cap bytes.
VfsStatus readDiskFile(const std::string& path, std::vector<uint8_t>& bytes, size_t cap, bool noFollow) {
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (noFollow) flags |= O_NOFOLLOW;
    const int fd = open(path.c_str(), flags);
    if (fd < 0) return errno == ELOOP ? VfsStatus::NotRegular : VfsStatus::NotFound;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return VfsStatus::NotRegular;
    }
    const int current = fcntl(fd, F_GETFL);
    if (current >= 0) fcntl(fd, F_SETFL, current & ~O_NONBLOCK);
    if (static_cast<uint64_t>(info.st_size) > cap) {
        close(fd);
        readError = "file too large";
        return VfsStatus::TooLarge;
    }
    bytes.clear();
    bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            readError = std::strerror(errno);
            close(fd);
            bytes.clear();
            return VfsStatus::ReadError;
        }
        if (n == 0) break;
        if (bytes.size() + static_cast<size_t>(n) > cap) {
            close(fd);
            bytes.clear();
            readError = "file too large";
            return VfsStatus::TooLarge;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(fd);
    return VfsStatus::Ok;
}

// Reads an archive entry: its size comes from the archive's directory and
// may lie, so a short read is an error and the cap is checked first.
VfsStatus readArchiveEntry(const std::string& name, std::vector<uint8_t>& bytes, size_t cap) {
    PHYSFS_File* file = PHYSFS_openRead(name.c_str());
    if (!file) return VfsStatus::NotFound;
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    if (length < 0) {
        PHYSFS_close(file);
        readError = lastError();
        return VfsStatus::ReadError;
    }
    if (static_cast<uint64_t>(length) > cap) {
        PHYSFS_close(file);
        readError = "file too large";
        return VfsStatus::TooLarge;
    }
    bytes.assign(static_cast<size_t>(length), 0);
    const PHYSFS_sint64 got = length > 0 ? PHYSFS_readBytes(file, bytes.data(), static_cast<PHYSFS_uint64>(length)) : 0;
    PHYSFS_close(file);
    if (got != length) {
        bytes.clear();
        readError = "archive entry shorter than its directory says";
        return VfsStatus::ReadError;
    }
    return VfsStatus::Ok;
}

bool isRegularInSearchPath(const std::string& name) {
    PHYSFS_Stat st;
    return PHYSFS_stat(name.c_str(), &st) != 0 && st.filetype == PHYSFS_FILETYPE_REGULAR;
}

bool existsInSearchPath(const std::string& name) {
    PHYSFS_Stat st;
    return PHYSFS_stat(name.c_str(), &st) != 0;
}

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// Whether a zip's central directory marks an entry as a Unix symbolic link.
// PhysicsFS resolves such entries while it lists a folder, even with links
// forbidden, and a link whose target leads back into itself keeps it there
// for ever: archives holding links are refused before they are mounted.
// `read` fills a buffer from an offset of the archive and says whether it
// could. A directory that cannot be walked is left to PhysicsFS to refuse.
template <typename Read>
bool zipHoldsLinks(uint64_t size, Read read) {
    const uint64_t tail = std::min<uint64_t>(size, 65535 + 22);
    std::vector<uint8_t> end(static_cast<size_t>(tail));
    if (tail < 22 || !read(size - tail, end.data(), end.size())) return false;
    size_t eocd = end.size() - 22 + 1;
    while (eocd-- > 0)
        if (le32(&end[eocd]) == 0x06054b50) break;
    if (eocd == size_t(-1)) return false;
    const uint64_t count = le16(&end[eocd + 10]);
    const uint64_t directorySize = le32(&end[eocd + 12]);
    const uint64_t offset = le32(&end[eocd + 16]);
    if (offset > size || directorySize > size - offset) return false;
    std::vector<uint8_t> directory(static_cast<size_t>(directorySize));
    if (!directory.empty() && !read(offset, directory.data(), directory.size())) return false;
    size_t at = 0;
    for (uint64_t i = 0; i < count && at + 46 <= directory.size(); ++i) {
        const uint8_t* h = &directory[at];
        if (le32(h) != 0x02014b50) break;
        const uint32_t madeBy = le16(h + 4) >> 8;
        const uint32_t mode = le32(h + 38) >> 16;
        if (madeBy == 3 && (mode & 0170000) == 0120000) return true;
        at += 46 + size_t(le16(h + 28)) + le16(h + 30) + le16(h + 32);
    }
    return false;
}

bool fileHoldsLinks(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool links = false;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        links = zipHoldsLinks(static_cast<uint64_t>(info.st_size), [fd](uint64_t offset, uint8_t* out, size_t n) {
            return pread(fd, out, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
        });
    }
    close(fd);
    return links;
}

}  // namespace

const char* vfsStatusText(VfsStatus status) {
    switch (status) {
        case VfsStatus::Ok:
            return "ok";
        case VfsStatus::NotFound:
            return "not found";
        case VfsStatus::NotRegular:
            return "not a regular file";
        case VfsStatus::TooLarge:
            return "file too large";
        case VfsStatus::ReadError:
            return "cannot read file";
    }
    return "unknown";
}

bool vfsInit(const char* argv0, std::string& error) {
    if (active) return true;
    if (!PHYSFS_init(argv0)) {
        error = lastError();
        return false;
    }
    // Never follow links: one inside a root could point anywhere.
    PHYSFS_permitSymbolicLinks(0);
    active = true;
    return true;
}

void vfsShutdown() {
    if (!active) return;
    PHYSFS_deinit();
    active = false;
    folderRoots.clear();
    namedFiles.clear();
    roots.clear();
}

bool vfsActive() { return active; }

std::string vfsReadError() { return readError; }

static bool mountFolder(const std::string& dir, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(dir, ec))) {
        // The folder itself may be reached through a link (a user's path):
        // only links inside the roots are refused.
        if (!std::filesystem::is_directory(dir, ec)) {
            error = "not a folder";
            return false;
        }
    }
    if (!active || !PHYSFS_mount(dir.c_str(), nullptr, 1)) {
        error = active ? lastError() : "no search path";
        return false;
    }
    folderRoots.insert(dir);
    return true;
}

static bool mountArchive(const std::string& path, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "not a regular file";
        return false;
    }
    if (fileHoldsLinks(path)) {
        error = "holds symbolic links";
        return false;
    }
    if (!active || !PHYSFS_mount(path.c_str(), nullptr, 1)) {
        error = active ? lastError() : "no search path";
        return false;
    }
    return true;
}

static bool mountMemory(const uint8_t* data, size_t size, const std::string& name, std::string& error) {
    if (data && zipHoldsLinks(size, [data, size](uint64_t offset, uint8_t* out, size_t n) {
            if (offset > size || n > size - offset) return false;
            std::copy(data + offset, data + offset + n, out);
            return true;
        })) {
        error = "holds symbolic links";
        return false;
    }
    if (!active || !data || size == 0 ||
        !PHYSFS_mountMemory(data, static_cast<PHYSFS_uint64>(size), nullptr, name.c_str(), nullptr, 1)) {
        error = active ? lastError() : "no search path";
        return false;
    }
    return true;
}

bool vfsMountFolder(const std::string& dir, std::string& error) {
    if (!mountFolder(dir, error)) return false;
    roots.push_back(Root{dir, Root::Folder, nullptr, 0});
    return true;
}

bool vfsMountArchive(const std::string& path, std::string& error) {
    if (!mountArchive(path, error)) return false;
    roots.push_back(Root{path, Root::Archive, nullptr, 0});
    return true;
}

bool vfsMountMemory(const uint8_t* data, size_t size, const std::string& name, std::string& error) {
    if (!mountMemory(data, size, name, error)) return false;
    roots.push_back(Root{name, Root::Memory, data, size});
    return true;
}

void vfsUnmount(const std::string& name) {
    if (active) PHYSFS_unmount(name.c_str());
    folderRoots.erase(name);
    roots.erase(std::remove_if(roots.begin(), roots.end(), [&](const Root& r) { return r.name == name; }),
                roots.end());
}

bool vfsAddGameFolder(const std::string& dir, std::ostream& log, std::string& error) {
    if (!vfsMountFolder(dir, error)) return false;
    std::vector<std::string> archives;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (lower(path.extension().string()) != ".pk3") continue;
        if (!std::filesystem::is_regular_file(it->symlink_status(ec))) continue;
        archives.push_back(path.string());
    }
    // Searched in order of mounting: the last name first, so that it
    // overrides the ones before it.
    std::sort(archives.begin(), archives.end());
    for (auto it = archives.rbegin(); it != archives.rend(); ++it) {
        std::string reason;
        if (!vfsMountArchive(*it, reason)) log << "Archive left out: " << *it << ": " << reason << std::endl;
    }
    return true;
}

void vfsAddNamedFile(const std::string& path) { namedFiles.push_back(path); }

std::vector<std::string> vfsListFolder(const std::string& dir) {
    std::vector<std::string> entries;
    if (!active) return entries;
    std::string found = dir;
    if (!dir.empty() && !vfsResolve(dir, found)) return entries;
    char** list = PHYSFS_enumerateFiles(found.c_str());
    if (!list) return entries;
    for (char** item = list; *item; ++item) entries.push_back(*item);
    PHYSFS_freeList(list);
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool vfsResolve(const std::string& name, std::string& found) {
    if (!active) {
        found = name;
        return true;
    }
    if (!acceptableName(name)) return false;
    if (existsInSearchPath(name)) {
        found = name;
        return true;
    }
    // Part by part, among the entries of the folder found so far: exact
    // first, then the first entry in name order that differs only in case.
    std::string path;
    for (const std::string& part : splitName(name)) {
        char** list = PHYSFS_enumerateFiles(path.c_str());
        if (!list) return false;
        std::string match;
        const std::string wanted = lower(part);
        for (char** item = list; *item; ++item) {
            const std::string entry = *item;
            if (entry == part) {
                match = entry;
                break;
            }
            if (lower(entry) == wanted && (match.empty() || entry < match)) match = entry;
        }
        PHYSFS_freeList(list);
        if (match.empty() || match == "." || match == "..") return false;
        path = path.empty() ? match : path + "/" + match;
    }
    if (!existsInSearchPath(path)) return false;
    found = path;
    return true;
}

bool vfsFileExists(const std::string& name) {
    if (!active) {
        std::error_code ec;
        return std::filesystem::is_regular_file(name, ec);
    }
    std::string found;
    if (vfsResolve(name, found) && isRegularInSearchPath(found)) return true;
    return std::find(namedFiles.begin(), namedFiles.end(), name) != namedFiles.end();
}

std::string vfsRootOf(const std::string& name) {
    std::string found;
    if (!active || !vfsResolve(name, found)) return std::string();
    const char* root = PHYSFS_getRealDir(found.c_str());
    return root ? root : std::string();
}

std::string vfsDiskPath(const std::string& name) {
    if (!active) return name;
    std::string found;
    if (!vfsResolve(name, found)) {
        if (std::find(namedFiles.begin(), namedFiles.end(), name) != namedFiles.end()) return name;
        return std::string();
    }
    const char* root = PHYSFS_getRealDir(found.c_str());
    if (!root) return std::string();
    if (folderRoots.count(root) == 0) return root;
    std::string path = root;
    if (path.empty() || path.back() != '/') path += '/';
    return path + found;
}

bool vfsRemount(const std::vector<std::string>& wanted, std::string& error) {
    if (!active) {
        error = "no search path";
        return false;
    }
    const auto from = std::find_if(roots.begin(), roots.end(), [&](const Root& r) {
        return std::find(wanted.begin(), wanted.end(), r.name) != wanted.end();
    });
    if (from == roots.end()) {
        error = (wanted.empty() ? std::string("nothing") : wanted.front()) + " is not in the search path";
        return false;
    }
    // Unmounting a root that is not mounted (left out last time) does nothing.
    for (auto it = from; it != roots.end(); ++it) {
        PHYSFS_unmount(it->name.c_str());
        folderRoots.erase(it->name);
    }
    bool ok = true;
    for (auto it = from; it != roots.end(); ++it) {
        std::string reason;
        bool mounted = false;
        switch (it->kind) {
            case Root::Folder:
                mounted = mountFolder(it->name, reason);
                break;
            case Root::Archive:
                mounted = mountArchive(it->name, reason);
                break;
            case Root::Memory:
                mounted = mountMemory(it->data, it->size, it->name, reason);
                break;
        }
        if (!mounted && ok) {
            error = it->name + ": " + reason;
            ok = false;
        }
    }
    return ok;
}

VfsStatus vfsReadFile(const std::string& name, std::vector<uint8_t>& bytes, size_t cap) {
    bytes.clear();
    if (!active) return readDiskFile(name, bytes, cap, false);
    std::string found;
    if (!vfsResolve(name, found)) {
        if (std::find(namedFiles.begin(), namedFiles.end(), name) != namedFiles.end())
            return readDiskFile(name, bytes, cap, false);
        return VfsStatus::NotFound;
    }
    // With links forbidden, the stat fails for a name that passes through
    // one, as for a name that does not exist.
    PHYSFS_Stat st;
    if (PHYSFS_stat(found.c_str(), &st) == 0) return VfsStatus::NotFound;
    if (st.filetype != PHYSFS_FILETYPE_REGULAR) return VfsStatus::NotRegular;
    const char* root = PHYSFS_getRealDir(found.c_str());
    if (root && folderRoots.count(root) != 0) {
        std::string path = root;
        if (path.empty() || path.back() != '/') path += '/';
        return readDiskFile(path + found, bytes, cap, true);
    }
    return readArchiveEntry(found, bytes, cap);
}
