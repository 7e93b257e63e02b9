// A directory stream (opendir), closed when it goes; for the observer's
// looks under /proc.
#pragma once

#include <dirent.h>

#include <cerrno>
#include <string>

namespace gmem::observer {

class Directory {
public:
    explicit Directory(const std::string& path) : stream_(opendir(path.c_str())), error_(stream_ ? 0 : errno) {}
    ~Directory() {
        if (stream_ != nullptr) closedir(stream_);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    const dirent* Next() { return stream_ != nullptr ? readdir(stream_) : nullptr; }
    // Why it could not be opened; 0 when it was.
    int Error() const { return error_; }
    // Its own descriptor, which a listing of /proc/self/fd shows too; -1
    // when it could not be opened.
    int Fd() const { return stream_ != nullptr ? dirfd(stream_) : -1; }

private:
    DIR* stream_;
    int error_;
};

}  // namespace gmem::observer
