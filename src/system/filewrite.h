// Writing a whole file so that a failure never costs the file that was there.
//
// The bytes go to a new temporary file beside the target (same folder, so the
// same file system) and only a complete, flushed file takes the target's
// name: a full disk, a failing close or a crash leaves the old file as it was
// and no partial one. The temporary file is removed on every failure.
//
// Replace renames over the target (atomic on POSIX). CreateNew gives the
// temporary file the target's name only if nothing has that name, in one
// step (rename without replacing, or a hard link where a file system lacks
// that), so two writers racing for one name never both win and no existing
// file is ever written over.
//
// Failures come back as the errno of the call that failed, read right after
// it, never a value left behind by an earlier call.
#pragma once

#include <cstddef>
#include <string>

enum class WriteMode {
    Replace,    // an existing file is replaced
    CreateNew,  // fails with EEXIST when the name is taken
};

// False with a one-line reason in `error` and the failing call's errno in
// `errorNumber` (when given; 0 on success).
bool writeFileAtomically(const std::string& path, const void* data, size_t size, WriteMode mode,
                         std::string& error, int* errorNumber = nullptr);
