#pragma once
// What the database benchmarks share: statements on a raw libpq connection and a
// demo plant in a clone of the template, dropped again at the end. The cluster
// comes from the libpq environment (. DIR/env of scripts/pgcluster).
#include <libpq-fe.h>
#include <string>

namespace benchdb {

// Runs a statement; ends the program with the server's message on failure.
void run(PGconn* c, const std::string& sql);
// First column of the first row ("" for none).
std::string scalar(PGconn* c, const std::string& sql);
// A connection to a database of the cluster, notices silenced.
PGconn* connectTo(const std::string& dbname);

// A clone of the template holding the demo plant of one slaughter day.
struct DemoClone {
    DemoClone(const std::string& prefix, int carcasses);
    ~DemoClone();
    DemoClone(const DemoClone&) = delete;
    DemoClone& operator=(const DemoClone&) = delete;
    // The first session with this many halves (ends the program when none has).
    std::string sessionWith(int halves) const;

    std::string name;
    PGconn* conn = nullptr;
};

} // namespace benchdb
