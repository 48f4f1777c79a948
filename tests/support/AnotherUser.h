// "Another local user" for the tests that attack a program's files: a child
// process switched to the unprivileged user and group 65534 runs `act`. Only
// root can switch; the caller skips with a reason otherwise.
#pragma once

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

inline constexpr unsigned kAnotherUser = 65534;

enum class AsAnotherUserOutcome { Done, Failed, CannotSwitch };

// Runs `act` as the other user; Done when it returned true.
inline AsAnotherUserOutcome AsAnotherUser(const std::function<bool()>& act)
{
    const pid_t pid = fork();
    if (pid < 0)
        return AsAnotherUserOutcome::Failed;
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kAnotherUser) != 0 || setuid(kAnotherUser) != 0)
            _exit(2);
        _exit(act() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return AsAnotherUserOutcome::Failed;
    switch (WEXITSTATUS(status)) {
    case 0:
        return AsAnotherUserOutcome::Done;
    case 2:
        return AsAnotherUserOutcome::CannotSwitch;
    default:
        return AsAnotherUserOutcome::Failed;
    }
}

} // namespace testsupport
