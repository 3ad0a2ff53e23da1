// A plug-in on the framework whose start fails: its object's constructor throws
// (THROW_IN_CONSTRUCTOR) or its on_plugin_load throws after the framework has
// registered its callbacks (otherwise). The framework keeps the exception from the
// viewer and tells it through get_start_failure.
#include "tessaline/Plugin_base.h"

#include <stdexcept>

namespace {

class Plugin : public cpp::PluginBase {
public:
    explicit Plugin(void* module) : PluginBase(module, u"Start failure") {
#ifdef THROW_IN_CONSTRUCTOR
        throw std::runtime_error("no licence file");
#endif
    }
    void on_plugin_load(cpp::Host_Handle handle, bool flag, void* window) override {
        PluginBase::on_plugin_load(handle, flag, window);
        throw std::runtime_error("the database is not there");
    }
};

} // namespace

TESSALINE_PLUGIN_CLASS(Plugin)
