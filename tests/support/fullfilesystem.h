// A file system with no space left: a tiny tmpfs mounted on a scratch
// folder, filled to the last page. Writing a file there fails the way a full
// disk does (ENOSPC), which no ordinary folder can show.
//
// Mounting needs root (CI runs the tests as root); elsewhere the test skips
// with the reason. The mount is detached and the folder removed when the
// object goes.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "scratchdir.h"

class FullFileSystem {
public:
    FullFileSystem() {
        if (!dir_.made()) {
            reason_ = "no scratch folder";
            return;
        }
        if (mount("tmpfs", dir_.root().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0777") != 0) {
            reason_ = std::string("cannot mount a tmpfs (") + std::strerror(errno) + "); needs root";
            return;
        }
        mounted_ = true;
    }
    ~FullFileSystem() {
        if (mounted_) umount2(dir_.root().c_str(), MNT_DETACH);
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    // Empty when mounted; otherwise why the test cannot run.
    const std::string& unavailable() const { return reason_; }
    std::string path(const std::string& name) const { return dir_.path(name); }

    // Takes every page that is left with a file named "filler"; true when
    // the device then reports itself full.
    bool fill() const {
        const int fd = open(path("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return false;
        const std::vector<char> page(4096, 'f');
        ssize_t written = 0;
        while ((written = write(fd, page.data(), page.size())) > 0) {
        }
        const bool full = written < 0 && errno == ENOSPC;
        close(fd);
        return full;
    }

private:
    ScratchDir dir_{"trv-full"};
    bool mounted_ = false;
    std::string reason_;
};
