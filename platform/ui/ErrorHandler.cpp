/*
 * Routes exceptions from user actions to one installed handler. runGuarded calls the action and
 * passes a std::exception to handleError, which gives it to the handler, turns to a plain message
 * box if the handler throws one itself, and writes to stderr when none is installed. db::Abort
 * ends silently on either path.
 */
#include "platform/ui/ErrorHandler.h"
#include "platform/db/DbError.h"
#include "platform/ui/Interaction.h"
#include <QString>
#include <cstdio>

namespace ui {

namespace {
ErrorHandler& installed()
{
    static ErrorHandler handler;
    return handler;
}

// The handler itself failed (its server blocks, its dialog): the user still
// learns of the error, in a plain message box with both texts.
void showPlainError(const std::exception& e, const std::exception& inner)
{
    const QString text = QString::fromUtf8(e.what()) + QStringLiteral("\n\n") + QString::fromUtf8(inner.what());
    // The message box can throw as well; stderr is then the last resort, and the caller still
    // returns normally.
    try {
        interaction().message(MessageKind::Error, QStringLiteral("Mensagem"), text);
    } catch (const std::exception& shown) {
        std::fprintf(stderr, "error while showing an error: %s\n%s\n", text.toUtf8().constData(), shown.what());
    }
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
            showPlainError(e, inner);
            return;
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
