#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "fakes/TemporaryFolder.h"

namespace clikora::test {

// A message bus of the test's own: dbus-daemon with a configuration that listens on a socket in
// a fresh temporary folder and lets everyone own any name. It is stopped, and then its folder
// removed, when this goes; the system and session buses are never touched.
class PrivateDbusDaemon {
public:
    PrivateDbusDaemon() {
        const auto config = folder_.path() / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                                 "Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/"
                                 "busconfig.dtd\">\n"
                                 "<busconfig>\n"
                                 "  <type>session</type>\n"
                                 "  <listen>unix:path="
                              << (folder_.path() / "bus").string()
                              << "</listen>\n"
                                 "  <auth>EXTERNAL</auth>\n"
                                 "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n"
                                 "    <allow own=\"*\"/>\n"
                                 "  </policy>\n"
                                 "</busconfig>\n";
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        const std::string configArgument = "--config-file=" + config.string();
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArgument.c_str()),
                        const_cast<char*>("--print-address"), const_cast<char*>("--nofork"),
                        nullptr};
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls until exec. The daemon goes with the test even when
            // the test dies without running its destructors (a sanitizer stopping it).
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(1);
            ::dup2(out[1], STDOUT_FILENO);
            // Its complaints (run as root it fails to raise its own file limit) are not the
            // test's.
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, STDERR_FILENO);
            ::execvp("dbus-daemon", argv);
            ::_exit(127);
        }
        ::close(out[1]);
        if (pid_ < 0) {
            ::close(out[0]);
            return;
        }
        address_ = readLine(out[0]);
        ::close(out[0]);
    }

    ~PrivateDbusDaemon() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    PrivateDbusDaemon(const PrivateDbusDaemon&) = delete;
    PrivateDbusDaemon& operator=(const PrivateDbusDaemon&) = delete;

    // Empty when the daemon did not start.
    const std::string& address() const { return address_; }

private:
    // The address the daemon prints once it listens; it gets ten seconds.
    static std::string readLine(int fd) {
        std::string line;
        pollfd wait{fd, POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&wait, 1, 10'000) == 1) {
            char buffer[256];
            const auto count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0) break;
            line.append(buffer, std::size_t(count));
        }
        const auto end = line.find('\n');
        return end == std::string::npos ? std::string() : line.substr(0, end);
    }

    testing::TemporaryFolder folder_{"dbus"};
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace clikora::test
