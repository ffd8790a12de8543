#include "platform/ui/SoundPlayer.h"

#include "platform/ui/Interaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSoundEffect>
#include <QUrl>

namespace ui {

QString soundDirectory()
{
    const QString dir = qEnvironmentVariable("VORTA_SOUND_DIR");
    return dir.isEmpty() ? QStringLiteral("/usr/share/digitacaoph/sounds") : dir;
}

QString soundFilePath(const QString& fileName)
{
    if (fileName.startsWith('/'))
        return fileName;
    const QString name = fileName.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
    return QDir(soundDirectory()).filePath(name);
}

SoundPlayer::SoundPlayer(QObject* parent)
    : QObject(parent)
{
}

SoundPlayer::SoundPlayer(const QString& fileName, QObject* parent)
    : QObject(parent), m_fileName(fileName)
{
}

SoundPlayer::~SoundPlayer()
{
    // The sample loads on a worker thread; letting go of it mid-load (a
    // message closed at once, the program ending) crashes the audio layer.
    if (!m_effect) return;
    QElapsedTimer waited;
    waited.start();
    while (m_effect->status() == QSoundEffect::Loading && waited.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(5);
    }
}

bool SoundPlayer::play()
{
    try {
        const QString path = localPath();
        m_enabled = QFileInfo(path).isFile();
        if (!m_enabled) {
            interaction().beep();
            return false;
        }
        if (!m_effect)
            m_effect = new QSoundEffect(this);
        const QUrl source = QUrl::fromLocalFile(path);
        if (m_effect->source() != source)
            m_effect->setSource(source);
        m_effect->play();
        return true;
    } catch (...) {
        // A sound is a courtesy; the message it goes with must still show.
        return m_enabled;
    }
}

} // namespace ui
