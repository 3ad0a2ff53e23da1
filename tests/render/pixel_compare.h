// Comparing two pictures of the view pixel by pixel (the render tests and the frame benchmarks).
#pragma once

#include <QtCore/QRect>
#include <QtGui/QImage>

// The pixels inside within (both pictures hold it) in which the two differ.
inline int pixels_differing(const QImage& a, const QImage& b, const QRect& within) {
    int n = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The pixels in which the two differ; every pixel when their sizes differ.
inline int pixels_differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    return pixels_differing(a, b, a.rect());
}
