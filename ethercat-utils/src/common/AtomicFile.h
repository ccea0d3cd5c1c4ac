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

// A file written whole or not at all, in two steps: iCreate makes the
// temporary file beside the target (the point where a path that cannot be
// created fails), iCommit writes, flushes and puts it in place. A writer that
// is not committed removes its temporary file and leaves the target as it was.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter() {
        if (m_iFd >= 0) {
            ::close(m_iFd);
            ::unlink(m_sTemp.c_str());
        }
    }
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Returns 0 or an errno value.
    int iCreate(const char* pcPath) {
        if (pcPath == nullptr || pcPath[0] == '\0' || m_iFd >= 0) {
            return EINVAL;
        }
        m_sPath = pcPath;
        // Created with 0666 so the umask decides the mode, as for any new file
        // (mkstemp would make it private).
        static std::atomic<unsigned> s_uCounter {0};
        for (int attempt = 0; attempt < 100 && m_iFd < 0; ++attempt) {
            m_sTemp = m_sPath + ".tmp" + std::to_string(::getpid()) + "." +
                      std::to_string(s_uCounter.fetch_add(1, std::memory_order_relaxed));
            m_iFd = ::open(m_sTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_iFd < 0 && errno != EEXIST) {
                return errno != 0 ? errno : EIO;
            }
        }
        return m_iFd >= 0 ? 0 : EEXIST;
    }

    // Returns 0 or an errno value. With boNoReplace the call fails with EEXIST
    // when the target exists, and never replaces it.
    int iCommit(const void* pvData, size_t sLength, bool boNoReplace) {
        if (m_iFd < 0 || (pvData == nullptr && sLength != 0)) {
            return EINVAL;
        }
        int err = 0;
        const auto* pu8 = static_cast<const unsigned char*>(pvData);
        size_t done = 0;
        while (done < sLength) {
            const ssize_t n = ::write(m_iFd, pu8 + done, sLength - done);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                err = errno;
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (err == 0 && ::fsync(m_iFd) != 0) {
            err = errno;
        }
        if (::close(m_iFd) != 0 && err == 0) {
            err = errno;
        }
        m_iFd = -1;
        if (err == 0) {
            if (boNoReplace) {
                // link() refuses an existing target, which rename() would replace.
                if (::link(m_sTemp.c_str(), m_sPath.c_str()) != 0) {
                    err = errno;
                }
                ::unlink(m_sTemp.c_str());
            } else if (::rename(m_sTemp.c_str(), m_sPath.c_str()) != 0) {
                err = errno;
            }
        }
        if (err != 0) {
            ::unlink(m_sTemp.c_str());
            return err;
        }
        const int dfd = ::open(sDirName(m_sPath.c_str()).c_str(), O_RDONLY | O_DIRECTORY);
        if (dfd >= 0) {
            (void)::fsync(dfd);
            ::close(dfd);
        }
        return 0;
    }

private:
    int m_iFd = -1;
    std::string m_sPath;
    std::string m_sTemp;
};

// Returns 0 or an errno value. With boNoReplace the call fails with EEXIST
// when the target exists, and never replaces it.
inline int iWriteFileAtomic(const char* pcPath, const void* pvData, size_t sLength, bool boNoReplace) {
    if (pvData == nullptr && sLength != 0) {
        return EINVAL;
    }
    AtomicFileWriter writer;
    const int err = writer.iCreate(pcPath);
    return err != 0 ? err : writer.iCommit(pvData, sLength, boNoReplace);
}

}  // namespace ecatutils_internal
