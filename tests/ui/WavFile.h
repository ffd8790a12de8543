/*
 * Builds the samples first, because both sizes in the header depend on them, and returns false if
 * the file cannot be opened or is written short.
 */
#pragma once
#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QString>
#include <QtMath>

namespace testsupport {

// Writes a short 8 kHz mono 16-bit PCM tone, a real WAV file a player can open.
inline bool writeWav(const QString& path, int milliseconds = 100)
{
    const int rate = 8000;
    const int samples = rate * milliseconds / 1000;
    QByteArray pcm;
    QDataStream s(&pcm, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < samples; ++i)
        s << qint16(8000 * qSin(2 * M_PI * 440 * i / rate));

    QByteArray wav;
    QDataStream w(&wav, QIODevice::WriteOnly);
    w.setByteOrder(QDataStream::LittleEndian);
    w.writeRawData("RIFF", 4);
    // Counts what follows the first 8 bytes: 36 of the 44-byte header plus the samples. The
    // default 100 ms gives 800 samples, 1600 bytes and 1636 here.
    w << quint32(36 + pcm.size());
    w.writeRawData("WAVEfmt ", 8);
    w << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
      << quint16(16);
    w.writeRawData("data", 4);
    w << quint32(pcm.size());
    wav += pcm;

    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

} // namespace testsupport
