/*
 * Does the host's side of running the module: opens and prepares a PostgreSQL session, writes the
 * connection parameters as rows, and loads the library with its entry points. The session must be
 * open before the parameters can be written through it. Functions that fail return null or false,
 * fill error when the caller passed one, and release what they had acquired themselves; an open
 * session and a loaded module belong to the caller.
 */
#include "host/HostSession.h"
#include "platform/db/ConnInfo.h"
#include <QList>
#include <QPair>
#include <QStringList>
#include <dlfcn.h>

namespace {
bool run(PGconn* conn, const char* sql, const QStringList& values, QString* error)
{
    std::vector<QByteArray> texts;
    std::vector<const char*> ptrs;
    // Pointers are taken only once all texts are stored, and texts must live until the query
    // returns. An empty value goes out as an empty string, not as SQL NULL.
    for (const QString& v : values) texts.push_back(v.toUtf8());
    for (const QByteArray& t : texts) ptrs.push_back(t.constData());
    // No parameter types are given, so the server infers them; that is why numbers carry a
    // ::numeric cast in the SQL.
    PGresult* r = PQexecParams(conn, sql, int(ptrs.size()), nullptr, ptrs.data(), nullptr, nullptr, 0);
    const auto st = PQresultStatus(r);
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!ok && error) *error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    return ok;
}
}

PGconn* openHostSession(const HostOptions& options, QString* error)
{
    const QByteArray server = options.server.toUtf8();
    const QByteArray user = options.user.toUtf8();
    const QByteArray password = options.password.toUtf8();
    std::vector<const char*> keys{"dbname", "application_name"};
    std::vector<const char*> values{server.constData(), "vorta-host"};
    // Later keywords override what the expanded dbname string says. Empty ones are left out so
    // that libpq falls back to its own sources.
    if (!user.isEmpty()) { keys.push_back("user"); values.push_back(user.constData()); }
    if (!password.isEmpty()) { keys.push_back("password"); values.push_back(password.constData()); }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        if (error) *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        // libpq needs this even after a failed connection, and the error text must be copied
        // first.
        PQfinish(conn);
        return nullptr;
    }
    if (!run(conn, "select vorta.set_nls_parameters()", {}, error)
        || !run(conn, "select vorta.pkg_vorta_set_empresa($1::numeric)", {QString::number(options.company)}, error)) {
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

QString serverWithoutCredentials(const QString& server)
{
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(server.toUtf8().constData(), &err);
    // A string that cannot be parsed yields an empty result, not the original, which might still
    // hold a password.
    if (!opts) {
        PQfreemem(err);
        return {};
    }
    const QString out = db::conninfoWithoutCredentials(opts);
    PQconninfoFree(opts);
    return out;
}

bool writeSessionParameters(PGconn* conn, const HostOptions& options, QString* error)
{
    const QList<QPair<QString, QString>> params{
        {QStringLiteral("SERVER NAME"), serverWithoutCredentials(options.server)},
        {QStringLiteral("USER NAME"), options.user},
        {QStringLiteral("LANGUAGE"), QString::number(options.language)},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(options.company)},
    };
    // Numbers the rows in list order, from 1 for SERVER NAME to 4 for DEFAULT COMPANY.
    int order = 1;
    for (const auto& [name, value] : params) {
        if (!run(conn, "insert into vorta.vorta_session (name, c_value, n_value) values ($1, $2, $3::numeric)",
                 {QStringLiteral("*BDE*") + name, value, QString::number(order++)}, error))
            return false;
    }
    return true;
}

bool loadModule(const QString& path, LoadedModule* module, QString* error)
{
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the module's symbols from later libraries.
    module->library = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module->library) {
        if (error) *error = QString::fromLocal8Bit(dlerror());
        return false;
    }
    module->DBSync = reinterpret_cast<void (*)(void*, void*, void*)>(dlsym(module->library, "DBSync"));
    module->Ex_F_DigitacaoPH = reinterpret_cast<void (*)(void*, unsigned char)>(dlsym(module->library, "Ex_F_DigitacaoPH"));
    module->Ex_F_AnalisePH = reinterpret_cast<void (*)(void*, unsigned char)>(dlsym(module->library, "Ex_F_AnalisePH"));
    module->LibExit = reinterpret_cast<void (*)()>(dlsym(module->library, "LibExit"));
    // Ex_F_AnalisePH is not required; the caller must test it for null before use.
    if (!module->DBSync || !module->Ex_F_DigitacaoPH || !module->LibExit) {
        if (error) *error = QStringLiteral("the module does not export DBSync, Ex_F_DigitacaoPH and LibExit");
        unloadModule(module);
        return false;
    }
    return true;
}

void unloadModule(LoadedModule* module)
{
    // Drops the pointers into the unloaded code; a second call then finds no library to close.
    if (module->library) dlclose(module->library);
    *module = LoadedModule{};
}
