// The console's raw standard streams and the end-of-run pause, per platform.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iterator>

#ifdef _WIN32
#include <io.h>
#else
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace console {

// Bytes read from standard input, 0 at its end, -1 on error (errno says why).
// Returns as soon as anything is available, so a terminal line is handled
// when Enter is pressed.
inline long read_input(char* buffer, std::size_t capacity) {
#ifdef _WIN32
    // Text mode: the C runtime turns "\r\n" into "\n" as the streams would.
    return _read(0, buffer, static_cast<unsigned>(capacity));
#else
    for (;;) {
        ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
#endif
}

// Writes all of data to standard output; false on error (errno says why).
inline bool write_output(const char* data, std::size_t size) {
    while (size > 0) {
#ifdef _WIN32
        // Text mode: the C runtime turns each "\n" into "\r\n".
        int wrote = _write(1, data, static_cast<unsigned>(size));
#else
        ssize_t wrote = ::write(STDOUT_FILENO, data, size);
        if (wrote < 0 && errno == EINTR) continue;
#endif
        if (wrote <= 0) {
            if (wrote == 0) errno = EIO;
            return false;
        }
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

#ifndef _WIN32
namespace detail {
inline termios saved_terminal;

// Put the terminal back before the signal ends the process as it would have.
inline void restore_terminal_and_reraise(int signal_number) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}
}  // namespace detail
#endif

// Keeps the console open until a key is pressed. Its result is not looked at.
inline void pause() {
#ifdef _WIN32
    (void)std::system("PAUSE");
#else
    // A POSIX shell has no PAUSE command, so wait here instead. Without a
    // terminal there is nobody to press a key: return at once.
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &detail::saved_terminal) != 0) return;

    constexpr int ending_signals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
    struct sigaction restore {}, previous[std::size(ending_signals)];
    restore.sa_handler = detail::restore_terminal_and_reraise;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(ending_signals); ++i)
        sigaction(ending_signals[i], &restore, &previous[i]);

    static const char prompt[] = "Press any key to continue . . . ";
    write_output(prompt, sizeof prompt - 1);

    termios one_key = detail::saved_terminal;
    one_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    one_key.c_cc[VMIN] = 1;
    one_key.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &one_key) == 0) {
        // Up to a few bytes at once, so that a key sending an escape sequence
        // is taken whole and does not leak into the shell.
        char key[16];
        while (::read(STDIN_FILENO, key, sizeof key) < 0 && errno == EINTR) {
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &detail::saved_terminal);
    }
    write_output("\n", 1);

    for (std::size_t i = 0; i < std::size(ending_signals); ++i)
        sigaction(ending_signals[i], &previous[i], nullptr);
#endif
}

}  // namespace console
