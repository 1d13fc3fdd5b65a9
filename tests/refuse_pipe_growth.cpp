// Preloaded into the program by a black-box test: refuses to grow a pipe, as
// Linux does for an unprivileged user over the pipe quota, and passes every
// other fcntl on to the system.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {
int refuse_growth(int descriptor, int command, va_list arguments) {
    const long argument = va_arg(arguments, long);
    if (command == F_SETPIPE_SZ) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fcntl, descriptor, command, argument));
}
}  // namespace

extern "C" int fcntl(int descriptor, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    const int result = refuse_growth(descriptor, command, arguments);
    va_end(arguments);
    return result;
}

extern "C" int fcntl64(int descriptor, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    const int result = refuse_growth(descriptor, command, arguments);
    va_end(arguments);
    return result;
}
