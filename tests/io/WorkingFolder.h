#pragma once
// The workstation folder (the system temporary folder followed by "QUILLANE/", where PORT.INI and
// PORTAS.INI live) moved to a private temporary folder for as long as the object lives.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class WorkingFolder {
public:
    WorkingFolder() : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", m_dir.path().toLocal8Bit()); }
    ~WorkingFolder() { m_old.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", m_old); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

} // namespace testsupport
