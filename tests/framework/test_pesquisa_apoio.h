#pragma once
// Shared set-up of the lookup and login dialog tests.
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ErrorHandler.h"
#include "tests/support/TestDatabase.h"

#include <QStringList>
#include <libpq-fe.h>

namespace apoio {

// The module's connection for one test: a fresh database whose session is
// adopted under the Data_Base alias, with SERVER NAME as the host hands it over.
class BancoModulo {
public:
    BancoModulo() : m_handle(m_banco.connect())
    {
        // The host's session finds the Oracle forms (dual, nvl) on its path.
        PQclear(PQexec(m_handle, "SET search_path = \"$user\", public, oracle, vorta_compat"));
        m_conexao.adoptHandle(m_handle);
        m_conexao.setParams({QStringLiteral("SERVER NAME=") + m_banco.conninfo()});
        db::registerAlias(QStringLiteral("Data_Base"), &m_conexao);
    }
    ~BancoModulo()
    {
        db::unregisterAlias(QStringLiteral("Data_Base"));
        m_conexao.closeDatasets();
        m_conexao.close();
        PQfinish(m_handle);
    }
    const testsupport::TestDatabase& banco() const { return m_banco; }
    db::Connection& conexao() { return m_conexao; }
    PGconn* sessao() const { return m_handle; }

private:
    testsupport::TestDatabase m_banco;
    PGconn* m_handle;
    db::Connection m_conexao;
};

// Chambers: codes 3 and 7 inactive; texts with a quote, a percent sign and an underscore.
inline void criaCamaras(const testsupport::TestDatabase& banco)
{
    banco.exec(QStringLiteral(
        "CREATE TABLE t_camara (codigo numeric PRIMARY KEY, descricao varchar(40), ativo numeric(1) NOT NULL);"
        "INSERT INTO t_camara VALUES"
        " (1, 'CAMARA FRIA 01', 1), (2, 'Camara fria 02', 1), (3, 'TUNEL DE CONGELAMENTO', 0),"
        " (4, 'O''BRIEN 50% OFF', 1), (5, 'ANTE_CAMARA', 1), (6, 'ANTEXCAMARA', 1), (7, 'CAMARA DESATIVADA', 0);"));
}

// Statement lines that start with the given words.
inline int linhasIniciadasPor(const QStringList& linhas, const QString& inicio)
{
    int n = 0;
    for (const QString& l : linhas) n += l.trimmed().startsWith(inicio) ? 1 : 0;
    return n;
}

// Values of one column of every row, as text, in row order.
inline QStringList coluna(const db::Dataset& ds, int indice)
{
    QStringList valores;
    for (int linha = 0; ds.active() && linha < ds.recordCount(); ++linha) valores << ds.value(linha, indice).toString();
    return valores;
}

// Collects what reaches the module's error handler during a test.
class ErrosCapturados {
public:
    ErrosCapturados()
    {
        ui::setErrorHandler([this](const std::exception& e) { mensagens << QString::fromUtf8(e.what()); });
    }
    ~ErrosCapturados() { ui::setErrorHandler({}); }
    QStringList mensagens;
};

} // namespace apoio
