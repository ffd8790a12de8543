/*
 * Plays a list of text commands against the application's own widgets, driven by single-shot
 * timers instead of a loop. step() takes the next usable line, schedules its successor and hands
 * the line to run(), which finds its target through activeWindow() and acts on it directly.
 * Because the timers fire in whatever event loop is running, the scene goes on inside modal
 * windows that its own commands open. Targets that cannot be found are mostly reported on stderr,
 * and the scene continues.
 */
#include "host/DemoScene.h"
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QProcessEnvironment>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {
QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&')).trimmed();
}

// Returns 0 for an unknown name, which run() takes as nothing to press. Function keys have
// consecutive codes, so "F5" becomes Qt::Key_F1 + 4.
int keyCode(const QString& name)
{
    static const QHash<QString, int> named = {
        {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},
        {"Down", Qt::Key_Down}, {"Up", Qt::Key_Up}, {"Space", Qt::Key_Space}};
    if (named.contains(name)) return named.value(name);
    if (name.size() > 1 && name.startsWith(QLatin1Char('F'))) {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 12) return Qt::Key_F1 + n - 1;
    }
    return 0;
}
}

DemoScene::DemoScene(const QStringList& lines, const QString& screenshotFolder, const QString& simulatorPipe,
                     QObject* parent)
    : QObject(parent), m_lines(lines), m_folder(screenshotFolder), m_pipe(simulatorPipe)
{
    // A pipe that fails to open is only reported; the other commands still play. Unbuffered, so
    // each line leaves at once instead of waiting for a full buffer.
    if (!simulatorPipe.isEmpty() && !m_pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        std::fprintf(stderr, "scene: cannot open the simulator pipe %s\n", qPrintable(simulatorPipe));
}

void DemoScene::start(int delayMs)
{
    QTimer::singleShot(delayMs, this, &DemoScene::step);
}

// The next step is scheduled before this one runs: a click may open a modal
// window whose event loop only returns when the scene closes it.
void DemoScene::step()
{
    // Skipped lines cost no delay: the loop runs on to the first real command and returns after
    // it.
    while (m_next < m_lines.size()) {
        const QString line = m_lines.at(m_next++).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        int delay = 300;
        // A wait replaces the usual 300 ms gap and does not add to it: after "wait 1000" the next
        // line comes 1000 ms later.
        if (line.startsWith(QLatin1String("wait "))) delay = line.mid(5).toInt();
        QTimer::singleShot(delay, this, &DemoScene::step);
        if (!line.startsWith(QLatin1String("wait "))) run(line);
        return;
    }
}

QWidget* DemoScene::activeWindow() const
{
    // A modal window blocks input to the others, so it goes first. The last resort, the first
    // visible window, serves when no window has the focus.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return w;
    return nullptr;
}

void DemoScene::run(const QString& line)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    // Looked up anew for each command, since the one before may have opened or closed a window.
    QWidget* window = activeWindow();
    if (command == QLatin1String("say")) {
        std::printf("scene: %s\n", qPrintable(rest));
        std::fflush(stdout);
    } else if (command == QLatin1String("sim")) {
        m_pipe.write((rest + QLatin1Char('\n')).toUtf8());
    } else if (command == QLatin1String("shot")) {
        if (!window) return;
        QDir().mkpath(m_folder);
        const QString file = m_folder + QLatin1Char('/') + rest + QStringLiteral(".png");
        window->grab().save(file);
        std::printf("screenshot: %s\n", qPrintable(file));
        std::fflush(stdout);
    } else if (command == QLatin1String("click")) {
        if (!window) return;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled() && withoutMnemonic(b->text()) == withoutMnemonic(rest)) {
                // This may return only after a modal window has closed, when the button itself may
                // be gone, so the search ends here.
                b->click();
                return;
            }
        std::fprintf(stderr, "scene: no button \"%s\" in %s\n", qPrintable(rest), qPrintable(window->objectName()));
    } else if (command == QLatin1String("key")) {
        const int key = keyCode(rest.section(QLatin1Char(' '), 0, 0));
        const QString target = rest.section(QLatin1Char(' '), 1);
        // Without an object name the focused widget gets the key; if nothing is found, the window
        // itself does.
        QWidget* to = target.isEmpty() || !window ? QApplication::focusWidget() : window->findChild<QWidget*>(target);
        if (!to) to = window;
        if (!to || !key) return;
        // The event carries no text, so it triggers key handling but types no character into a
        // line edit.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
    } else if (command == QLatin1String("type") || command == QLatin1String("secret")) {
        const QString name = rest.section(QLatin1Char(' '), 0, 0);
        auto* edit = window ? window->findChild<QLineEdit*>(name) : nullptr;
        if (!edit) {
            std::fprintf(stderr, "scene: no field %s\n", qPrintable(name));
            return;
        }
        const QString value = rest.section(QLatin1Char(' '), 1);
        // The field needs the focus first, or clearFocus() below would have none to take away and
        // no focus-out would follow.
        edit->setFocus();
        // A secret names the environment variable that holds it; the scene file never does.
        edit->setText(command == QLatin1String("secret") ? QProcessEnvironment::systemEnvironment().value(value) : value);
        edit->clearFocus();   // leaving the field hands its text over
    } else if (command == QLatin1String("choose")) {
        const QString name = rest.section(QLatin1Char(' '), 0, 0);
        auto* combo = window ? window->findChild<QComboBox*>(name) : nullptr;
        // A missing list and a missing entry both give -1 and share one message. The text must
        // match the whole entry, case included.
        const int index = combo ? combo->findText(rest.section(QLatin1Char(' '), 1)) : -1;
        if (index < 0) {
            std::fprintf(stderr, "scene: no choice \"%s\"\n", qPrintable(rest));
            return;
        }
        combo->setCurrentIndex(index);
    } else if (command == QLatin1String("tick")) {
        const QString name = rest.section(QLatin1Char(' '), 0, 0);
        // The title comes last because it may contain spaces: "tick Lista 2 Data Final" means row
        // 2, column "Data Final".
        const int row = rest.section(QLatin1Char(' '), 1, 1).toInt();
        const QString header = rest.section(QLatin1Char(' '), 2);
        auto* view = window ? window->findChild<QAbstractItemView*>(name) : nullptr;
        QAbstractItemModel* model = view ? view->model() : nullptr;
        for (int c = 0; model && c < model->columnCount(); ++c) {
            // simplified() turns line breaks in a wrapped header into single spaces, so the scene
            // can give the title on one line.
            if (model->headerData(c, Qt::Horizontal).toString().simplified() != header) continue;
            const QModelIndex cell = model->index(row, c);
            // Made current before it is ticked, so code that reacts to the change finds this row
            // selected.
            view->setCurrentIndex(cell);
            model->setData(cell, Qt::Checked, Qt::CheckStateRole);
            return;
        }
        std::fprintf(stderr, "scene: no cell \"%s\"\n", qPrintable(rest));
    }
}
