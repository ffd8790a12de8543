#pragma once
#include <exception>
#include <functional>

namespace ui {

// Errors that no screen handles end here: the module installs its error
// dialog; until then they are only written to stderr. db::Abort is silent.
using ErrorHandler = std::function<void(const std::exception&)>;
void setErrorHandler(ErrorHandler handler);
void handleError(const std::exception& e);

// Runs a user action (a click, a key, a device event) and hands any error to
// the installed handler, so no exception crosses the Qt event loop.
void runGuarded(const std::function<void()>& action);

} // namespace ui
