#ifndef ORVEX_TESTS_TESTSUPPORT_STOPPEDRUN_H
#define ORVEX_TESTS_TESTSUPPORT_STOPPEDRUN_H

// A run of the built executable stopped by SIGTERM part-way.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

namespace testsupport {

// Runs orvex in dir, sends SIGTERM once standard output holds `after`, and
// returns the exit status; its standard output is kept in `out`, its
// standard error in `err` (when given).
inline int StoppedRun(const TempDir& dir, const std::string& args, const std::string& after, std::string& out,
                      std::string* err = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        if (!std::freopen(err ? ".stopped-stderr" : "/dev/null", "w", stderr)) _exit(127);
        execl("/bin/sh", "sh", "-c", (std::string("exec '") + ORVEX_EXE + "' " + args).c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    bool sent = false;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
        if (!sent && out.find(after) != std::string::npos) {
            kill(pid, SIGTERM);
            sent = true;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (err) {
        *err = ReadFile(dir / ".stopped-stderr");
        std::filesystem::remove(dir / ".stopped-stderr");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport

#endif
