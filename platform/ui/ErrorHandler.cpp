#include "platform/ui/ErrorHandler.h"
#include "platform/db/DbError.h"
#include <cstdio>

namespace ui {

namespace {
ErrorHandler& installed()
{
    static ErrorHandler handler;
    return handler;
}
}

void setErrorHandler(ErrorHandler handler) { installed() = std::move(handler); }

void handleError(const std::exception& e)
{
    if (dynamic_cast<const db::Abort*>(&e))
        return;
    if (installed()) {
        try {
            installed()(e);
            return;
        } catch (const std::exception& inner) {
            std::fprintf(stderr, "error while showing an error: %s\n", inner.what());
        }
    }
    std::fprintf(stderr, "unhandled error: %s\n", e.what());
}

void runGuarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const db::Abort&) {
    } catch (const std::exception& e) {
        handleError(e);
    }
}

} // namespace ui
