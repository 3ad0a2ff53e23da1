// The application's hook for private messages that the program's forms and
// edits hand it before acting themselves: the typing mode asked by every base
// form (5028) and the Insert key of an edit (5032). GUI thread only.
#pragma once

#include "platform/forms/window_messages.h"

#include <functional>

// Reads the message, may write its lParam or result, and answers whether it
// handled the message.
using App_Message_Hook = std::function<bool(Window_Message& message)>;

// Installs the hook (an empty function removes it) and returns the previous one.
App_Message_Hook set_app_message_hook(App_Message_Hook hook);
bool has_app_message_hook();
// Hands message to the hook; false when none is installed or it did not handle it.
bool call_app_message_hook(Window_Message& message);
