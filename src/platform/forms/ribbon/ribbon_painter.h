// The look of the ribbon: one colour scheme per skin (found by name, as the skin
// painter asks for it) and the painters of button faces by state, which the
// ribbon's own buttons and the KV buttons' skin painters share.
#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>

class QPainter;

// States of a face painter.
namespace ribbon_state {
constexpr int normal = 0;
constexpr int disabled = 1;
constexpr int hot = 2;
constexpr int active = 3; // the other part of a split button while one part is hot
constexpr int pressed = 4;
constexpr int hot_checked = 6;
constexpr int checked = 7;
} // namespace ribbon_state

enum class Ribbon_Style { rs2007, rs2010, rs2013 };
enum class Ribbon_Accent { rcsaBlue, rcsaYellow };

struct Ribbon_Color_Scheme {
    QString name;
    QColor window;     // frame around the panels
    QColor tab_row;    // behind the tab captions and the quick-access bar
    QColor tab_text;   // captions of the tabs not shown
    QColor active_tab; // the shown tab's caption and the body of its groups
    QColor active_tab_text;
    QColor body_top, body_bottom; // gradient of the groups' area
    QColor group_border;
    QColor group_caption; // text of a group's caption
    QColor text;          // button captions
    QColor app_button, app_button_text;
    QColor hot_fill, hot_border;
    QColor pressed_fill, pressed_border;
    QColor checked_fill, checked_border;
    QColor arrow;
};

// The scheme of one name ("Blue", "Silver", "LightGray", "Black"); other names give "Blue".
const Ribbon_Color_Scheme& find_color_scheme(const QString& name);

// Face painters: r is the whole face; a state of normal or disabled paints nothing.
void draw_large_button(QPainter& p, const Ribbon_Color_Scheme& scheme, const QRect& r, int state);
void draw_small_button(QPainter& p, const Ribbon_Color_Scheme& scheme, const QRect& r, int state);
void draw_large_button_drop_main_part(QPainter& p, const Ribbon_Color_Scheme& scheme, const QRect& r,
                                      int state);
void draw_large_button_drop_arrow_part(QPainter& p, const Ribbon_Color_Scheme& scheme, const QRect& r,
                                       int state);
void draw_small_button_drop_main_part(QPainter& p, const Ribbon_Color_Scheme& scheme, const QRect& r,
                                      int state);
void draw_small_button_drop_arrow_part(QPainter& p, const Ribbon_Color_Scheme& scheme, const QRect& r,
                                       int state);
// A small downward triangle centred in r.
void draw_arrow_down(QPainter& p, const Ribbon_Color_Scheme& scheme, const QRect& r, int state);
