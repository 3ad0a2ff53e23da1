// Helpers of the control tests: pictures to paint on and probes of what they show.
#pragma once

#include <QtCore/QDate>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdlib>
#include <ostream>

// Boost.Test prints both sides of a failed check.
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << '"' << s.toStdString() << '"';
}

inline std::ostream& operator<<(std::ostream& os, const QChar& c) {
    return os << "U+" << std::hex << static_cast<unsigned>(c.unicode()) << std::dec;
}

inline std::ostream& operator<<(std::ostream& os, const QDate& d) {
    return os << d.toString(Qt::ISODate).toStdString();
}

inline std::ostream& operator<<(std::ostream& os, const QColor& c) {
    return os << "rgb(" << c.red() << "," << c.green() << "," << c.blue() << ")";
}

inline std::ostream& operator<<(std::ostream& os, const QPoint& p) {
    return os << "(" << p.x() << "," << p.y() << ")";
}

inline std::ostream& operator<<(std::ostream& os, const QRect& r) {
    return os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

inline QImage white_image(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The number of pixels in area whose colour is c.
inline int count_color(const QImage& image, const QRect& area, QColor c) {
    int n = 0;
    const QRect a = area.intersected(image.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            n += image.pixelColor(x, y) == c ? 1 : 0;
    return n;
}

// The bounding box of every pixel that is not background.
inline QRect ink_box(const QImage& image, QColor background = Qt::white) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background) box = box.united(QRect(x, y, 1, 1));
    return box;
}

// A "reddish" test: dark text anti-aliased onto white still counts by its dominant channel.
inline bool is_reddish(QColor c) {
    return c.red() > 150 && c.green() < 100 && c.blue() < 100;
}

inline bool is_dark_grey(QColor c) {
    return c.red() < 120 && std::abs(c.red() - c.green()) < 20 && std::abs(c.red() - c.blue()) < 20;
}
