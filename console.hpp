// The console's raw standard streams and the end-of-run pause, per platform.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "windows_api.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#endif

#ifdef __linux__
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/uio.h>

#include "huge_pages.hpp"
#endif

namespace array_scaling::console {

#ifdef _WIN32
inline constexpr std::string_view line_end = "\r\n";
#else
inline constexpr std::string_view line_end = "\n";
#endif

// Called once, before any other use of the standard streams. On Windows they
// go to binary mode: the C runtime's text mode would translate every line end
// on its own, byte by byte; this program writes "\r\n" itself, and reads
// "\r" as the white space it is.
inline void use_raw_streams() {
#ifdef _WIN32
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
#endif
}

// Readies standard output for the program's writes and returns how much to
// hand it at once, found once from what it is. A pipe is grown where the
// system allows, and takes its whole capacity at once, since a larger
// write waits for the reader to drain all of it. A file or a device takes
// writes small enough that the buffer is still in the processor's cache when
// the system copies it, yet large enough to make few calls.
inline std::size_t prepare_output() {
    constexpr std::size_t usual = std::size_t{1} << 16, file_writes = std::size_t{1} << 17;
    // A regular file takes larger writes still: each costs the system a copy
    // into the page cache (1 MiB measured fastest; 4 MiB no longer fits the
    // caches when it is copied).
    constexpr std::size_t regular_file_writes = std::size_t{1} << 20;
#ifdef _WIN32
    // A console takes the usual pieces (older consoles refuse very large
    // writes), a file on disk the regular file's, anything else the file
    // writes.
    const auto output = reinterpret_cast<HANDLE>(_get_osfhandle(1));
    DWORD console_mode;
    if (GetConsoleMode(output, &console_mode)) return usual;
    return GetFileType(output) == FILE_TYPE_DISK ? regular_file_writes : file_writes;
#else
    constexpr std::size_t grown_pipe = std::size_t{1} << 20;
    struct stat status;
    if (fstat(STDOUT_FILENO, &status) != 0) return usual;
    if (S_ISFIFO(status.st_mode)) {
#ifdef F_SETPIPE_SZ
        const int capacity = fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(grown_pipe));
        if (capacity > 0) return static_cast<std::size_t>(capacity);
#endif
        return usual;
    }
    if (S_ISREG(status.st_mode)) return regular_file_writes;
    if (S_ISCHR(status.st_mode) && !isatty(STDOUT_FILENO)) return file_writes;
    return usual;
#endif
}

// Standard input as the reader's source: bytes read, 0 at its end, -1 on
// error (errno says why). Returns as soon as anything is available, so a
// terminal line is handled when Enter is pressed. On Windows a Ctrl-Z byte
// ends the input, as it does in text mode, found by the scan given.
class StandardInput {
public:
    explicit StandardInput(const char* (*find_ctrl_z)(const char*, std::size_t)) : find_ctrl_z_(find_ctrl_z) {}

    long operator()(char* buffer, std::size_t capacity) {
#ifdef _WIN32
        if (ended_by_ctrl_z_) return 0;
        long got = _read(0, buffer, static_cast<unsigned>(capacity));
        if (got > 0) {
            if (const char* ctrl_z = find_ctrl_z_(buffer, static_cast<std::size_t>(got))) {
                ended_by_ctrl_z_ = true;
                got = ctrl_z - buffer;
            }
        }
        return got;
#else
        for (;;) {
            ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
            if (got >= 0 || errno != EINTR) return static_cast<long>(got);
        }
#endif
    }

private:
    // Windows' alone.
    [[maybe_unused]] const char* (*find_ctrl_z_)(const char*, std::size_t);
    [[maybe_unused]] bool ended_by_ctrl_z_ = false;
};

// Writes all of data to standard output; false on error (errno says why).
inline bool write_output(const char* data, std::size_t size) {
    while (size > 0) {
#ifdef _WIN32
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

// Standard output as the output buffer's sink: it takes bytes a write size
// at a time (prepare_output), and says where the buffer fills next.
//
// Into a pipe, on Linux, where fresh memory gets huge pages, that is a region
// of fresh memory, whose pages a large piece hands to the pipe by vmsplice:
// the pipe then holds the very pages, with no copy and none of the pipe's
// own page allocations, which cost more than the copy. A region is never
// written again once spliced, and the next one is fresh memory, so that
// whoever has the pages, a reader that copies them or one that splices them
// onward, sees the bytes as they were written. In small pages the faults
// would cost more than the copy saves: there, and elsewhere, the output
// buffer's own memory and copying writes.
class StandardOutput {
public:
    // room: the bytes a buffer needs past what it hands over at once.
    explicit StandardOutput([[maybe_unused]] std::size_t room) : write_size_(prepare_output()) {
#ifdef __linux__
        struct stat status;
        if (fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
        const auto page_size = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        const std::uint64_t huge_page = huge_pages::huge_page_size(page_size, huge_pages::read_file);
        if (huge_page > most_region || room >= huge_page / 2 || prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) != 0 ||
            !huge_pages::advised_memory_gets_them(static_cast<std::size_t>(huge_page), huge_page, page_size,
                                                 huge_pages::read_file))
            return;
        region_size_ = static_cast<std::size_t>(huge_page);
        region_ = map_region();
        if (region_ == nullptr) return;
        write_size_ = region_size_ - room;
        splicing_ = true;
#endif
    }

    StandardOutput(StandardOutput&& other) noexcept
        : write_size_(other.write_size_), region_size_(other.region_size_),
          region_(std::exchange(other.region_, nullptr)), last_spliced_(std::exchange(other.last_spliced_, nullptr)),
          splicing_(other.splicing_) {}
    StandardOutput& operator=(StandardOutput&&) = delete;
    ~StandardOutput() { release_buffers(); }

    std::size_t write_size() const { return write_size_; }

    // Where the buffer fills next, write_size() and the room; null for the
    // buffer's own memory.
    char* next_buffer() const { return region_; }

    // Writes all of data; false on error (errno says why).
    bool operator()(const char* data, std::size_t size) {
#ifdef __linux__
        // Small pieces (the prompts) are copied, and the region kept.
        if (splicing_ && data == region_ && size >= write_size_ / 4) return splice(size);
#endif
        return write_output(data, size);
    }

    void release_buffers() {
#ifdef __linux__
        if (region_ != nullptr) munmap(region_, region_size_);
        if (last_spliced_ != nullptr) munmap(last_spliced_, region_size_);
#endif
        region_ = nullptr;
        last_spliced_ = nullptr;
    }

private:
#ifdef __linux__
    static constexpr std::uint64_t most_region = std::uint64_t{1} << 22;

    // A region aligned to its size: whole huge pages.
    char* map_region() const {
        void* const mapped =
            mmap(nullptr, 2 * region_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return nullptr;
        char* const start = static_cast<char*>(mapped);
        char* const aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + region_size_ - 1) &
                                                      ~static_cast<std::uintptr_t>(region_size_ - 1));
        if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
        munmap(aligned + region_size_, static_cast<std::size_t>(start + region_size_ - aligned));
        madvise(aligned, region_size_, MADV_HUGEPAGE);
        return aligned;
    }

    // Of the region and the next one, keeps one the pipe has no page of, for
    // the next bytes, and gives the other up (a spliced one a splice later).
    void keep_unspliced(char* next, bool any_spliced) {
        if (!any_spliced) {
            munmap(next, region_size_);
            return;
        }
        retire(region_);
        region_ = next;
    }

    // A spliced region is unmapped at the next splice, not at once: by then
    // a reader that keeps up has taken its pages from the pipe (a region is
    // larger than the pipe holds), so this process drops their last
    // reference, and the freed huge page waits on this processor's free
    // lists for the next region's first touch. Dropped last by the reader, it
    // waits on the reader's processor, and the next region comes from memory
    // left idle, which costs several times as much to clear where the system
    // hands idle memory back to its hypervisor.
    void retire(char* spliced) {
        if (last_spliced_ != nullptr) munmap(last_spliced_, region_size_);
        last_spliced_ = spliced;
    }

    // The region's first size bytes into the pipe; the next region is had
    // first, so that where it cannot be, the bytes are copied instead.
    bool splice(std::size_t size) {
        char* const next = map_region();
        if (next == nullptr) return write_output(region_, size);
        iovec rest{region_, size};
        while (rest.iov_len > 0) {
            const ssize_t spliced = vmsplice(STDOUT_FILENO, &rest, 1, 0);
            if (spliced < 0 && errno == EINTR) continue;
            if (spliced < 0 && (errno == EINVAL || errno == ENOSYS || errno == EPERM)) {
                // Refused (a filter on system calls, say): the rest, and
                // everything from now on, copied; into the next region if
                // the pipe has any of this one's pages.
                splicing_ = false;
                const bool written = write_output(static_cast<const char*>(rest.iov_base), rest.iov_len);
                keep_unspliced(next, rest.iov_base != region_);
                return written;
            }
            if (spliced <= 0) {
                // The buffer still fills after a failed write.
                const int error = spliced == 0 ? EIO : errno;
                keep_unspliced(next, rest.iov_base != region_);
                errno = error;
                return false;
            }
            rest.iov_base = static_cast<char*>(rest.iov_base) + spliced;
            rest.iov_len -= static_cast<std::size_t>(spliced);
        }
        keep_unspliced(next, true);
        return true;
    }
#endif

    std::size_t write_size_;
    [[maybe_unused]] std::size_t region_size_ = 0;
    char* region_ = nullptr;
    [[maybe_unused]] char* last_spliced_ = nullptr;
    [[maybe_unused]] bool splicing_ = false;
};

#ifndef _WIN32
namespace detail {
inline constexpr std::string_view pause_prompt = "Press any key to continue . . . ";

// The modes to put back: as the wait found them, or as a resume found them.
inline termios saved_terminal;
inline volatile std::sig_atomic_t waiting_for_key = 0;

inline termios one_key_mode(termios modes) {
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// Put the terminal back before the signal ends the process as it would have.
inline void restore_terminal_and_reraise(int signal_number) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Ctrl-Z: leave the shell a usable terminal while stopped. On resume the user
// may have changed the modes, so take them afresh and wait for the key again.
inline void restore_terminal_and_stop(int signal_number) {
    const int saved_errno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);

    struct sigaction stop {}, handler;
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(signal_number, &stop, &handler);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    std::raise(signal_number);  // blocked in its own handler: pending until the unblock
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    // Stopped here until SIGCONT.
    sigprocmask(SIG_BLOCK, &just_this, nullptr);
    sigaction(signal_number, &handler, nullptr);

    if (waiting_for_key && tcgetattr(STDIN_FILENO, &saved_terminal) == 0) {
        const termios one_key = one_key_mode(saved_terminal);
        tcsetattr(STDIN_FILENO, TCSANOW, &one_key);
        // The shell has written over the prompt: show it again, at the start
        // of the line that the shell left, when there is a screen to show it on.
        termios output_modes;
        if (tcgetattr(STDOUT_FILENO, &output_modes) == 0) {
            write_output("\r", 1);
            write_output(pause_prompt.data(), pause_prompt.size());
        }
    }
    errno = saved_errno;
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

    struct Handled {
        int signal_number;
        void (*handler)(int);
        struct sigaction previous;
    } handled[] = {
        {SIGINT, detail::restore_terminal_and_reraise, {}},  {SIGQUIT, detail::restore_terminal_and_reraise, {}},
        {SIGHUP, detail::restore_terminal_and_reraise, {}},  {SIGTERM, detail::restore_terminal_and_reraise, {}},
        {SIGTSTP, detail::restore_terminal_and_stop, {}},
    };
    for (Handled& h : handled) {
        struct sigaction action {};
        action.sa_handler = h.handler;
        sigemptyset(&action.sa_mask);
        sigaction(h.signal_number, &action, &h.previous);
        // A signal ignored by whoever started the program stays ignored.
        if (h.previous.sa_handler == SIG_IGN) sigaction(h.signal_number, &h.previous, nullptr);
    }

    write_output(detail::pause_prompt.data(), detail::pause_prompt.size());

    const termios one_key = detail::one_key_mode(detail::saved_terminal);
    detail::waiting_for_key = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &one_key) == 0) {
        // Up to a few bytes at once, so that a key sending an escape sequence
        // is taken whole and does not leak into the shell.
        char key[16];
        while (::read(STDIN_FILENO, key, sizeof key) < 0 && errno == EINTR) {
        }
    }
    // Cleared first, so that a stop from here on does not re-enter the wait.
    detail::waiting_for_key = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &detail::saved_terminal);
    write_output("\n", 1);

    for (Handled& h : handled) sigaction(h.signal_number, &h.previous, nullptr);
#endif
}

}  // namespace array_scaling::console
