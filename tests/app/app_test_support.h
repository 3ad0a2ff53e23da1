// Helpers of the shell's window tests: printing of Qt values and the pictures probed.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << '"' << s.toStdString() << '"';
}

inline std::ostream& operator<<(std::ostream& os, const QColor& c) {
    return os << "rgb(" << c.red() << "," << c.green() << "," << c.blue() << ")";
}

inline std::ostream& operator<<(std::ostream& os, const QRect& r) {
    return os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

inline std::ostream& operator<<(std::ostream& os, const QPoint& p) {
    return os << "(" << p.x() << "," << p.y() << ")";
}

inline std::ostream& operator<<(std::ostream& os, const QSize& s) {
    return os << s.width() << "x" << s.height();
}

// The number of pixels in area whose colour is c.
inline int count_color(const QImage& image, const QRect& area, QColor c) {
    int n = 0;
    const QRect a = area.intersected(image.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (image.pixelColor(x, y).rgb() == c.rgb()) ++n;
    return n;
}
