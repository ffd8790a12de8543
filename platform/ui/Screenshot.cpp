/*
 * Renders the widget into a pixmap and writes it as a PNG, creating missing folders first because
 * save() does not create them.
 */
#include "platform/ui/Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace ui {

QString saveScreenshot(QWidget* widget, const QString& name, const QString& dir)
{
    QString folder = dir;
    if (folder.isEmpty())
        folder = qEnvironmentVariable("TEST_ARTIFACTS");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG") ? path : QString();
}

} // namespace ui
