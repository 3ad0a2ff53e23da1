// The pictures a plug-in names by path (its ribbon and gallery pictures, its icons and
// the picture files it draws): read only from a regular file of at most
// max_picture_file_bytes. A device that never ends (/dev/zero) was read into memory
// until the system killed the program, and a FIFO without a writer hung it in its open.
#pragma once

#include "plugins/plugin_draw_records.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plugin {

// The whole file; false when it is no regular file of a picture's size or cannot be read.
inline bool read_picture_file(const QString& path, QByteArray& bytes) {
    if (path.isEmpty()) return false;
    const QByteArray name = QFile::encodeName(path);
    // Not blocking: a FIFO opens at once, and is then told by its type.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
                      st.st_size <= max_picture_file_bytes;
    if (read) {
        // The size it has now: bytes added while it is read are not read.
        bytes.resize(static_cast<qsizetype>(st.st_size));
        qsizetype total = 0;
        while (total < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + total, static_cast<std::size_t>(bytes.size() - total));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            total += n;
        }
        bytes.resize(total);
    }
    ::close(fd);
    return read;
}

// The picture of such a file; false (image left null) for any other path or bytes.
inline bool load_picture_file(const QString& path, QImage& image) {
    QByteArray bytes;
    return read_picture_file(path, bytes) && image.loadFromData(bytes);
}

} // namespace plugin
