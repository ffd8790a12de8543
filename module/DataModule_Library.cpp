/*
 * Sets up the module's database session and the translated texts of its grids. The constructor
 * gives the connection its parameters and its connect hook, publishes it under an alias and then
 * loads the grid texts from the program's folder. The hook checks the login's role, sets the
 * server's formats and the company, and records the session settings so that a new session can get
 * them back. GridLocalizer keeps the texts by language and key, and answers with the caller's own
 * text when it has none.
 */
#include "module/DataModule_Library.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include <QWidget>
#include "platform/ui/DataControls.h"
#include "platform/ui/Translation.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

bool GridLocalizer::load(const QString& path)
{
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) return false;
    // Emptied only after the status check, so a file that cannot be read or parsed leaves the
    // earlier texts in place.
    m_languages.clear();
    m_texts.clear();
    for (const QString& group : ini.childGroups()) {
        ini.beginGroup(group);
        QHash<QString, QString> texts;
        for (const QString& key : ini.childKeys()) texts.insert(key, ini.value(key).toString());
        ini.endGroup();
        m_languages << group;
        m_texts.insert(group, texts);
    }
    return !m_languages.isEmpty();
}

void GridLocalizer::setLanguage(int index)
{
    // Keeps m_language a valid index for text(): with three languages, 5 becomes 2 and -1 becomes
    // 0. Call it again after another load(), which may leave a shorter list.
    m_language = m_languages.isEmpty() ? 0 : qBound(0, index, int(m_languages.size()) - 1);
}

QString GridLocalizer::text(const QString& key, const QString& fallback) const
{
    if (!m_active || m_languages.isEmpty()) return fallback;
    return m_texts.value(m_languages[m_language]).value(key, fallback);
}

TDataModule_Library::TDataModule_Library(QObject* parent)
    : QObject(parent), siLangDispatcher_Main(&ui::languageDispatcher())
{
    setObjectName(QStringLiteral("DataModule_Library"));
    Database1.setObjectName(QStringLiteral("Database1"));
    Database1.setParams(storedParams());
    Database1.afterConnect = [this](db::Connection&) { Database1AfterConnect(); };
    // What the server routines read from the session: set again on a new session.
    Database1.setSessionSettingNames({QStringLiteral("vorta.empresa"), QStringLiteral("vorta.estacao"),
                                      QStringLiteral("vorta.programa"), QStringLiteral("vorta.nls_language"),
                                      QStringLiteral("vorta.nls_numeric_characters"),
                                      QStringLiteral("vorta.nls_date_format"), QStringLiteral("DateStyle")});
    db::registerAlias(QStringLiteral("Data_Base"), &Database1);
    siLangDispatcher_Main->setActiveLanguage(ui::Portuguese);
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library()
{
    // The function handed to the grids captures this object, so it is withdrawn before cxLocalizer
    // is destroyed.
    ui::setGridTexts(nullptr);
    // The alias may by now name another connection, which then keeps it.
    if (db::findAlias(QStringLiteral("Data_Base")) == &Database1) db::unregisterAlias(QStringLiteral("Data_Base"));
}

QString TDataModule_Library::programFolder()
{
    const QString app = QCoreApplication::applicationFilePath();
    return app.isEmpty() ? QString() : QFileInfo(app).absolutePath();
}

// Each entry has the form NAME=value; an environment variable that is not set leaves its value
// empty.
QStringList TDataModule_Library::storedParams()
{
    return {
        QStringLiteral("SERVER NAME=") + qEnvironmentVariable("DIGITACAOPH_SERVER_NAME"),
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("USER NAME=") + qEnvironmentVariable("DIGITACAOPH_USER_NAME"),
        QStringLiteral("PASSWORD=") + qEnvironmentVariable("DIGITACAOPH_PASSWORD"),
        QStringLiteral("DEFAULT COMPANY=1"),
    };
}

void TDataModule_Library::DataModuleCreate() { carregaTraducaoGrade(programFolder()); }

void TDataModule_Library::carregaTraducaoGrade(const QString& pasta)
{
    const QString path = pasta + QStringLiteral("/traducaodevexpress.ini");
    if (!QFileInfo::exists(path)) return;
    if (!cxLocalizer.load(path)) return;
    // Index 1 is the second language in the file's list; with a single language the clamp gives
    // index 0.
    cxLocalizer.setLanguage(1);
    cxLocalizer.activate();
    // Every grid of the module takes its own texts from here.
    ui::setGridTexts([this](const QString& key, const QString& builtin) { return cxLocalizer.text(key, builtin); });
}

void TDataModule_Library::Database1AfterConnect()
{
    db::Query q(&Database1);
    // The plant's privileges come with membership of the users' group role;
    // a login outside it may not work in the module.
    q.setSql(QStringLiteral("select pg_has_role(current_user, 'VORTA_USER', 'USAGE')::int as tem_papel from dual"));
    q.open();
    // The ::int cast turns the server's boolean into 1 or 0. Throwing here leaves the steps below
    // undone, so formats and company stay unset.
    if (q.fieldByName(QStringLiteral("tem_papel")).asInteger() != 1)
        throw db::DbError(QStringLiteral("O usuário não pertence ao papel VORTA_USER"));
    q.close();
    q.setSql(QStringLiteral("select vorta.set_nls_parameters() from dual"));
    q.execSql();
    bool ok = false;
    // The stored list gives 1 here; text that is not a number leaves ok false and also ends as
    // company 1.
    double empresa = Database1.param(QStringLiteral("DEFAULT COMPANY")).trimmed().toDouble(&ok);
    if (!ok) empresa = 1;
    q.setSql(QStringLiteral("select vorta.pkg_vorta_set_empresa(:empresa) from dual"));
    q.setParam(QStringLiteral("empresa"), empresa);
    q.execSql();
    // Comes last so that the formats and the company just set are among the recorded settings.
    Database1.captureSessionSettings();
}

void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    db::Query q(&Database1);
    q.setSql(QStringLiteral("select vorta.pkg_vorta_set_empresa(:empresa) from dual"));
    q.setParam(QStringLiteral("empresa"), codigo_empresa);
    q.execSql();
    // Without recording again, a new session would come back with the company captured earlier.
    Database1.captureSessionSettings();
}
