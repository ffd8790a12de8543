/*
 * Runs SQL for the benchmarks over raw libpq and gives each process a throwaway demo database.
 * DemoClone first creates the clone through a short-lived connection to postgres, then fills it
 * through its own connection, which stays open for callers. A failed connection, or a failed
 * statement given to run, ends the process.
 */
#include "bench/support/DemoDatabase.h"
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace benchdb {

void run(PGconn* c, const std::string& sql)
{
    PGresult* r = PQexec(c, sql.c_str());
    const auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.substr(0, 60).c_str(), PQresultErrorMessage(r));
        std::exit(1);
    }
    PQclear(r);
}

std::string scalar(PGconn* c, const std::string& sql)
{
    PGresult* r = PQexec(c, sql.c_str());
    // A failed query, no rows and a null value all give "", so a caller can test only for empty.
    // The text is copied before PQclear frees it.
    const std::string out = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return out;
}

PGconn* connectTo(const std::string& dbname)
{
    const std::string info = "dbname=" + dbname;
    PGconn* c = PQconnectdb(info.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "source the cluster env first: %s", PQerrorMessage(c));
        std::exit(1);
    }
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    return c;
}

DemoClone::DemoClone(const std::string& prefix, int carcasses) : name(prefix + "_" + std::to_string(getpid()))
{
    PGconn* admin = connectTo("postgres");
    run(admin, "drop database if exists " + name + " with (force)");
    run(admin, "create database " + name + " template vorta_template");
    // A database setting reaches only sessions opened after it, so conn is opened afterwards.
    run(admin, "alter database " + name + " set search_path = \"$user\", public, oracle, vorta_compat");
    PQfinish(admin);
    conn = connectTo(name);
    run(conn, "select vorta.gera_demo(1, " + std::to_string(carcasses) + ")");
}

DemoClone::~DemoClone()
{
    // DROP DATABASE cannot run from inside the database it drops, so a connection to postgres does
    // it.
    PQfinish(conn);
    PGconn* admin = connectTo("postgres");
    run(admin, "drop database if exists " + name + " with (force)");
    PQfinish(admin);
}

std::string DemoClone::sessionWith(int halves) const
{
    const std::string sessao = scalar(conn, "select id_historico_abertura_camara from vorta_pec.historico_abertura_camara_item"
                                            " group by 1 having count(*) = " + std::to_string(halves) + " order by 1 limit 1");
    if (sessao.empty()) {
        std::fprintf(stderr, "the demo has no session of %d halves\n", halves);
        std::exit(1);
    }
    return sessao;
}

} // namespace benchdb
