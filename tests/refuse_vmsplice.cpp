// Preloaded into the program by a black-box test: vmsplice takes the first
// page of the first piece, then is refused, as a filter on system calls may
// refuse it (ENOSYS), so that the program must copy the rest of that piece
// and everything after, and never write again the page the pipe has. A
// program that asks again after the refusal is ended (SIGABRT): it was to
// copy from then on, not to try every piece again.
//
// VMSPLICE_FAILS_WITH in the environment names the errno instead: EPERM or
// EINVAL, the other refusals (a container's filter gives EPERM), or ENOMEM,
// an error the program must report as a write error, not a refusal. With
// VMSPLICE_FAILS_AT_ONCE set, the first call fails too, as a filter that
// refuses vmsplice outright has it, and the pipe never holds a page of the
// program's. Where
// VMSPLICE_MARK names a file, the first call creates it, so that a test can
// tell a program that never spliced from one that hid the error.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {
enum { splicing, refusing, refused } state = splicing;

int failure_errno() {
    const char* name = std::getenv("VMSPLICE_FAILS_WITH");
    if (name == nullptr) return ENOSYS;
    if (std::strcmp(name, "EPERM") == 0) return EPERM;
    if (std::strcmp(name, "EINVAL") == 0) return EINVAL;
    if (std::strcmp(name, "ENOMEM") == 0) return ENOMEM;
    return ENOSYS;
}
}  // namespace

extern "C" ssize_t vmsplice(int descriptor, const struct iovec* pieces, std::size_t count, unsigned int flags) {
    if (state == refused) std::abort();
    if (state == splicing) {
        if (const char* mark = std::getenv("VMSPLICE_MARK")) close(open(mark, O_CREAT | O_WRONLY, 0600));
    }
    if (state == refusing || count == 0 || std::getenv("VMSPLICE_FAILS_AT_ONCE") != nullptr) {
        state = refused;
        errno = failure_errno();
        return -1;
    }
    state = refusing;
    const iovec first_page{pieces[0].iov_base, pieces[0].iov_len < 4096 ? pieces[0].iov_len : 4096};
    return syscall(SYS_vmsplice, descriptor, &first_page, 1, flags);
}
