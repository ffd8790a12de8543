// Stand-in for the plant application: opens the database session, leaves the
// module's parameters, loads the module, opens one of its screens and unloads it.
#include "host/DemoScene.h"
#include "host/HostSession.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {
// Saves what the module shows, then closes it (for runs without a person).
void scheduleScreenshot(const QString& folder, int delayMs)
{
    // The timer is set before the screen opens and fires in the event loop that the screen runs
    // in, be it modal or the application's own.
    QTimer::singleShot(delayMs, [folder] {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown) {
            // A non-modal screen is not found above, so the first visible top-level window is
            // taken.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) { shown = w; break; }
        }
        if (!shown) return;
        QDir().mkpath(folder);
        // The file is named after the window's object name, or screen.png if it has none.
        const QString file = folder + QStringLiteral("/%1.png").arg(shown->objectName().isEmpty() ? "screen" : shown->objectName());
        shown->grab().save(file);
        std::printf("screenshot: %s\n", qPrintable(file));
        // Closing a modal screen lets the module's entry function return, so main() can go on to
        // unload it.
        shown->close();
    });
}
}

int main(int argc, char** argv)
{
    // Must exist before the module creates any widget, and applicationDirPath() below depends on
    // it too.
    QApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Plant host: runs the pH recording module"));
    cli.addHelpOption();
    // The environment variable is only the default; an option on the command line wins.
    cli.addOption({QStringLiteral("server"), QStringLiteral("libpq connection string without credentials"),
                   QStringLiteral("conninfo"), qEnvironmentVariable("DIGITACAOPH_SERVER_NAME")});
    cli.addOption({QStringLiteral("user"), QStringLiteral("login (password from DIGITACAOPH_PASSWORD, PGPASSWORD or the pgpass file)"),
                   QStringLiteral("user"), qEnvironmentVariable("DIGITACAOPH_USER_NAME")});
    cli.addOption({QStringLiteral("language"), QStringLiteral("1 Portuguese, 2 Spanish, 3 English"),
                   QStringLiteral("n"), QStringLiteral("1")});
    cli.addOption({QStringLiteral("company"), QStringLiteral("current company code"), QStringLiteral("n"),
                   QStringLiteral("1")});
    cli.addOption({QStringLiteral("module"), QStringLiteral("path of libdigitacaoph.so"), QStringLiteral("path"),
                   QCoreApplication::applicationDirPath() + QStringLiteral("/../libdigitacaoph.so")});
    cli.addOption({QStringLiteral("screen"), QStringLiteral("the module's screen to open: ph (the pH list) or analysis"),
                   QStringLiteral("name"), QStringLiteral("ph")});
    cli.addOption({QStringLiteral("non-modal"), QStringLiteral("open the screen without waiting for it")});
    cli.addOption({QStringLiteral("screenshot"), QStringLiteral("save what opens to this folder and close it"),
                   QStringLiteral("folder")});
    cli.addOption({QStringLiteral("scene"), QStringLiteral("play the scene in this file on what opens (see host/DemoScene.h)"),
                   QStringLiteral("file")});
    cli.addOption({QStringLiteral("sim-commands"), QStringLiteral("the station simulator's command pipe, for the scene"),
                   QStringLiteral("path")});
    // Ends the program itself for --help or an unknown option, before any session is opened.
    cli.process(app);

    HostOptions options;
    options.server = cli.value(QStringLiteral("server"));
    options.user = cli.value(QStringLiteral("user"));
    // Left empty when the variable is unset, in which case openHostSession() leaves the password
    // to libpq.
    options.password = qEnvironmentVariable("DIGITACAOPH_PASSWORD");   // never an option: it would show in ps
    bool ok = false;
    options.language = cli.value(QStringLiteral("language")).toInt(&ok);
    // toInt() gives 0 for text that is no number, so "abc" becomes 1 instead of 0.
    if (!ok) options.language = 1;
    options.company = cli.value(QStringLiteral("company")).toInt(&ok);
    if (!ok) options.company = 1;

    const QString screen = cli.value(QStringLiteral("screen"));
    // Checked before connecting, so a mistyped name leaves no rows in the session table.
    if (screen != QLatin1String("ph") && screen != QLatin1String("analysis")) {
        std::fprintf(stderr, "host: unknown screen %s (ph or analysis)\n", qPrintable(screen));
        return 2;
    }
    QString error;
    PGconn* conn = openHostSession(options, &error);
    if (!conn) {
        std::fprintf(stderr, "host: cannot open the database session: %s\n", qPrintable(error));
        return 2;
    }
    LoadedModule module;
    // The module is loaded only if the rows were written. A failed load has already unloaded
    // itself, so only the session is left to close.
    if (!writeSessionParameters(conn, options, &error) || !loadModule(cli.value(QStringLiteral("module")), &module, &error)) {
        std::fprintf(stderr, "host: %s\n", qPrintable(error));
        PQfinish(conn);
        return 2;
    }
    // A scene takes precedence: with both options set, the screenshot folder only receives the
    // scene's own shots and nothing is closed automatically.
    if (cli.isSet(QStringLiteral("scene"))) {
        QFile file(cli.value(QStringLiteral("scene")));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "host: cannot read the scene %s\n", qPrintable(file.fileName()));
            return 2;
        }
        // The application object is its parent and deletes it at the end of main().
        auto* scene = new DemoScene(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')),
                                    cli.value(QStringLiteral("screenshot")), cli.value(QStringLiteral("sim-commands")), &app);
        // Started before the screen opens, because a modal screen keeps control until it closes.
        // The first command runs after 1500 ms, once an event loop is turning.
        scene->start(1500);
    } else if (cli.isSet(QStringLiteral("screenshot"))) {
        scheduleScreenshot(cli.value(QStringLiteral("screenshot")), 1500);
    }

    // Comes after the parameter rows are written, since the module reads them, and before any
    // screen is opened. It is also given the host's open session.
    module.DBSync(nullptr, conn, nullptr);
    const bool modal = !cli.isSet(QStringLiteral("non-modal"));
    auto* open = screen == QLatin1String("analysis") ? module.Ex_F_AnalisePH : module.Ex_F_DigitacaoPH;
    // Only the analysis screen can be missing here; loadModule() refuses a module without the pH
    // one.
    if (!open) {
        std::fprintf(stderr, "host: the module has no %s screen\n", qPrintable(screen));
        // DBSync has already run, so the module gets its exit call even though no screen was
        // opened.
        module.LibExit();
        unloadModule(&module);
        PQfinish(conn);
        return 2;
    }
    // With 1 the call returns when the screen is closed. With 0 it returns at once, and the event
    // loop below keeps the screen alive until the last window closes.
    open(nullptr, modal ? 1 : 0);
    if (!modal) app.exec();
    // The order matters: LibExit needs the module's code still loaded, and the session handed to
    // DBSync is closed only after the module is gone.
    module.LibExit();
    unloadModule(&module);
    PQfinish(conn);
    return 0;
}
