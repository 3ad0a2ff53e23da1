// The control gallery: every KV control in its states on one page per control.
// Each section file adds its pages through one function declared here.
#pragma once

#include <QtCore/QString>

#include <functional>
#include <vector>

class QWidget;

namespace gallery {

// One page: a name (also the PNG's file name) and a function that builds the page's widget.
struct Page {
    QString name;
    std::function<QWidget*()> make;
};

class Registry {
public:
    void add(const QString& name, std::function<QWidget*()> make) {
        pages_.push_back({name, std::move(make)});
    }
    const std::vector<Page>& pages() const { return pages_; }

private:
    std::vector<Page> pages_;
};

// A titled row of sample widgets, the usual layout of a page: the caption names the state shown.
QWidget* state_row(const std::vector<std::pair<QString, QWidget*>>& samples);

void add_control_pages(Registry& registry);
void add_dialog_pages(Registry& registry);
void add_grid_pages(Registry& registry);
void add_editor_pages(Registry& registry);
void add_browsing_pages(Registry& registry);
void add_planning_pages(Registry& registry);

} // namespace gallery
