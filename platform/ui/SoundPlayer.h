#pragma once
#include <QObject>
#include <QString>

class QSoundEffect;

namespace ui {

// Where the station keeps its sound files: $VORTA_SOUND_DIR, or
// /usr/share/digitacaoph/sounds.
QString soundDirectory();

// Local path of a sound file named the Windows way ("c:\\work\\Erro.wav"):
// the file name in the sound folder. A path that begins with "/" is kept.
QString soundFilePath(const QString& fileName);

// Plays a WAV file when it exists; otherwise beeps through the interaction
// service. Playing never fails: errors are swallowed.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    explicit SoundPlayer(QObject* parent = nullptr);
    explicit SoundPlayer(const QString& fileName, QObject* parent = nullptr);
    ~SoundPlayer() override;

    QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    QString localPath() const { return soundFilePath(m_fileName); }
    // Set by the last play(): whether the file existed.
    bool enabled() const { return m_enabled; }

    // Returns true when the file was played, false when it beeped.
    bool play();

private:
    QString m_fileName;
    bool m_enabled = false;
    QSoundEffect* m_effect = nullptr;
};

} // namespace ui
