#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace halvet::test {

// A named pipe in place of a file: whoever reads it waits, as on a drive that does not answer,
// until the test hands over the contents with release(). A reader that never came is let go
// when the pipe goes away.
class HeldPipe
{
public:
    explicit HeldPipe(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
    }
    ~HeldPipe()
    {
        if (m_writer.joinable()) {
            // Reads what no reader took, should the writer still wait for one.
            const int drain = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            char buffer[4096];
            while (!m_written) {
                if (drain < 0 || ::read(drain, buffer, sizeof buffer) <= 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            m_writer.join();
            if (drain >= 0)
                ::close(drain);
        }
        ::unlink(m_path.constData());
    }
    HeldPipe(const HeldPipe &) = delete;
    HeldPipe &operator=(const HeldPipe &) = delete;

    bool isMade() const { return m_made; }

    // Writes `contents` and closes the pipe, on a thread of its own: the reader then gets them
    // and the end of the file.
    void release(const QByteArray &contents)
    {
        m_writer = std::thread([this, path = m_path, contents] {
            const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) {
                m_written = true;
                return;
            }
            qsizetype written = 0;
            while (written < contents.size()) {
                const ssize_t n = ::write(fd, contents.constData() + written, size_t(contents.size() - written));
                if (n <= 0)
                    break;
                written += n;
            }
            ::close(fd);
            m_written = true;
        });
    }

private:
    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_written = false;
    std::thread m_writer;
};

} // namespace halvet::test
