// Watching the files materials are made from, for --watch: inotify on the
// folders that hold them (so that an editor's save by writing a new file and
// renaming it over the old one is seen as well), polled once per frame
// without blocking. A burst of changes gives one reload: the reload is due
// once the changes have settled for a short quiet time.
//
// Files are named by their place on disk, relative to the working directory
// or absolute (a file inside an archive is watched as the archive). When
// the kernel's event queue overflows, events were lost: that counts as a
// change of everything. A watched folder that is deleted or moved away is
// watched again once a folder of its name is back, which counts as a change.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Splits a file name into its folder ("." when it has none) and its last
// component.
std::pair<std::string, std::string> folderAndName(const std::string& path);

// When a burst of changes has settled. Times in seconds, any origin.
class ChangeCoalescer {
public:
    explicit ChangeCoalescer(double quietSeconds = 0.15) : quiet_(quietSeconds) {}
    void noteChange(double now);
    // True once per burst: when changes were noted and none for the quiet
    // time; the burst is then over.
    bool due(double now);
    bool pending() const { return pending_; }

private:
    double quiet_;
    bool pending_ = false;
    double last_ = 0.0;
};

class FileWatch {
public:
    // `removals`: a watched file deleted or moved away counts as a change
    // too (for files whose going away means something).
    explicit FileWatch(bool removals = false) : removals_(removals) {}
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Watches these files (replacing what was watched before; folders still
    // needed keep their watch, so no change queued meanwhile is lost). False,
    // with a one-line reason, when inotify or a folder's watch cannot be set
    // up; folders that could be watched still are.
    bool watch(const std::vector<std::string>& files, std::string& error);
    // Reads every event queued so far without blocking; true when one of
    // them concerns a watched file (written and closed, moved or linked in),
    // when events were lost, or when a lost folder is back.
    bool changed();
    // Whether the last changed() found that events were lost.
    bool overflowed() const { return overflowed_; }
    size_t fileCount() const;
    size_t folderCount() const { return folders_.size(); }

private:
    int fd_ = -1;
    std::map<int, std::vector<std::string>> folders_;  // watch descriptor -> folders (one inode, several spellings)
    std::map<std::string, std::set<std::string>> names_;  // folder -> file names in it
    std::set<std::string> lost_;  // folders whose watch went with them, tried again at every poll
    bool overflowed_ = false;
    bool removals_ = false;
};
