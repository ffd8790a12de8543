#pragma once
#include <QObject>
#include <QStringList>
#include <QFile>

// Plays a short scene on whatever the module shows, for runs without a person:
// one command a line, run in order inside the module's own (modal) event loops.
//   wait MS               pause
//   click TEXT            click the visible, enabled button of the active window with that text (& ignored)
//   key NAME [OBJECT]     press a key (F1..F12, Return, Escape, Tab, Down, Up) on the focused widget or OBJECT
//   type OBJECT TEXT      put TEXT into the line edit named OBJECT and leave it
//   secret OBJECT VAR     the same with the value of environment variable VAR (kept out of the scene)
//   choose OBJECT TEXT    select TEXT in the drop-down list named OBJECT
//   tick OBJECT ROW TITLE tick the cell of row ROW (from 0) under column TITLE in the list named OBJECT
//   sim LINE              send LINE to the station simulator's command pipe
//   shot NAME             save the active window as NAME.png in the screenshot folder
//   say TEXT              print TEXT (what the scene is doing)
// Lines starting with # and empty lines are skipped.
class DemoScene : public QObject {
    Q_OBJECT
public:
    DemoScene(const QStringList& lines, const QString& screenshotFolder, const QString& simulatorPipe,
              QObject* parent = nullptr);
    void start(int delayMs);

private:
    void step();
    void run(const QString& line);
    QWidget* activeWindow() const;

    QStringList m_lines;
    int m_next = 0;
    QString m_folder;
    QFile m_pipe;
};
