// install_probe: a plug-in for the test of the installed program. Once the main
// window shows, it writes what a user reads there to the file named by
// TESSALINE_PROBE_OUT, one "name=text" a line (the ribbon's tab captions by tab
// name, the panel tabs as "panel_tab=text"), and closes the window.
#include "tessaline/Plugin_base.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QTabWidget>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

class Probe : public cpp::PluginBase {
public:
    explicit Probe(void* module) : PluginBase(module, u"Install probe") {}

    void on_plugin_load(cpp::Host_Handle handle, bool flag, void* window) override {
        PluginBase::on_plugin_load(handle, flag, window);
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(100);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { look(); });
        timer_->start();
    }
    void on_plugin_unload() override { timer_.reset(); }

private:
    void look() {
        QMainWindow* shown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMainWindow*>(w); m != nullptr && m->isVisible()) shown = m;
        // Until the window is up with its texts (a tab page names itself once its caption is set).
        QWidget* view_tab = shown != nullptr ? shown->findChild<QWidget*>(QStringLiteral("tab_view")) : nullptr;
        if ((view_tab == nullptr || view_tab->accessibleName().isEmpty()) && ++looks_ < 600) return;
        timer_->stop();
        if (const char* out = std::getenv("TESSALINE_PROBE_OUT"); out != nullptr && shown != nullptr) {
            std::ofstream file(out, std::ios::binary);
            for (const char* tab : {"tab_view", "tab_objects", "tab_measure", "tab_plugins"})
                if (QWidget* page = shown->findChild<QWidget*>(QString::fromLatin1(tab)))
                    file << tab << '=' << page->accessibleName().toStdString() << '\n';
            for (QTabWidget* tabs : shown->findChildren<QTabWidget*>())
                for (int i = 0; i < tabs->count(); ++i)
                    file << "panel_tab=" << tabs->tabText(i).toStdString() << '\n';
        }
        if (shown != nullptr) QTimer::singleShot(0, shown, [shown] { shown->close(); });
    }

    std::unique_ptr<QTimer> timer_;
    int looks_ = 0;
};

} // namespace

TESSALINE_PLUGIN_CLASS(Probe)
