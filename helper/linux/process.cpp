/*
 * Runs child commands with a time limit and gives the helper its private files, bounded reads and
 * machine-wide lock. runProcess forks, feeds the child its input, collects its output and then
 * polls for its end, so one call covers the whole life of a command and comes back with a single
 * number. The lock is a flock held by a MachineLock object from construction until release or
 * destruction. Failures come back as return values or as an unowned lock, so callers have to look
 * at them.
 */
#include "linux/helper_linux.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tavovpn::helper::linux_side {
namespace {

// Upper limit for the output kept from one command; what comes after it is read and dropped.
constexpr std::size_t kOutputKeep = 65536;

// Children never see the caller's environment: a fixed search path for their own calls.
char* const kEnvironment[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"),
                              const_cast<char*>("LC_ALL=C"), nullptr};

using Clock = std::chrono::steady_clock;

// An exit code passes through; death by a signal becomes 128 plus its number, as in a shell:
// SIGKILL (9) gives 137.
int statusOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// A failed write ends this without a report: a child that stops reading early is judged by its
// exit code.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

// Returns the child's exit code, 128 plus the signal that ended it, or -1 when it could not be
// started or ran out of time. A program that cannot be executed shows up as 127. Standard error is
// collected together with standard output.
int runProcess(const std::vector<std::string>& argv, std::string* output, int timeoutMs,
               const std::string* input, bool ownGroup) {
    if (argv.empty()) {
        return -1;
    }
    // Close-on-exec covers the pipe ends themselves; the copies dup2 makes in the child lose that
    // flag and survive execve.
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};
    if (output && ::pipe2(out, O_CLOEXEC) != 0) {
        return -1;
    }
    if (input && ::pipe2(in, O_CLOEXEC) != 0) {
        if (output) {
            ::close(out[0]);
            ::close(out[1]);
        }
        return -1;
    }
    // Built before the fork, so that the child has nothing left to allocate. The pointers lead
    // into argv, which outlives the call.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        // Own process group, so a time-out can end whatever the command started.
        if (ownGroup) {
            ::setpgid(0, 0);
        }
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(input ? in[0] : null, 0);
        ::dup2(output ? out[1] : null, 1);
        ::dup2(output ? out[1] : null, 2);
        // Nothing the caller left open reaches our children or the WireGuard daemon.
        ::close_range(3, ~0U, 0);
        ::execve(args[0], args.data(), kEnvironment);
        ::_exit(127);
    }
    // The parent has to drop its copy of the write end, or the read below would not see the end of
    // the output.
    if (output) {
        ::close(out[1]);
    }
    if (input) {
        ::close(in[0]);
    }
    if (pid < 0) {
        if (output) {
            ::close(out[0]);
        }
        if (input) {
            ::close(in[1]);
        }
        return -1;
    }
    if (input) {
        // A child that does not read gets EPIPE, not a signal that ends us.
        std::signal(SIGPIPE, SIG_IGN);
        writeAll(in[1], *input);
        ::close(in[1]);
    }

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Held at 0 once the deadline has passed: a negative time-out would make poll wait without
    // limit.
    auto left = [&] {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<int>(std::max<long long>(0, ms.count()));
    };
    bool timedOut = false;
    if (output) {
        char buffer[4096];
        for (;;) {
            pollfd p{out[0], POLLIN, 0};
            int r = ::poll(&p, 1, left());
            if (r < 0 && errno == EINTR) {
                continue;
            }
            // A poll error is no time-out: the child still gets the rest of its time below.
            if (r <= 0) {
                timedOut = r == 0;
                break;
            }
            ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            // Reading goes on past the limit, since a child facing a full pipe would block and run
            // into the time-out.
            if (output->size() < kOutputKeep) {
                output->append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n),
                                                             kOutputKeep - output->size()));
            }
        }
        ::close(out[0]);
    }
    int status = 0;
    for (;;) {
        // After a time-out on the output the child's status is not asked for: the result is -1
        // even if the command itself has ended and something it started still holds the pipe.
        if (!timedOut) {
            pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                return statusOf(status);
            }
            if (r < 0 && errno != EINTR) {
                return -1;
            }
            // Checked after waitpid, so a child that ended just before the deadline still has its
            // status returned.
            timedOut = left() == 0;
        }
        if (timedOut) {
            if (ownGroup) {
                ::kill(-pid, SIGKILL);
            }
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Replaces the file instead of rewriting it: the old name is removed, and O_EXCL makes the open
// fail if something has taken the name again in between.
bool writeNewFile(const std::string& path, std::string_view bytes) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The mode is set through the descriptor: a umask must not widen or narrow it.
    bool ok = done == bytes.size() && ::fchmod(fd, 0600) == 0;
    // close comes first in the expression, so the descriptor is closed even when writing has
    // failed.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

// Gives up with nullopt once more than limit bytes have come: with 256, a file of 256 bytes passes
// and one of 257 does not. The descriptor stays the caller's to close.
std::optional<std::string> readLimited(int fd, std::size_t limit) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // a read error counts as the end of the input
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > limit) {
            return std::nullopt;
        }
    }
    return text;
}

// Tries every 100 ms until the time is up. Without the lock the object still exists, with owned_
// false. The lock file is left in place on release: removing it would let two processes lock
// different files under one name.
MachineLock::MachineLock(const Paths& paths, int timeoutMs) {
    fd_ = ::open(paths.lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        return;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            owned_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return;
        }
        if (Clock::now() >= deadline) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

MachineLock::~MachineLock() {
    release();
}

void MachineLock::release() {
    if (fd_ >= 0) {
        // The lock belongs to the open file, which a forked child shares, so unlocking frees it
        // even while a copy of the descriptor is still open there.
        if (owned_) {
            ::flock(fd_, LOCK_UN);
        }
        ::close(fd_);
    }
    // Makes a second call harmless, such as the destructor's after an explicit release.
    fd_ = -1;
    owned_ = false;
}

} // namespace tavovpn::helper::linux_side
