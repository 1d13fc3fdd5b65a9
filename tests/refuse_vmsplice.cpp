// Preloaded into the program by a black-box test: refuses vmsplice, as a
// filter on system calls may (ENOSYS), and counts on the program copying its
// output instead.
#include <sys/uio.h>

#include <cerrno>
#include <cstddef>

extern "C" ssize_t vmsplice(int, const struct iovec*, std::size_t, unsigned int) {
    errno = ENOSYS;
    return -1;
}
