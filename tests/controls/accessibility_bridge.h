// A stand-in for a screen reader's bridge: the accessibility layer hands it every
// event, as the platform's bridge would get it, and the tests read them here.
#pragma once

#include <QtGui/QAccessible>

#include <ostream>
#include <vector>

struct Cell_Event {
    QAccessible::Event type;
    int child;
    bool operator==(const Cell_Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cell_Event& e);

// While set, the bridge keeps the cell events (those with a child) of this object.
void watch_accessible_events(QObject* object);
std::vector<Cell_Event>& watched_cell_events();
