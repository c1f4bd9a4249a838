#include "system/filewrite.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Tries at unused temporary names; a collision needs another writer choosing
// the same process id and counter, so a few are plenty.
const int kTemporaryAttempts = 16;

std::atomic<unsigned> temporaryCounter{0};

// Creates "<path>.tmp-<pid>-<n>" exclusively: never an existing file, never
// through a symbolic link someone placed there. -1 with errno on failure.
int createTemporary(const std::string& path, std::string& temporary) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(static_cast<long>(getpid())) + "-" +
                    std::to_string(temporaryCounter.fetch_add(1));
        // 0666 so that the umask decides, as for any file the user creates.
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    // Not the target's EEXIST: callers take that for "the name is taken".
    errno = EAGAIN;
    return -1;
}

bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Gives `temporary` the name `path` only when nothing has it.
bool renameNoReplace(const std::string& temporary, const std::string& path) {
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Some file systems (and older kernels) do not offer it; a hard link is
    // just as exclusive.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    if (link(temporary.c_str(), path.c_str()) != 0) return false;
    unlink(temporary.c_str());
    return true;
}

}  // namespace

bool writeFileAtomically(const std::string& path, const void* data, size_t size, WriteMode mode,
                         std::string& error, int* errorNumber) {
    if (errorNumber) *errorNumber = 0;
    std::string temporary;
    const int fd = createTemporary(path, temporary);
    int failure = 0;
    if (fd < 0) {
        failure = errno;
    } else {
        // The data must be on the disk before the name moves to it, or a
        // crash could leave an empty file under the target's name.
        if (!writeAll(fd, static_cast<const unsigned char*>(data), size) || fsync(fd) != 0) failure = errno;
        // A network or quota file system may report the failure only here.
        if (close(fd) != 0 && failure == 0) failure = errno;
        if (failure == 0) {
            const bool named = mode == WriteMode::Replace ? rename(temporary.c_str(), path.c_str()) == 0
                                                          : renameNoReplace(temporary, path);
            if (!named) failure = errno;
        }
        if (failure != 0) unlink(temporary.c_str());
    }
    if (failure == 0) return true;
    if (errorNumber) *errorNumber = failure;
    error = std::strerror(failure);
    return false;
}
