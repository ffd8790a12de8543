#pragma once
#include <QString>
#include <libpq-fe.h>

// What the plant application does around the module: it owns the database
// session and leaves the module's connection parameters in the session table.
struct HostOptions {
    QString server;        // libpq connection string without credentials
    QString user;          // login role
    QString password;      // empty: libpq's own sources (PGPASSWORD, the pgpass file)
    int language = 1;
    int company = 1;
};

// Opens the host's session: connects, sets the session's formats and company.
// Returns nullptr and fills error on failure.
PGconn* openHostSession(const HostOptions& options, QString* error);

// The connection string with any user or password taken out.
QString serverWithoutCredentials(const QString& server);

// Leaves the "*BDE*" rows for the module's DBSync. The password is never
// written there: the module only needs the server and the user.
bool writeSessionParameters(PGconn* conn, const HostOptions& options, QString* error);

// The module's exported entry points, loaded with dlopen.
struct LoadedModule {
    void* library = nullptr;
    void (*DBSync)(void*, void*, void*) = nullptr;
    void (*Ex_F_DigitacaoPH)(void*, unsigned char) = nullptr;
    void (*Ex_F_AnalisePH)(void*, unsigned char) = nullptr;   // absent from older modules
    void (*LibExit)() = nullptr;
};

bool loadModule(const QString& path, LoadedModule* module, QString* error);
void unloadModule(LoadedModule* module);
