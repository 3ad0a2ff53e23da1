#include "app/view_placeholder.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace {
// Stands where the 3D view goes until the renderer's widget joins: a plain
// background the size of the view, so the window's layout is the real one.
class View_Placeholder final : public QWidget {
public:
    explicit View_Placeholder(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("view_3d"));
        setMinimumSize(64, 64);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xE8, 0xEC, 0xF2));
    }
};
} // namespace

QWidget* create_3d_view(QWidget* parent) {
    return new View_Placeholder(parent);
}
