/*
 * Saves small dialogs as PNG files and checks the returned path against the file read back from
 * disk, once with the folder given and once with it taken from TEST_ARTIFACTS.
 */
#include "platform/ui/Screenshot.h"

#include <QDialog>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Screenshot, SavesThePictureOfTheWidgetAsPng)
{
    QTemporaryDir dir;
    QDialog dialog;
    dialog.resize(120, 80);
    dialog.show();
    const QString path = ui::saveScreenshot(&dialog, QStringLiteral("janela"), dir.path());
    EXPECT_EQ(path, dir.filePath(QStringLiteral("janela.png")));
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    // At a device pixel ratio of 2, the 120 by 80 dialog must give a 240 by 160 picture.
    EXPECT_EQ(image.size(), dialog.size() * dialog.devicePixelRatio());
}

TEST(Screenshot, GoesToTheTestArtifactsFolderByDefault)
{
    QTemporaryDir dir;
    const QByteArray old = qgetenv("TEST_ARTIFACTS");
    // The subfolder does not exist yet, so saving has to create it.
    qputenv("TEST_ARTIFACTS", dir.filePath(QStringLiteral("artefatos")).toUtf8());
    QDialog dialog;
    dialog.resize(50, 40);
    const QString path = ui::saveScreenshot(&dialog, QStringLiteral("padrao"));
    qputenv("TEST_ARTIFACTS", old);
    EXPECT_EQ(path, dir.filePath(QStringLiteral("artefatos/padrao.png")));
    EXPECT_FALSE(QImage(path).isNull());
}
