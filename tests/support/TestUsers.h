#pragma once

// Users of the system made for tests that need another user than the one running them (as root only),
// and a way to run a piece of a test as one of them.
#ifndef _WIN32
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

struct User {
    std::string name;
    ::uid_t uid = 0; // 0 when it could not be made
    ::gid_t gid = 0;
};

// The user of that name, made (with useradd, no home) when there is none yet, in the extra group when
// one is given (made with groupadd when missing).
inline User testUser(const std::string& name, const std::string& group = "") {
    if (!group.empty() && ::getgrnam(group.c_str()) == nullptr)
        std::system(("groupadd --system " + group + " 2>/dev/null").c_str());
    if (::getpwnam(name.c_str()) == nullptr)
        std::system(
            ("useradd --system --no-create-home --shell /usr/sbin/nologin " + name + " 2>/dev/null").c_str());
    if (!group.empty()) std::system(("usermod -a -G " + group + " " + name + " 2>/dev/null").c_str());
    const passwd* entry = ::getpwnam(name.c_str());
    return entry ? User{name, entry->pw_uid, entry->pw_gid} : User{name};
}

inline ::gid_t groupId(const std::string& group) {
    const struct group* entry = ::getgrnam(group.c_str());
    return entry ? entry->gr_gid : 0;
}

// Runs job in a child process acting as user (with the user's groups) and gives what it returned.
inline std::string runAs(const User& user, const std::function<std::string()>& job) {
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const bool became = ::initgroups(user.name.c_str(), user.gid) == 0 && ::setgid(user.gid) == 0 &&
                            ::setuid(user.uid) == 0;
        const std::string result = became ? job() : "cannot become the user";
        if (::write(channel[1], result.data(), result.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

} // namespace testsupport
#endif
