#pragma once

// What the benchmarks share: a small file written whole, an empty file, and a program (restic) run as a child
// whose standard output goes to /dev/null or into a pipe that is read and thrown away: the floor
// for any reader of its output.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace halvet::bench {

inline void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(text);
}

inline void createEmptyFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + name.toStdString());
    ::close(fd);
}

enum class ChildOutput { devNull, drainedPipe };

// Runs the program to its end; throws when it cannot start or does not exit with status 0.
inline void runChild(const QString &program, const QStringList &arguments, ChildOutput output)
{
    std::vector<std::string> storage{program.toStdString()};
    for (const QString &argument : arguments)
        storage.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (std::string &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == ChildOutput::drainedPipe) {
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            throw std::runtime_error("no pipe");
        }
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (fds[1] >= 0)
        ::close(fds[1]);
    if (spawned != 0) {
        if (fds[0] >= 0)
            ::close(fds[0]);
        throw std::runtime_error("cannot start " + program.toStdString());
    }
    if (fds[0] >= 0) {
        std::vector<char> buffer(65536);
        while (::read(fds[0], buffer.data(), buffer.size()) > 0) {
        }
        ::close(fds[0]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program.toStdString() + " failed");
}

} // namespace halvet::bench
