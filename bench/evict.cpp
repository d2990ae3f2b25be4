// Drops files from the page cache, for the cold timings of bench/run, and
// checks that they are gone.
//
//   evict FILE...           write back and drop every file's cached pages,
//                           then count the pages still cached (exit 1 when
//                           any file keeps one)
//   evict --count FILE...   only count: "FILE CACHED_PAGES TOTAL_PAGES"
//
// Dropping needs no privileges: posix_fadvise(POSIX_FADV_DONTNEED) on a
// file's descriptor drops its clean pages, and written pages are made clean
// first with fdatasync. The count maps the file without touching it and asks
// mincore which of its pages are resident.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

struct Pages {
    std::size_t cached = 0, total = 0;
};

bool count_pages(int fd, Pages& pages) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto size = static_cast<std::size_t>(st.st_size);
    pages = {0, (size + page - 1) / page};
    if (size == 0) return true;
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return false;
    std::vector<unsigned char> resident(pages.total);
    const bool ok = ::mincore(map, size, resident.data()) == 0;
    for (unsigned char r : resident) pages.cached += r & 1u;
    ::munmap(map, size);
    return ok;
}

bool drop(int fd) {
    if (::fdatasync(fd) != 0) return false;
    return ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool count_only = argc > 1 && std::string_view(argv[1]) == "--count";
    if (count_only) ++first;
    if (first >= argc) {
        std::fprintf(stderr, "usage: evict [--count] FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = first; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        Pages pages;
        if (fd < 0 || (!count_only && !drop(fd)) || !count_pages(fd, pages)) {
            std::fprintf(stderr, "evict: %s: %s\n", argv[i], std::strerror(errno));
            status = 2;
        } else if (count_only) {
            std::printf("%s %zu %zu\n", argv[i], pages.cached, pages.total);
        } else if (pages.cached > 0) {
            std::fprintf(stderr, "evict: %s: %zu of %zu pages still cached\n", argv[i],
                         pages.cached, pages.total);
            if (status == 0) status = 1;
        }
        if (fd >= 0) ::close(fd);
    }
    return status;
}
