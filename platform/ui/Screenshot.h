#pragma once
#include <QString>

class QWidget;

namespace ui {

// Saves what the widget shows as <dir>/<name>.png and returns the path
// (empty when it could not be written). Without a folder the picture goes to
// $TEST_ARTIFACTS, or to the system temporary folder when that is not set.
QString saveScreenshot(QWidget* widget, const QString& name, const QString& dir = {});

} // namespace ui
