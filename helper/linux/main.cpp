// tavovpn-helper: no output. The exit code is the whole answer.
#include "linux/helper_linux.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace tavovpn::helper::linux_side;
    // Standard descriptors that are closed must not be taken by the files we open.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) {
            ::open("/dev/null", O_RDWR);
        }
    }
    ::umask(077);
    // Whatever the caller blocked or ignored must not reach our children: a userspace WireGuard
    // started with blocked signals can hang.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            std::signal(sig, SIG_DFL);
        }
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int code = helperMain(arguments, Paths::forThisComputer(), ::geteuid() == 0);
    return code & 0xff;
}
