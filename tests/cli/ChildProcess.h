#pragma once
// A program started as a child process with its stdout and stderr read through one pipe (or one
// pseudo-terminal), for the tests that run the real programs: it can be waited for with a time limit
// or killed with SIGKILL at any moment, as a crash or a power cut would end it.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace sq::testing {

class ChildProcess {
public:
    struct Options {
        // Extra NAME=value entries; they replace the inherited ones of the same name.
        std::vector<std::string> environment;
        // Above 0: no file the child writes may grow past this many bytes, as on a full disk (the
        // write fails with EFBIG instead of the child being killed).
        rlim_t fileSizeLimit = 0;
        // stdout and stderr are a pseudo-terminal of 100 columns (its controlling terminal) instead of
        // a pipe, as when the program runs in a terminal window.
        bool terminal = false;
    };

    explicit ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, Options{}) {}
    ChildProcess(const std::vector<std::string>& argv, const Options& options)
    {
        // Everything the child needs is prepared before the fork: after it only exec-safe calls.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            bool replaced = false;
            for (const std::string& own : options.environment)
                replaced = replaced || entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
            if (!replaced)
                env.push_back(entry);
        }
        env.insert(env.end(), options.environment.begin(), options.environment.end());
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};

        // fds[0] is read here, fds[1] becomes the child's stdout and stderr.
        int fds[2];
        if (options.terminal) {
            winsize size{};
            size.ws_row = 24;
            size.ws_col = 100;
            if (::openpty(&fds[0], &fds[1], nullptr, nullptr, &size) != 0)
                return;
            ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
            ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        } else if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            if (options.terminal) {
                ::setsid();
                ::ioctl(fds[1], TIOCSCTTY, 0);
            }
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            if (options.fileSizeLimit > 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        if (m_pid < 0) {
            ::close(fds[0]);
            return;
        }
        m_reader = std::thread([this, fd = fds[0]] {
            char buf[4096];
            ssize_t got;
            // A pseudo-terminal ends with EIO once the child and its descendants closed it.
            while ((got = ::read(fd, buf, sizeof buf)) > 0)
                m_output.append(buf, static_cast<std::size_t>(got));
            ::close(fd);
        });
    }
    ~ChildProcess()
    {
        if (m_pid > 0 && m_exitCode == kRunning)
            kill();
        if (m_reader.joinable())
            m_reader.join();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Waits up to timeoutMs for the child to end; kills it when it has not. The exit code, 128 + n
    // when signal n ended it, or -1 when it had to be killed here.
    int wait(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_exitCode == kRunning && m_pid > 0) {
            if (reap(WNOHANG))
                break;
            if (std::chrono::steady_clock::now() >= deadline) {
                kill();
                m_exitCode = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_exitCode;
    }
    // SIGKILL now (unless it already ended), then waits for it.
    void kill()
    {
        if (m_pid <= 0 || m_exitCode != kRunning)
            return;
        ::kill(m_pid, SIGKILL);
        reap(0);
    }
    bool running() { return m_pid > 0 && m_exitCode == kRunning && !reap(WNOHANG); }

    // Everything it wrote to stdout and stderr; complete once it has ended.
    const std::string& output()
    {
        if (m_exitCode != kRunning && m_reader.joinable())
            m_reader.join();
        return m_output;
    }

private:
    static constexpr int kRunning = -2;

    bool reap(int flags)
    {
        int status = 0;
        if (::waitpid(m_pid, &status, flags) != m_pid)
            return false;
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    pid_t m_pid = -1;
    int m_exitCode = kRunning;
    std::thread m_reader;
    std::string m_output;
};

} // namespace sq::testing
