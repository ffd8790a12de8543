/*
 * Stops and starts the PostgreSQL cluster in the folder named by PGCLUSTER_DIR by running pg_ctl,
 * and ends single sessions through SQL. Failures are thrown as std::runtime_error, so a test can't
 * go on with a server in the wrong state.
 */
#include "tests/support/ServidorDeTeste.h"
#include <QProcess>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace {
QString pasta() { return qEnvironmentVariable("PGCLUSTER_DIR"); }

// pg_ctl as the cluster's owner: the server refuses to run as root.
void pgCtl(const QStringList& args)
{
    const QString pgCtl = qEnvironmentVariable("PGBIN", QStringLiteral("/usr/lib/postgresql/15/bin")) + QStringLiteral("/pg_ctl");
    QStringList comando{pgCtl, QStringLiteral("-D"), pasta() + QStringLiteral("/data")};
    comando << args;
    QString programa = comando.takeFirst();
    // As root the command becomes "runuser -u postgres -- pg_ctl -D ..."; the "--" keeps runuser
    // from taking pg_ctl's options as its own.
    if (geteuid() == 0) {
        comando.prepend(programa);
        comando = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + comando;
        programa = QStringLiteral("runuser");
    }
    QProcess p;
    p.start(programa, comando);
    // A program that can't be started also makes waitForFinished return false.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error("pg_ctl " + args.join(' ').toStdString() + " failed: "
                                 + p.readAllStandardError().toStdString());
}
}

bool ServidorDeTeste::disponivel(QString* motivo)
{
    // Only the variable is looked at, not whether the folder exists.
    if (!pasta().isEmpty()) return true;
    if (motivo) *motivo = QStringLiteral("PGCLUSTER_DIR names no cluster folder");
    return false;
}

void ServidorDeTeste::para() { pgCtl({QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")}); }

void ServidorDeTeste::inicia()
{
    // The log file takes the server's output, which would otherwise go to this process's pipes.
    pgCtl({QStringLiteral("-l"), pasta() + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
           QStringLiteral("60"), QStringLiteral("start")});
}

void ServidorDeTeste::encerraSessao(PGconn* superusuario, int pid)
{
    const QByteArray p = QByteArray::number(pid);
    const char* valores[] = {p.constData()};
    PGresult* r = PQexecParams(superusuario, "select pg_terminate_backend($1::int)", 1, nullptr, valores, nullptr, nullptr, 0);
    // "t" means the signal was sent; the session may take a moment longer to end.
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && QByteArray(PQgetvalue(r, 0, 0)) == "t";
    PQclear(r);
    if (!ok) throw std::runtime_error("pg_terminate_backend failed for pid " + std::to_string(pid));
}

} // namespace testsupport
