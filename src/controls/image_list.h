// A list of equally sized pictures that controls draw by index (the Windows image
// lists). Controls keep it through a QPointer, so a destroyed list clears itself
// from every control that used it.
#pragma once

#include <QtCore/QObject>
#include <QtGui/QPixmap>

#include <vector>

class QPainter;

class Image_List : public QObject {
public:
    explicit Image_List(int width, int height, QObject* parent = nullptr)
        : QObject(parent), width_(width), height_(height) {}

    int width() const { return width_; }
    int height() const { return height_; }
    int count() const { return static_cast<int>(images_.size()); }
    // The picture is scaled to the list's size when it differs.
    void add(const QPixmap& picture);
    // Draws picture index with its top-left at (x, y); greyed when not enabled.
    // An index outside the list draws nothing.
    void draw(QPainter& p, int x, int y, int index, bool enabled = true) const;

private:
    int width_;
    int height_;
    std::vector<QPixmap> images_;
};
