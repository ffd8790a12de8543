#pragma once
#include <QString>
#include <libpq-fe.h>

namespace testsupport {

// The private cluster the tests run on (PGCLUSTER_DIR, as scripts/test and
// scripts/pgcluster name it), stopped and started under a running test the
// way a plant's server restarts: a fast shutdown that ends every session.
class ServidorDeTeste {
public:
    // False (with the reason) when no cluster folder is named.
    static bool disponivel(QString* motivo = nullptr);
    static void para();
    static void inicia();
    static void reinicia() { para(); inicia(); }
    // Ends a session's server process from a superuser session, as a failover or an administrator would.
    static void encerraSessao(PGconn* superusuario, int pid);
};

} // namespace testsupport
