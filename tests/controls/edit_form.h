// A small window for the edit tests: controls in tab order, shown and active so
// that focus moves as it does for a user.
#pragma once

#include "controls/Kv_editors_grid.h"
#include "pixel_probe.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

struct Edit_Form {
    Edit_Form() { new QVBoxLayout(&window); }

    template <typename W> W* add(W* widget) {
        window.layout()->addWidget(widget);
        return widget;
    }

    void show() {
        window.resize(300, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }

    // Lets queued focus changes and posted messages run.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    void focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        settle();
    }

    QWidget window;
};

// A grid that records what its in-cell editors report.
struct Recording_Grid : KV_editors_grid {
    using KV_editors_grid::KV_editors_grid;
    void editor_exit() override { ++exits; }
    int UpdateRowHeight(int row, bool for_editor) override {
        (void)row;
        if (for_editor && measure) heights.push_back(measure());
        return 0;
    }
    void grid_key_down(int key, Qt::KeyboardModifiers) override { keys.push_back(key); }
    int exits = 0;
    std::vector<int> heights;
    std::vector<int> keys;
    std::function<int()> measure;
};
