// A round menu that pops up around a point (where a two-finger tap landed): its links sit on a
// ring around a middle button that closes it; a click on a link closes the menu and runs the
// link. Links are the ribbon's own items, so a link runs exactly what its ribbon button runs.
#pragma once

#include <QtWidgets/QWidget>

struct Ribbon_Color_Scheme;

class Radial_Menu : public QWidget {
public:
    static constexpr int diameter = 260;
    static constexpr int middle_radius = 34;

    explicit Radial_Menu(QWidget* parent = nullptr);

    void set_scheme(const Ribbon_Color_Scheme* scheme);
    // Shows the menu with its middle at global (moved inside the screen when it would leave it).
    void popup(const QPoint& global);
    // The button of a link in the menu's own coordinates; empty for a hidden link or none.
    QRect link_rect(const QAction* link) const;
    // The links shown on the ring, in their order clockwise from the top.
    QList<QAction*> shown_links() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void actionEvent(QActionEvent* event) override;

private:
    QAction* link_at(const QPoint& at) const;

    const Ribbon_Color_Scheme* scheme_ = nullptr;
    QAction* hot_ = nullptr;
    bool pressed_inside_ = false;
};
