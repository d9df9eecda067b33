#ifndef ORVEX_TESTS_TESTSUPPORT_LOCKHOLDER_H
#define ORVEX_TESTS_TESTSUPPORT_LOCKHOLDER_H

// A child process that holds a lock until it is killed.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "support/WTitleLock.h"

namespace testsupport {

// Forks a child that takes the lock made by `take` (a function returning a
// std::unique_ptr<CWTitleLock>) and holds it until killed; its process id
// once the lock is held, -1 when the child could not take it.
template <class Take>
pid_t HoldLockInChild(Take take)
{
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const std::unique_ptr<CWTitleLock> lock = take();
        const char c = lock->IsHeld() ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    const bool held = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
    if (held) return pid;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

inline void KillAndWait(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace testsupport

#endif
