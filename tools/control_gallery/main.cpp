// control_gallery: shows every KV control in its states; with --png DIR it writes one PNG per page instead.
#include "gallery.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>

#include <cstdio>
#include <memory>

namespace gallery {

// Puts each caption beside its widget, one pair per row. The layout hands the labels and the
// widgets to the page, which then deletes them. The stretch goes to the empty row after the last
// one, so spare height collects there and the samples stay at the top.
QWidget* state_row(const std::vector<std::pair<QString, QWidget*>>& samples) {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    int row = 0;
    for (const auto& [caption, widget] : samples) {
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(widget, row, 1);
        ++row;
    }
    grid->setRowStretch(row, 1);
    return page;
}

} // namespace gallery

namespace {

// A page names the control that shows the focused state "gallery_focus".
void show_focus(QWidget* page) {
    if (auto* focused = page->findChild<QWidget*>(QStringLiteral("gallery_focus"))) {
        // The window is made active first because a widget only receives focus in the active
        // window. Pages without a control of that name are left as they are.
        QApplication::setActiveWindow(page);
        focused->setFocus(Qt::TabFocusReason);
    }
}

// Makes, draws and deletes one page at a time. The first failure ends the run with 1, and pictures
// already written stay in the folder.
int write_pictures(const gallery::Registry& registry, const QString& folder) {
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "control_gallery: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    for (const auto& page : registry.pages()) {
        std::unique_ptr<QWidget> widget(page.make());
        // Must be set before show(): the page still gets its show event and layout but doesn't
        // appear on screen.
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        widget->show();
        // Uses the size hint but at least 240 by 60, so a hint of 100 by 400 becomes 240 by 400.
        widget->resize(widget->sizeHint().expandedTo({240, 60}));
        show_focus(widget.get());
        // Runs what show and focus have queued, such as the zero timer that opens an editor over
        // its cell. Without it the picture would be taken too early.
        QApplication::processEvents();
        const QString file = QDir(folder).filePath(page.name + ".png");
        if (!widget->grab().save(file)) {
            std::fprintf(stderr, "control_gallery: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    gallery::Registry registry;
    gallery::add_control_pages(registry);
    gallery::add_dialog_pages(registry);
    gallery::add_grid_pages(registry);
    gallery::add_editor_pages(registry);
    gallery::add_browsing_pages(registry);
    gallery::add_planning_pages(registry);

    const QStringList args = QApplication::arguments();
    const qsizetype png = args.indexOf("--png");
    if (png >= 0) {
        // The folder must follow the option; otherwise the program ends with 2, apart from the 1
        // of a failed write.
        if (png + 1 >= args.size()) {
            std::fprintf(stderr, "usage: control_gallery [--png DIR]\n");
            return 2;
        }
        return write_pictures(registry, args[png + 1]);
    }

    QSplitter window;
    auto* list = new QListWidget;
    auto* stack = new QStackedWidget;
    // List and stack are filled in the same order, so a list row is also the index of its page in
    // the stack. All pages are made before the window opens.
    for (const auto& page : registry.pages()) {
        list->addItem(page.name);
        auto* scroll = new QScrollArea;
        scroll->setWidget(page.make());
        stack->addWidget(scroll);
    }
    window.addWidget(list);
    window.addWidget(stack);
    QObject::connect(list, &QListWidget::currentRowChanged, stack, &QStackedWidget::setCurrentIndex);
    list->setCurrentRow(0);
    window.resize(900, 600);
    window.show();
    return app.exec();
}
