#include "system/vfs.h"

#include <fcntl.h>
#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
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
// Per thread: images are read on worker threads while a level loads.
thread_local std::string readError;

// While a VfsListingHold is alive, folder listings are made once each:
// resolving a name without regard to case lists every folder on its way, and
// PhysicsFS makes each listing anew from every root's directory. Any mount
// or unmount forgets them.
std::mutex listingLock;
int listingHolds = 0;
std::map<std::string, std::vector<std::string>> listings;

void forgetListings() {
    std::lock_guard<std::mutex> guard(listingLock);
    listings.clear();
}

// The entries of a search-path folder, in PhysicsFS's order; false when it
// cannot be listed.
bool folderEntries(const std::string& folder, std::vector<std::string>& entries) {
    std::unique_lock<std::mutex> guard(listingLock);
    const bool held = listingHolds > 0;
    if (held) {
        const auto known = listings.find(folder);
        if (known != listings.end()) {
            entries = known->second;
            return true;
        }
    }
    guard.unlock();
    char** list = PHYSFS_enumerateFiles(folder.c_str());
    if (!list) return false;
    entries.clear();
    for (char** item = list; *item; ++item) entries.push_back(*item);
    PHYSFS_freeList(list);
    if (held) {
        guard.lock();
        if (listingHolds > 0) listings.emplace(folder, entries);
    }
    return true;
}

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
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

// Reads an archive through a callback that fills a buffer from an offset and
// says whether it could, a window at a time, so that a walk over many small
// records costs few reads.
template <typename Read>
class ArchiveBytes {
public:
    ArchiveBytes(uint64_t size, Read& read) : size_(size), read_(read) {}

    uint64_t size() const { return size_; }

    // The n bytes at offset (n at most a window), or null past the end.
    const uint8_t* at(uint64_t offset, size_t n) {
        if (n == 0 || offset > size_ || n > size_ - offset || n > kWindow) return nullptr;
        if (offset < start_ || offset + n > start_ + window_.size()) {
            const uint64_t length = std::min<uint64_t>(kWindow, size_ - offset);
            window_.resize(static_cast<size_t>(length));
            start_ = offset;
            if (!read_(offset, window_.data(), window_.size())) {
                window_.clear();
                return nullptr;
            }
        }
        return &window_[static_cast<size_t>(offset - start_)];
    }

private:
    static constexpr size_t kWindow = size_t(1) << 17;
    uint64_t size_;
    Read& read_;
    std::vector<uint8_t> window_;
    uint64_t start_ = 0;
};

// Walks a central directory from its first header, entry by entry, as the
// archive reader does: for as many entries as the end record counts, not
// bounded by the directory size it states, and until a record is no
// directory header (where the reader gives up on the archive).
template <typename Bytes>
bool directoryHoldsLinks(Bytes& bytes, uint64_t offset, uint64_t count, uint64_t& budget) {
    for (uint64_t i = 0; i < count; ++i) {
        if (budget-- == 0) return true;
        const uint8_t* h = bytes.at(offset, 46);
        if (!h || le32(h) != 0x02014b50) return false;
        // The file type of a Unix mode, in the high half of the external
        // attributes. Whatever system the "made by" field names: the reader
        // trusts these bits for most of them, and no game archive holds a
        // file that merely looks like a link.
        if (((le32(h + 38) >> 16) & 0170000) == 0120000) return true;
        offset += 46 + uint64_t(le16(h + 28)) + le16(h + 30) + le16(h + 32);
    }
    return false;
}

// Whether a zip's central directory marks an entry as a Unix symbolic link.
// PhysicsFS resolves such entries while it lists a folder, even with links
// forbidden, and a link whose target it cannot simplify keeps it there for
// ever: archives holding links are refused before they are mounted.
// Every directory the reader could take is walked: the one just before the
// end record (where it finds the directory even behind data prepended to
// the archive) and, for a ZIP64 archive, each one its ZIP64 end record could
// be taken to name. A directory that cannot be walked is left to PhysicsFS
// to refuse.
const char* const kHoldsLinks = "holds symbolic links";
// PhysicsFS asserts that the ZIP64 end record it settles on lies at or after
// the offset the locator names: an archive with one before it stops the
// program.
const char* const kZip64RecordBefore = "ZIP64 end record before where its locator says";
// It also asserts that the locator does not start the archive.
const char* const kZip64LocatorFirst = "ZIP64 locator at the start of the archive";

template <typename Read>
const char* zipProblem(uint64_t size, Read read) {
    ArchiveBytes<Read> bytes(size, read);
    // The end record: the last signature in the final 64 KiB and a bit.
    const uint64_t tail = std::min<uint64_t>(size, 65535 + 22);
    if (tail < 22) return nullptr;
    const uint8_t* end = bytes.at(size - tail, static_cast<size_t>(tail));
    if (!end) return nullptr;
    size_t found = tail - 4 + 1;
    while (found-- > 0)
        if (le32(end + found) == 0x06054b50) break;
    if (found == size_t(-1)) return nullptr;
    const uint64_t eocd = size - tail + found;
    if (found + 22 <= tail) {
        std::vector<uint8_t> record(end + found, end + found + 22);
        const uint64_t count = le16(&record[10]);
        const uint64_t directorySize = le32(&record[12]);
        uint64_t unlimited = ~uint64_t(0);  // the classic record counts 65535 entries at most
        if (directorySize <= eocd && directoryHoldsLinks(bytes, eocd - directorySize, count, unlimited))
            return kHoldsLinks;
    }

    // A ZIP64 locator just before the end record (even one cut short: the
    // reader looks for the locator first) names where the ZIP64 end
    // record was written. The reader tries there, then records of the usual
    // sizes just before the locator, then any record signature up to 256 KiB
    // before it (an archive behind prepended data), the locator's own bytes
    // included. Each is a directory it might walk: all of them are checked,
    // within a wider reach.
    if (eocd < 20) return nullptr;
    const uint8_t* locator = bytes.at(eocd - 20, 20);
    if (!locator || le32(locator) != 0x07064b50) return nullptr;
    const uint64_t written = le64(locator + 8);
    const uint64_t last = eocd - 20;
    if (last == 0) return kZip64LocatorFirst;
    // Headers walked in all: a real archive has one ZIP64 record and walks
    // its directory once; one built to make the candidates walk the same
    // long directory over and over is refused rather than walked.
    uint64_t budget = 4 * (size / 46) + 65536;
    const auto recordProblem = [&](uint64_t at) -> const char* {
        // The reader settles on a signature before it reads the record.
        const uint8_t* signature = bytes.at(at, 4);
        if (!signature || le32(signature) != 0x06064b50) return nullptr;
        if (at < written) return kZip64RecordBefore;
        const uint8_t* z = bytes.at(at, 56);
        if (!z) return nullptr;
        const uint64_t entries = le64(z + 32);
        const uint64_t directory = le64(z + 48) + (at - written);
        return directoryHoldsLinks(bytes, directory, entries, budget) ? kHoldsLinks : nullptr;
    };
    if (const char* problem = recordProblem(written)) return problem;
    const uint64_t reach = uint64_t(1) << 20;
    for (uint64_t at = last - std::min(last, reach); at < eocd; ++at)
        if (const char* problem = at != written ? recordProblem(at) : nullptr) return problem;
    return nullptr;
}

// An archive read through a buffer. PhysicsFS reads a zip's central
// directory a field at a time, one read call each (about 17 per entry): the
// game's nine archives took some 90,000 calls and a fifth of a level's time
// to first frame. Reads smaller than the buffer are served from it; larger
// ones (a file's compressed data) go straight to the caller. Each opened file
// gets a duplicate with its own position and buffer, all sharing one
// descriptor (read with pread, so duplicates on other threads do not meet).
struct SharedDescriptor {
    int fd;
    explicit SharedDescriptor(int f) : fd(f) {}
    ~SharedDescriptor() { close(fd); }
    SharedDescriptor(const SharedDescriptor&) = delete;
    SharedDescriptor& operator=(const SharedDescriptor&) = delete;
};

struct BufferedArchive {
    std::shared_ptr<SharedDescriptor> file;
    uint64_t length = 0;
    uint64_t position = 0;
    std::vector<uint8_t> buffer;  // bytes bufferStart .. bufferStart + bufferFilled - 1
    uint64_t bufferStart = 0;
    size_t bufferFilled = 0;
};

constexpr size_t kArchiveBuffer = 64 * 1024;

// Reads n bytes at offset until done, the end, or an error; -1 on error.
int64_t readAt(int fd, uint8_t* out, size_t n, uint64_t offset) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

PHYSFS_sint64 archiveRead(PHYSFS_Io* io, void* out, PHYSFS_uint64 len) {
    auto& a = *static_cast<BufferedArchive*>(io->opaque);
    auto* dest = static_cast<uint8_t*>(out);
    const uint64_t wanted = a.position < a.length ? std::min<uint64_t>(len, a.length - a.position) : 0;
    uint64_t done = 0;
    while (done < wanted) {
        const uint64_t at = a.position;
        if (at >= a.bufferStart && at < a.bufferStart + a.bufferFilled) {
            const size_t offset = static_cast<size_t>(at - a.bufferStart);
            const size_t n = static_cast<size_t>(std::min<uint64_t>(wanted - done, a.bufferFilled - offset));
            std::memcpy(dest + done, a.buffer.data() + offset, n);
            done += n;
            a.position += n;
            continue;
        }
        const uint64_t rest = wanted - done;
        if (rest >= kArchiveBuffer) {
            const int64_t got = readAt(a.file->fd, dest + done, static_cast<size_t>(rest), at);
            if (got < 0) break;
            done += static_cast<uint64_t>(got);
            a.position += static_cast<uint64_t>(got);
            break;
        }
        a.buffer.resize(kArchiveBuffer);
        const int64_t got = readAt(a.file->fd, a.buffer.data(), kArchiveBuffer, at);
        a.bufferStart = at;
        a.bufferFilled = got > 0 ? static_cast<size_t>(got) : 0;
        if (a.bufferFilled == 0) break;
    }
    if (done == 0 && wanted > 0) {
        PHYSFS_setErrorCode(PHYSFS_ERR_IO);
        return -1;
    }
    return static_cast<PHYSFS_sint64>(done);
}

PHYSFS_sint64 archiveWrite(PHYSFS_Io*, const void*, PHYSFS_uint64) {
    PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
    return -1;
}

int archiveSeek(PHYSFS_Io* io, PHYSFS_uint64 offset) {
    auto& a = *static_cast<BufferedArchive*>(io->opaque);
    if (offset > a.length) {
        PHYSFS_setErrorCode(PHYSFS_ERR_PAST_EOF);
        return 0;
    }
    a.position = offset;
    return 1;
}

PHYSFS_sint64 archiveTell(PHYSFS_Io* io) {
    return static_cast<PHYSFS_sint64>(static_cast<BufferedArchive*>(io->opaque)->position);
}

PHYSFS_sint64 archiveLength(PHYSFS_Io* io) {
    return static_cast<PHYSFS_sint64>(static_cast<BufferedArchive*>(io->opaque)->length);
}

int archiveFlush(PHYSFS_Io*) { return 1; }

void archiveDestroy(PHYSFS_Io* io) {
    delete static_cast<BufferedArchive*>(io->opaque);
    delete io;
}

PHYSFS_Io* newArchiveIo(std::shared_ptr<SharedDescriptor> file, uint64_t length);

PHYSFS_Io* archiveDuplicate(PHYSFS_Io* io) {
    const auto& a = *static_cast<BufferedArchive*>(io->opaque);
    return newArchiveIo(a.file, a.length);
}

PHYSFS_Io* newArchiveIo(std::shared_ptr<SharedDescriptor> file, uint64_t length) {
    auto* archive = new BufferedArchive;
    archive->file = std::move(file);
    archive->length = length;
    return new PHYSFS_Io{0,           archive,     archiveRead,      archiveWrite,  archiveSeek,
                         archiveTell, archiveLength, archiveDuplicate, archiveFlush, archiveDestroy};
}

// Mounts the archive at path through a buffered reader; false with the
// reason when it cannot be opened or is no archive PhysicsFS reads.
bool mountBufferedArchive(const std::string& path, std::string& error) {
    // PhysicsFS takes a name already mounted as done, without the reader.
    if (PHYSFS_getMountPoint(path.c_str())) return true;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = fd < 0 ? std::strerror(errno) : "not a regular file";
        if (fd >= 0) close(fd);
        return false;
    }
    PHYSFS_Io* io = newArchiveIo(std::make_shared<SharedDescriptor>(fd), static_cast<uint64_t>(info.st_size));
    if (!PHYSFS_mountIo(io, path.c_str(), nullptr, 1)) {
        error = lastError();
        archiveDestroy(io);  // a failed mount leaves the reader to us
        return false;
    }
    return true;
}

const char* fileZipProblem(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    const char* problem = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        problem = zipProblem(static_cast<uint64_t>(info.st_size), [fd](uint64_t offset, uint8_t* out, size_t n) {
            return pread(fd, out, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
        });
    }
    close(fd);
    return problem;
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
    forgetListings();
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
    forgetListings();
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
    forgetListings();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "not a regular file";
        return false;
    }
    if (const char* problem = fileZipProblem(path)) {
        error = problem;
        return false;
    }
    if (!active) {
        error = "no search path";
        return false;
    }
    return mountBufferedArchive(path, error);
}

static bool mountMemory(const uint8_t* data, size_t size, const std::string& name, std::string& error) {
    forgetListings();
    const char* problem = data ? zipProblem(size, [data, size](uint64_t offset, uint8_t* out, size_t n) {
            if (offset > size || n > size - offset) return false;
            std::copy(data + offset, data + offset + n, out);
            return true;
        }) : nullptr;
    if (problem) {
        error = problem;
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
    forgetListings();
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
    if (!folderEntries(found, entries)) return entries;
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
        std::vector<std::string> entries;
        if (!folderEntries(path, entries)) return false;
        std::string match;
        const std::string wanted = lower(part);
        for (const std::string& entry : entries) {
            if (entry == part) {
                match = entry;
                break;
            }
            if (lower(entry) == wanted && (match.empty() || entry < match)) match = entry;
        }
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
    forgetListings();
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

VfsListingHold::VfsListingHold() {
    std::lock_guard<std::mutex> guard(listingLock);
    ++listingHolds;
}

VfsListingHold::~VfsListingHold() {
    std::lock_guard<std::mutex> guard(listingLock);
    if (--listingHolds == 0) listings.clear();
}
