#include "platform/forms/app_messages.h"

#include <utility>

namespace {

App_Message_Hook& installed_hook() {
    static App_Message_Hook hook;
    return hook;
}

} // namespace

App_Message_Hook set_app_message_hook(App_Message_Hook hook) {
    return std::exchange(installed_hook(), std::move(hook));
}

bool has_app_message_hook() {
    return static_cast<bool>(installed_hook());
}

bool call_app_message_hook(Window_Message& message) {
    // A copy, so that a hook which replaces itself does not destroy the running function.
    App_Message_Hook hook = installed_hook();
    if (!hook) return false;
    message.handled = hook(message);
    return message.handled;
}
