#include "system/filewatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstring>

std::pair<std::string, std::string> folderAndName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    if (slash == 0) return {"/", path.substr(1)};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

void ChangeCoalescer::noteChange(double now) {
    pending_ = true;
    last_ = now;
}

bool ChangeCoalescer::due(double now) {
    if (!pending_ || now - last_ < quiet_) return false;
    pending_ = false;
    return true;
}

namespace {

int addWatch(int fd, const std::string& folder, bool removals) {
    // Written and closed covers editors that save in place; moved in and
    // created cover saving a new file and renaming (or linking) it over.
    // The folder's own deletion or move ends its watch.
    const uint32_t removed = removals ? IN_DELETE | IN_MOVED_FROM : 0u;
    return inotify_add_watch(fd, folder.c_str(),
                             IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                 removed);
}

}  // namespace

FileWatch::~FileWatch() {
    if (fd_ >= 0) close(fd_);
}

bool FileWatch::watch(const std::vector<std::string>& files, std::string& error) {
    if (fd_ < 0) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            error = std::string("inotify: ") + std::strerror(errno);
            return false;
        }
    }
    names_.clear();
    for (const std::string& file : files) {
        const auto split = folderAndName(file);
        if (!split.second.empty()) names_[split.first].insert(split.second);
    }
    // Folders watched already keep their watch, so that events queued for it
    // meanwhile are still understood; folders no longer needed are dropped.
    std::map<std::string, int> watched;
    for (auto it = folders_.begin(); it != folders_.end();) {
        std::vector<std::string>& spellings = it->second;
        spellings.erase(std::remove_if(spellings.begin(), spellings.end(),
                                       [&](const std::string& f) { return names_.count(f) == 0; }),
                        spellings.end());
        if (spellings.empty()) {
            inotify_rm_watch(fd_, it->first);
            it = folders_.erase(it);
            continue;
        }
        for (const std::string& f : spellings) watched[f] = it->first;
        ++it;
    }
    for (auto it = lost_.begin(); it != lost_.end();) it = names_.count(*it) ? std::next(it) : lost_.erase(it);
    bool ok = true;
    for (const auto& folder : names_) {
        if (watched.count(folder.first)) continue;
        const int wd = addWatch(fd_, folder.first, removals_);
        if (wd < 0 && lost_.count(folder.first)) continue;  // still gone; tried again at every poll
        if (wd < 0) {
            if (ok) error = folder.first + ": " + std::strerror(errno);
            ok = false;
            continue;
        }
        folders_[wd].push_back(folder.first);
    }
    return ok;
}

bool FileWatch::changed() {
    overflowed_ = false;
    if (fd_ < 0) return false;
    bool relevant = false;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = read(fd_, buffer, sizeof buffer);
        if (length <= 0) break;  // EAGAIN: nothing more queued
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            if (at > length) break;
            if (event->mask & IN_Q_OVERFLOW) {
                overflowed_ = true;
                relevant = true;
                continue;
            }
            const auto folders = folders_.find(event->wd);
            if (folders == folders_.end()) continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                // A watch that moved away would follow the folder to its new
                // name; it is ended, and the name watched again once it is back.
                if (event->mask & IN_MOVE_SELF) inotify_rm_watch(fd_, event->wd);
                lost_.insert(folders->second.begin(), folders->second.end());
                folders_.erase(folders);
                continue;
            }
            if (event->len == 0) continue;
            // The name is NUL-padded within len.
            const std::string name(event->name, strnlen(event->name, event->len));
            for (const std::string& folder : folders->second) {
                const auto names = names_.find(folder);
                if (names != names_.end() && names->second.count(name)) relevant = true;
            }
        }
    }
    for (auto it = lost_.begin(); it != lost_.end();) {
        const int wd = addWatch(fd_, *it, removals_);
        if (wd < 0) {
            ++it;
            continue;
        }
        std::vector<std::string>& spellings = folders_[wd];
        if (std::find(spellings.begin(), spellings.end(), *it) == spellings.end()) spellings.push_back(*it);
        // Its files may be new: what was watched in it counts as changed.
        relevant = true;
        it = lost_.erase(it);
    }
    return relevant;
}

size_t FileWatch::fileCount() const {
    size_t count = 0;
    for (const auto& folder : names_) count += folder.second.size();
    return count;
}
