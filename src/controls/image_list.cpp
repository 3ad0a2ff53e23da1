/*
 * Keeps pixmaps scaled to one size and paints them by index, working out the greyed form anew on
 * each disabled draw.
 */
#include "controls/image_list.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

void Image_List::add(const QPixmap& picture) {
    if (picture.width() == width_ && picture.height() == height_)
        images_.push_back(picture);
    else
        images_.push_back(picture.scaled(width_, height_));
}

void Image_List::draw(QPainter& p, int x, int y, int index, bool enabled) const {
    if (index < 0 || index >= count()) return;
    if (enabled) {
        p.drawPixmap(x, y, images_[index]);
        return;
    }
    // Greyed: the picture's lightness only, half transparent.
    QImage grey = images_[index].toImage().convertToFormat(QImage::Format_ARGB32);
    for (int yy = 0; yy < grey.height(); ++yy) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(yy));
        for (int xx = 0; xx < grey.width(); ++xx) {
            const int g = qGray(line[xx]);
            // The ARGB32 format keeps colour apart from alpha, so alpha can be halved alone:
            // opaque red (255, 0, 0) becomes grey 87 with alpha 127.
            line[xx] = qRgba(g, g, g, qAlpha(line[xx]) / 2);
        }
    }
    p.drawImage(x, y, grey);
}
