// A plug-in on the framework whose start fails: its object's constructor throws
// (THROW_IN_CONSTRUCTOR) or its on_plugin_load throws after the framework has
// registered its callbacks (otherwise). The framework keeps the exception from the
// viewer and tells it through get_start_failure. With THROW_IN_EVENTS it starts,
// and its overrides of two events throw instead (one a std::exception, one not).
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
#ifndef THROW_IN_EVENTS
        throw std::runtime_error("the database is not there");
#endif
    }
#ifdef THROW_IN_EVENTS
    void on_selection_change() override {
        throw std::runtime_error("no such wall");
    }
    void on_model_clear() override {
        throw 7;
    }
#endif
};

} // namespace

TESSALINE_PLUGIN_CLASS(Plugin)
