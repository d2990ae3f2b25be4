/*
 * Checks the header of a classic file while reading only as much of its start as
 * check_classic_header asks for. The head grows fourfold from 64 KiB, up to the file's length, and
 * bytes already read are kept: a file of 300000 bytes is tried at 65536, 262144 and 300000.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/common/netcdf/classic_header.h"

namespace companion {
namespace {

// Reads bytes [have, want) of the file into `head`; false with errno.
bool read_more(int fd, std::vector<unsigned char>& head, std::size_t want) {
    std::size_t have = head.size();
    head.resize(want);
    while (have < want) {
        const ssize_t n = ::pread(fd, head.data() + have, want - have, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // End of file sets no errno, so one is given for the caller's message; it happens when
            // the file shrank after its length was taken.
            if (n == 0) errno = EIO;
            return false;
        }
        have += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ClassicHeader check_classic_file(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        // The message is built before close, which could change errno.
        why = "cannot read " + path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return ClassicHeader::damaged;
    }
    const auto length = static_cast<std::uint64_t>(st.st_size);
    std::vector<unsigned char> head;
    std::size_t want = 64 * 1024;
    ClassicHeader result = ClassicHeader::need_more;
    while (result == ClassicHeader::need_more) {
        if (want > length) want = static_cast<std::size_t>(length);
        if (!read_more(fd, head, want)) {
            why = "cannot read " + path + ": " + std::strerror(errno);
            result = ClassicHeader::damaged;
            break;
        }
        std::string reason;
        // Once head holds the whole file, the loop ends only on an answer other than need_more.
        result = check_classic_header(head, length, reason);
        if (result == ClassicHeader::damaged) why = path + ": " + reason;
        want *= 4;
    }
    ::close(fd);
    return result;
}

}  // namespace companion
