/*
 * Gives label tests a loaded module, a scripted user interface and printers whose received bytes
 * can be read back. LabelTest::SetUp fills a test database, creates a login role, connects as that
 * role and hands the connection to the module; messages then collect in scripted and handled
 * exceptions in errors. A label job may still be running when the call that started it returns, so
 * aguardaEtiquetas has to come before files or tables are examined, and TearDown waits the same
 * way before it closes anything. Printed bytes come back through conteudo, conexoes or trabalhos,
 * depending on the destination.
 */
#pragma once
// Label printing on a fresh demo plant: the module started as the host loads
// it, a plant login handed over through DBSync, a scripted interaction
// service, and real destinations (files, a local TCP printer, a private CUPS
// scheduler).
#include "labels/U_GeraEtiquetaProducao.h"
#include "module/DataModule_Library.h"
#include "module/Library.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "tests/io/ImpressoraZebra.h"
#include "tests/support/LabelJobs.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <arpa/inet.h>
#include <cups/cups.h>
#include <atomic>
#include <csignal>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// A network label printer on 127.0.0.1: keeps the bytes of every connection.
class ImpressoraRede : public ImpressoraZebra {
public:
    // Each connection's label, without the status query that follows it.
    QList<QByteArray> conexoes() const
    {
        QList<QByteArray> r;
        // The loop variable is a copy, so removing the trailing ~HS leaves the recorded job as it
        // was received.
        for (QByteArray t : trabalhos()) {
            if (t.endsWith("~HS")) t.chop(3);
            r << t;
        }
        return r;
    }
};

// A private CUPS scheduler on 127.0.0.1 with raw queues; every job's data is
// kept in its spool folder. libcups is pointed at it through CUPS_SERVER.
class CupsPrivado {
public:
    explicit CupsPrivado(const QStringList& filas, const QString& padrao)
    {
        const QString d = m_dir.path();
        for (const char* sub : {"etc", "spool", "tmp", "cache", "state", "log", "out"}) QDir(d).mkpath(QLatin1String(sub));
        // Qt permission flags use one hexadecimal digit for each of owner, user, group and others,
        // so this is 0x7777 and not an octal mode.
        QFile::setPermissions(d + "/tmp", QFileDevice::Permissions(0x7777));
        QFile::setPermissions(d + "/out", QFileDevice::Permissions(0x7777));
        m_porta = portaLivre();
        escreve(d + "/etc/cups-files.conf",
                QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\nStateDir %1/state\n"
                               "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nAccessLog %1/log/access_log\n"
                               "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\nFileDevice Yes\nSystemGroup root\n").arg(d));
        // trabalhos reads spooled data after a job has finished, which needs PreserveJobFiles;
        // DirtyCleanInterval 0 gets the control files read by controleDoTrabalho written without
        // the usual delay.
        escreve(d + "/etc/cupsd.conf",
                QStringLiteral("Listen 127.0.0.1:%1\nBrowsing No\nLogLevel warn\nDefaultAuthType None\nPreserveJobFiles Yes\n"
                               "DirtyCleanInterval 0\n"
                               "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                               "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n").arg(m_porta));
        QString printers;
        // The opening and closing tags must agree, so the comparison with padrao is made twice. If
        // padrao is not among filas, no queue is marked as the default.
        for (const QString& f : filas)
            printers += QStringLiteral("<%1 %2>\nDeviceURI file:///dev/null\nState Idle\nAccepting Yes\n</%3>\n")
                            .arg(f == padrao ? "DefaultPrinter" : "Printer", f, f == padrao ? "DefaultPrinter" : "Printer");
        escreve(d + "/etc/printers.conf", printers);
        // With -f the scheduler stays in the foreground, so the process id held by m_cupsd is the
        // one congela and descongela must signal.
        m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"), {"-f", "-c", d + "/etc/cupsd.conf", "-s", d + "/etc/cups-files.conf"});
        m_cupsd.waitForStarted();
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(m_porta).toUtf8());
        // libcups keeps the server it first read: make it read the variable again.
        cupsSetServer(nullptr);
        // A started process is not yet a listening one, so a connection is tried every 50 ms for
        // at most 10 s.
        QElapsedTimer t;
        t.start();
        while (!aceitaConexao() && t.elapsed() < 10000) QThread::msleep(50);
    }
    ~CupsPrivado()
    {
        // A stopped process does not act on SIGTERM until it continues, so a test that ends while
        // the scheduler is frozen needs this first.
        descongela();
        m_cupsd.terminate();
        m_cupsd.waitForFinished(5000);
        qunsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
    // A scheduler that hangs: it keeps its socket, so connections are taken and never answered.
    void congela() { ::kill(pid_t(m_cupsd.processId()), SIGSTOP); }
    void descongela() { ::kill(pid_t(m_cupsd.processId()), SIGCONT); }
    // Data of every job received so far, in job order.
    QList<QByteArray> trabalhos(int esperados, int timeoutMs = 10000) const
    {
        QElapsedTimer t;
        t.start();
        QList<QByteArray> out;
        // The list is rebuilt on each pass, so no job is counted twice. At the timeout the jobs
        // found so far are returned, and callers must check the size.
        do {
            out.clear();
            const QStringList nomes = QDir(m_dir.path() + "/spool").entryList({"d*-001"}, QDir::Files, QDir::Name);
            for (const QString& n : nomes) {
                QFile f(m_dir.path() + "/spool/" + n);
                if (f.open(QIODevice::ReadOnly)) out << f.readAll();
            }
            if (out.size() >= esperados) break;
            QThread::msleep(50);
        } while (t.elapsed() < timeoutMs);
        return out;
    }
    // Job titles and formats as the scheduler recorded them.
    QString controleDoTrabalho(int n) const
    {
        QElapsedTimer t;
        t.start();
        QString texto;
        do {
            // The job number is padded to five digits, so job 1 is read from c00001.
            QFile f(m_dir.path() + QStringLiteral("/spool/c%1").arg(n, 5, 10, QLatin1Char('0')));
            if (f.open(QIODevice::ReadOnly)) texto = QString::fromLatin1(f.readAll());
            if (texto.contains(QLatin1String("job-printer-uri"))) break;
            QThread::msleep(50);
        } while (t.elapsed() < 10000);
        return texto;
    }

private:
    static void escreve(const QString& path, const QString& text)
    {
        QFile f(path);
        // ASSERT_TRUE leaves just this function, which must therefore return void; the constructor
        // goes on after a failure.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    static int portaLivre()
    {
        int porta = 0;
        ::close(testsupport::listenOnLoopback(1, &porta));
        return porta;
    }
    bool aceitaConexao() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const bool ok = testsupport::connectToLoopback(fd, m_porta);
        ::close(fd);
        return ok;
    }
    // Members are destroyed in reverse order, so the process object goes before the folder its
    // files live in.
    QTemporaryDir m_dir;
    int m_porta = 0;
    QProcess m_cupsd;
};

class LabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tdb.exec("select vorta.gera_demo(1, 6)");
        tdb.createLoginRole(role, password);
        tdb.exec(QStringLiteral("insert into vorta.usuario (usuario, todas_empresas, codigo_empresa_padrao)"
                                " values ('%1', 1, 1)").arg(role));
        // The station name has to equal nomeTerminal in the box labels and estacao in the scale
        // row that a resolution test inserts.
        qputenv("ClientName", QByteArrayLiteral("ESTACAO-ETIQUETA"));
        ModuleStartup();
        host = connectAsPlantUser();
        DBSync(nullptr, host, nullptr);
        ui::setErrorHandler([this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        ASSERT_TRUE(pasta.isValid());
    }

    void TearDown() override
    {
        // Running jobs may still use the connection and the error handler, which captures this
        // fixture. Hence the wait comes first, and the connection is closed after LibExit.
        aguardaEtiquetas();
        ui::setErrorHandler(nullptr);
        LibExit();
        PQfinish(host);
        qunsetenv("ClientName");
    }

    PGconn* connectAsPlantUser() const
    {
        PGconn* c = tdb.connectAs(role, password);
        EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        return c;
    }

    static bool aguardaEtiquetas(int timeoutMs = 30000) { return testsupport::aguardaEtiquetas(timeoutMs); }

    QString arquivo(const QString& nome) const { return pasta.filePath(nome); }
    static QByteArray conteudo(const QString& path)
    {
        QFile f(path);
        // A missing file and an empty one both give empty bytes; tests that need absence ask
        // QFile::exists.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString scalar(const QString& sql) const { return tdb.scalar(sql); }

    // Texts of the standard messages shown so far.
    QStringList mensagens() const
    {
        QStringList out;
        for (const auto& r : scripted.records())
            if (r.dialogClass == QLatin1String("TF_MensagemPadrao")) out << r.text;
        return out;
    }

    testsupport::TestDatabase tdb;
    // PostgreSQL roles belong to the whole server and not to one database, so a random suffix
    // keeps test runs from colliding.
    const QString role = "OPERADOR_" + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    const QString password = "senha-de-teste";
    PGconn* host = nullptr;
    ui::ScriptedInteraction scripted;
    QStringList errors;
    QTemporaryDir pasta;
};
