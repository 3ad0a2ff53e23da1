// Built into the test program as a static plugin, so the accessibility layer finds
// it the way it finds a platform's bridge.
#define QT_STATICPLUGIN
#include "accessibility_bridge.h"

#include <QtCore/QPointer>
#include <QtCore/QtPlugin>
#include <QtGui/QAccessibleBridge>

namespace {

QPointer<QObject> watched;
std::vector<Cell_Event> events;

class Recording_Bridge : public QAccessibleBridge {
public:
    void setRootObject(QAccessibleInterface*) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent* e) override {
        if (!watched.isNull() && e->object() == watched.data() && e->child() >= 0)
            events.push_back({e->type(), e->child()});
    }
};

} // namespace

class Recording_Bridge_Plugin : public QAccessibleBridgePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QAccessibleBridgeFactoryInterface" FILE
                          "accessibility_bridge.json")
public:
    // The accessibility layer keeps its bridges to the end and never frees them.
    QAccessibleBridge* create(const QString&) override {
        static Recording_Bridge* bridge = new Recording_Bridge;
        return bridge;
    }
};

Q_IMPORT_PLUGIN(Recording_Bridge_Plugin)

std::ostream& operator<<(std::ostream& out, const Cell_Event& e) {
    return out << "{event " << static_cast<int>(e.type) << ", child " << e.child << "}";
}

void watch_accessible_events(QObject* object) {
    watched = object;
    events.clear();
}

std::vector<Cell_Event>& watched_cell_events() {
    return events;
}

#include "accessibility_bridge.moc"
