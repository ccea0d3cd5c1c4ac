// Atomic replacement of a file: the data goes to a temporary file in the
// target's folder, is flushed to disk, renamed over the target and the folder
// is flushed, so a reader sees either the old or the new file, never a torn one.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace [[gnu::visibility("hidden")]] ecatutils_internal {

inline std::string sDirName(const char* pcPath) {
    std::string path(pcPath);
    const auto pos = path.find_last_of('/');
    if (pos == std::string::npos) {
        return ".";
    }
    if (pos == 0) {
        return "/";
    }
    return path.substr(0, pos);
}

// Returns 0 or an errno value. With boNoReplace the call fails with EEXIST
// when the target exists, and never replaces it.
inline int iWriteFileAtomic(const char* pcPath, const void* pvData, size_t sLength, bool boNoReplace) {
    if (pcPath == nullptr || pcPath[0] == '\0' || (pvData == nullptr && sLength != 0)) {
        return EINVAL;
    }
    const std::string dir = sDirName(pcPath);
    // Created with 0666 so the umask decides the mode, as for any new file
    // (mkstemp would make it private).
    static std::atomic<unsigned> s_uCounter {0};
    std::string tmpl;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmpl = std::string(pcPath) + ".tmp" + std::to_string(::getpid()) + "." +
               std::to_string(s_uCounter.fetch_add(1, std::memory_order_relaxed));
        fd = ::open(tmpl.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return errno != 0 ? errno : EIO;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    int err = 0;
    const auto* pu8 = static_cast<const unsigned char*>(pvData);
    size_t done = 0;
    while (done < sLength) {
        const ssize_t n = ::write(fd, pu8 + done, sLength - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (err == 0 && ::fsync(fd) != 0) {
        err = errno;
    }
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err == 0) {
        if (boNoReplace) {
            // link() refuses an existing target, which rename() would replace.
            if (::link(tmpl.c_str(), pcPath) != 0) {
                err = errno;
            }
            ::unlink(tmpl.c_str());
        } else if (::rename(tmpl.c_str(), pcPath) != 0) {
            err = errno;
        }
    }
    if (err != 0) {
        ::unlink(tmpl.c_str());
        return err;
    }
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

}  // namespace ecatutils_internal
