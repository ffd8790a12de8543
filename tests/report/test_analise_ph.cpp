// The pH analysis over time on a small crafted history: the server's figures
// against figures worked out by hand, the control limits of a known series,
// the supplier feedback report's text, the tables as a spreadsheet, the
// sessions behind a day and the screen in the three languages.
#include "ph/AnalisePH.h"
#include "ph/U_AnalisePH.h"
#include "ph/U_AnalisePHFornecedor.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Screenshot.h"
#include "tests/report/report_support.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Traducao.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QValueAxis>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <optional>

namespace {

// Two slaughter days of one line. 10/03 in chamber 01 without maturation (limits 5,40 to
// 6,40): lot 01 of Fazenda Alfa (101 A 5,50 B 5,70; 102 A 6,20 B without pH; 103 A 5,80
// written off by hand, B 6,40 with an anomaly) and lot 02 of Fazenda Beta (201 A and B
// 5,60). 11/03 in chamber 02 with maturation (limits 5,40 to 5,90): lot 01 of Fazenda Gama,
// one half read (301 A 6,10, B without pH), and lot 02 of Fazenda Alfa (401 A 5,40 B 5,90).
// One statement group each: the session routines commit, which a multi-statement string forbids.
const char* const kHistoria[] = {R"SQL(
INSERT INTO vorta_fis.empresa (codigo_empresa, razao_social, sif) VALUES (1, 'Frigorífico Teste Ltda', '1234');
INSERT INTO vorta_pcp.parametros (codigo_empresa, bloqueia_quarteio_pesagem_conf, ph_minimo, ph_maximo, ph_maximo_nao_maturado)
VALUES (1, 2, 5.40, 5.90, 0.50);
INSERT INTO vorta_pec.parametros (codigo_empresa, tara_pesagem_carcaca, codigo_tipo_movimentacao) VALUES (1, 2.5, 7);
INSERT INTO vorta_pec.grupo_especie (id_grupo_especie, descricao) VALUES (1, 'Bovinos');
INSERT INTO vorta_pec.especie_gado (id_especie_gado, descricao, id_grupo_especie) VALUES (1, 'Bovino', 1);
INSERT INTO vorta_pec.destino_abate (id_destino_abate, sigla, descricao, desclassifica_ph) VALUES (1, 'MI', 'Mercado Interno', 0);
INSERT INTO vorta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, tipo_processo) VALUES (1, 1, 'Abate Bovinos', 'M');
INSERT INTO vorta_mat.camara (id_camara, codigo_camara, descricao, codigo_empresa) VALUES
    (1, 101, 'Câmara 01', 1), (2, 102, 'Câmara 02', 1);
INSERT INTO vorta_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_empresa, id_camara, descricao) VALUES
    (11, 1, 1, 'C01'), (21, 1, 2, 'C02');
INSERT INTO vorta_ven.entidade (id_entidade, codigo_entidade, nome, tipo_pessoa) VALUES
    (1, 1001, 'Fazenda Alfa', 'F'), (2, 1002, 'Fazenda Beta', 'F'), (3, 1003, 'Fazenda Gama', 'F');
INSERT INTO vorta_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao, id_entidade_fornecedor) VALUES
    (1, 1, 1, 1), (2, 1, 1, 2), (3, 1, 1, 3), (4, 1, 1, 1);
INSERT INTO vorta_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, codigo_empresa, data_abate, sequencia) VALUES
    (1, 1, 1, '2024-03-10', 1), (2, 2, 1, '2024-03-10', 2), (3, 3, 1, '2024-03-11', 1), (4, 4, 1, '2024-03-11', 2);
INSERT INTO vorta_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, id_especie, data_abate,
       sequencia_abate, cracha, sexo, resultado_classificacao, id_destino_abate, id_endereco_almoxarifado) VALUES
    (101, 1, 1, 1, '2024-03-10', 1, '0001A', 'M', 'EX', 1, 11),
    (102, 1, 1, 1, '2024-03-10', 2, '0002A', 'M', 'EX', 1, 11),
    (103, 1, 1, 1, '2024-03-10', 3, '0003A', 'F', 'EX', 1, 11),
    (201, 1, 2, 1, '2024-03-10', 4, '0004A', 'M', 'EX', 1, 11),
    (301, 1, 3, 1, '2024-03-11', 1, '0005A', 'M', 'EX', 1, 21),
    (401, 1, 4, 1, '2024-03-11', 2, '0006A', 'F', 'EX', 1, 21);
)SQL",
    "CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10')",
    "CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-11')",
    "UPDATE vorta_pec.historico_abertura_camara SET maturacao = CASE id_camara WHEN 2 THEN 1 ELSE 0 END",
    R"SQL(
DO $$ DECLARE s record; BEGIN
  FOR s IN SELECT id_historico_abertura_camara FROM vorta_pec.historico_abertura_camara LOOP
    CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(s.id_historico_abertura_camara);
  END LOOP; END $$;
)SQL",
    R"SQL(
UPDATE vorta_pec.historico_abertura_camara_item i SET valor_ph = v.ph
  FROM (VALUES (101, 1, 5.50), (101, 2, 5.70), (102, 1, 6.20), (103, 1, 5.80), (103, 2, 6.40),
               (201, 1, 5.60), (201, 2, 5.60), (301, 1, 6.10), (401, 1, 5.40), (401, 2, 5.90)) v (registro, banda, ph)
 WHERE i.id_registro_abate = v.registro AND i.banda = v.banda;
-- 103 A written off by hand, 103 B anomalous
UPDATE vorta_pec.historico_abertura_camara_item SET tipo_pesagem = 'M', usuario_baixa = 'SUPERVISOR', data_baixa = '2024-03-11 08:00',
       quebra_manual = 2 WHERE id_registro_abate = 103 AND banda = 1;
INSERT INTO vorta_pec.motivo_desclassificacao (sigla, descricao, resultado_classificacao, ativo, visib_camara, visib_ph)
VALUES ('HEM', 'Hematoma', 'NE', 1, 1, 0);
INSERT INTO vorta_pec.historico_anomalia (id_registro_abate, motivo_desclassificacao, resultado_classificacao, ponto_controle, banda, manual)
VALUES (103, 'HEM', 'NE', 'CAM', 'B', 1);
-- 11/03 matured: read the next morning, the chamber logged every 4 h at 3,0 °C over the
-- 24 h after slaughter, so 401 A and B are compliant and 301 A (6,10) is not.
UPDATE vorta_pec.historico_abertura_camara_item SET data_leitura_ph = '2024-03-12 08:00'
 WHERE id_registro_abate IN (301, 401) AND valor_ph IS NOT NULL;
INSERT INTO vorta_pec.temperatura_camara (id_historico_abertura_camara, data_hora, temperatura, origem, usuario, data_registro)
SELECT h.id_historico_abertura_camara, timestamp '2024-03-11 00:00' + make_interval(hours => 4 * n), 3.0, 'I', 'CARGA',
       timestamp '2024-03-12 08:00'
  FROM vorta_pec.historico_abertura_camara h, generate_series(0, 6) n
 WHERE h.id_camara = 2;
)SQL"};

const char* kSenha = "analise-ph-1";

// Works over two logins: tdb builds the history and the plant user, while conn is signed in as
// that user, so what the tests read through conn is subject to its rights. Tests change data
// through tdb and read it back through conn.
class AnalisePHTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The array order matters: the sessions must exist before their maturation is marked, the
        // marks are set before the items are generated, and the readings are then written onto
        // those items. Running a later step earlier would update no rows and leave the figures
        // empty.
        for (const char* passo : kHistoria) tdb.exec(QString::fromUtf8(passo));
        // A plant login of company 1 only: the figures pass through its grants and rights.
        papel = QStringLiteral("ANALISE_") + tdb.name().toUpper().right(12);
        // PostgreSQL roles belong to the whole server, not to one database, so the name takes the
        // last 12 characters of this database's name; a fixed name could clash with another test
        // database on the same server.
        tdb.createLoginRole(papel, QString::fromLatin1(kSenha));
        // The user row and the company row below carry the same name as the login role. Company 1
        // is the only one granted, which the filter test relies on when it asks for company 2 and
        // expects nothing.
        tdb.exec(QStringLiteral("insert into vorta.usuario (usuario, nome, codigo_empresa_padrao) values ('%1', 'Qualidade', 1)").arg(papel));
        tdb.exec(QStringLiteral("insert into vorta.usuario_empresa (usuario, codigo_empresa) values ('%1', 1)").arg(papel));
        handle = tdb.connectAs(papel, QString::fromLatin1(kSenha));
        // A fatal failure here skips the test body, but TearDown still runs, and a connection that
        // failed to open must still be given to PQfinish.
        ASSERT_EQ(PQstatus(handle), CONNECTION_OK) << PQerrorMessage(handle);
        // The search path is a setting of one session, so it is set on this handle, the one conn
        // is about to adopt, before any query runs on it.
        PQclear(PQexec(handle, "set search_path = \"$user\", public, oracle, vorta_compat"));
        conn.adoptHandle(handle);
        db::registerAlias("Data_Base", &conn);
        // Collects messages instead of showing them; tests end by expecting erros to be empty, so
        // an error that the code under test reports and swallows still fails the test.
        ui::setErrorHandler([this](const std::exception& e) { erros << QString::fromUtf8(e.what()); });
        // March 2024 covers both slaughter days, 10/03 and 11/03. Tests that need a narrower
        // choice change a copy or start from these dates.
        filtro.inicio = QDate(2024, 3, 1);
        filtro.fim = QDate(2024, 3, 31);
    }

    void TearDown() override
    {
        // The handler holds a pointer to this fixture and goes first. The alias is withdrawn
        // before conn closes, and the handle is freed by hand only after conn and its datasets are
        // done with it.
        ui::setErrorHandler(nullptr);
        db::unregisterAlias("Data_Base");
        conn.closeDatasets();
        conn.close();
        PQfinish(handle);
    }

    // Reads one grouping through its own query: preparaConsulta sets the query up, open runs it
    // and leFiguras turns the rows into figures. The query lives only for this call, so each call
    // sees the data as it stands then; the result is returned by value.
    QVector<analiseph::Figura> figuras(analiseph::Agrupamento a, const analiseph::Filtro& f)
    {
        db::Query q(&conn);
        analiseph::preparaConsulta(q, a, f);
        q.open();
        return analiseph::leFiguras(q);
    }

    // Declared first and therefore destroyed last, after conn and the other members have gone.
    testsupport::TestDatabase tdb;
    QString papel;
    PGconn* handle = nullptr;
    db::Connection conn;
    ui::ScriptedInteraction scripted;
    QStringList erros;
    analiseph::Filtro filtro;
};

// One expected row of a grouping. meias counts only the halves that were read and semPh those that
// were not, so the two never overlap. desvio is empty for a single reading, since the sample
// deviation divides by n - 1.
struct Esperado {
    analiseph::Agrupamento agrupamento;
    QString descricao;
    int meias, semPh;
    double media;
    std::optional<double> desvio;
    double pctAcima6;
    std::optional<double> pctDentro;
};

} // namespace

// For 10/03 the seven readings add up to 40,80, so the mean is 5,829; the squared distances from
// it add up to 0,694286, and the root of that over 6 gives 0,340168. Two readings (6,20 and 6,40)
// are above 6,0, hence 200 / 7. The limits are inclusive: 6,40 without maturation (5,90 + 0,50)
// and 5,40 and 5,90 with it all count as within.
TEST_F(AnalisePHTest, AggregatesMatchTheFiguresWorkedOutByHand)
{
    using A = analiseph::Agrupamento;
    // Written-off and anomalous halves keep their reading; halves without pH are counted apart.
    const Esperado casos[] = {
        {A::Dia, "10/03/2024", 7, 1, 40.80 / 7, 0.340168, 200.0 / 7, 100.0},
        {A::Dia, "11/03/2024", 3, 1, 5.80, 0.360555, 100.0 / 3, 200.0 / 3},
        {A::Fornecedor, "1003 - Fazenda Gama", 1, 1, 6.10, std::nullopt, 100.0, 0.0},
        {A::Fornecedor, "1001 - Fazenda Alfa", 7, 1, 40.90 / 7, 0.359894, 200.0 / 7, 100.0},
        {A::Fornecedor, "1002 - Fazenda Beta", 2, 0, 5.60, 0.0, 0.0, 100.0},
        {A::Lote, "10/03/2024 01 - Fazenda Alfa", 5, 1, 5.92, 0.370135, 40.0, 100.0},
        {A::Lote, "10/03/2024 02 - Fazenda Beta", 2, 0, 5.60, 0.0, 0.0, 100.0},
        {A::Lote, "11/03/2024 01 - Fazenda Gama", 1, 1, 6.10, std::nullopt, 100.0, 0.0},
        {A::Lote, "11/03/2024 02 - Fazenda Alfa", 2, 0, 5.65, 0.353553, 0.0, 100.0},
        {A::Camara, "Câmara 01", 7, 1, 40.80 / 7, 0.340168, 200.0 / 7, 100.0},
        {A::Camara, "Câmara 02", 3, 1, 5.80, 0.360555, 100.0 / 3, 200.0 / 3},
        {A::Total, "", 10, 2, 5.82, 0.325918, 30.0, 90.0},
    };
    // Keeps each grouping's rows after the first read, so the twelve cases run six queries at most
    // and the size checks below look at the same rows.
    QMap<A, QVector<analiseph::Figura>> lidas;
    for (const Esperado& e : casos) {
        if (!lidas.contains(e.agrupamento)) lidas[e.agrupamento] = figuras(e.agrupamento, filtro);
        const QVector<analiseph::Figura>& grupo = lidas[e.agrupamento];
        // Rows are found by their description, not by position, so the order of the cases above
        // says nothing about the order the server returns; only the supplier ranking is checked
        // for order, further down.
        const auto f = std::find_if(grupo.begin(), grupo.end(),
                                    [&](const analiseph::Figura& x) { return x.descricao == e.descricao; });
        const std::string onde = analiseph::nomeNoServidor(e.agrupamento).toStdString() + " " + e.descricao.toStdString();
        // Fatal, because the lines below read through f, which must not be the end of the list.
        ASSERT_NE(f, grupo.end()) << onde;
        EXPECT_EQ(f->meias, e.meias) << onde;
        EXPECT_EQ(f->semPh, e.semPh) << onde;
        EXPECT_NEAR(f->media, e.media, 1e-9) << onde;
        // Presence is compared first and fatally, so the next line can read both values. Its
        // tolerance is 1e-6, wider than for the mean, because the expected deviations are written
        // with six decimals only.
        ASSERT_EQ(f->desvio.has_value(), e.desvio.has_value()) << onde << ": one half has no spread";
        if (e.desvio) EXPECT_NEAR(*f->desvio, *e.desvio, 1e-6) << onde;
        EXPECT_NEAR(f->pctAcima6, e.pctAcima6, 1e-9) << onde;
        ASSERT_EQ(f->pctDentroLimites.has_value(), e.pctDentro.has_value()) << onde;
        if (e.pctDentro) EXPECT_NEAR(*f->pctDentroLimites, *e.pctDentro, 1e-9) << onde;
    }
    // The lookups above would not notice an extra row; the sizes do.
    EXPECT_EQ(lidas[A::Dia].size(), 2);
    EXPECT_EQ(lidas[A::Fornecedor].size(), 3);
    // The supplier ranking: highest share above 6,0 first.
    EXPECT_EQ(lidas[A::Fornecedor].first().descricao, QStringLiteral("1003 - Fazenda Gama"));
    EXPECT_TRUE(erros.isEmpty()) << erros.join('\n').toStdString();
}

TEST_F(AnalisePHTest, FiltersNarrowTheHalves)
{
    using A = analiseph::Agrupamento;
    // Each case changes one copy of the month's filter and names the read halves left over.
    // Supplier and chamber are given by id, not by code: 1 is the entity with code 1001 and 2 the
    // chamber with code 102. The two maturation cases split the ten halves into 3 and 7.
    const struct {
        const char* caso;
        std::function<void(analiseph::Filtro&)> ajusta;
        int meias;
    } casos[] = {
        {"supplier Alfa", [](analiseph::Filtro& f) { f.fornecedor = 1; }, 7},
        {"chamber 02", [](analiseph::Filtro& f) { f.camara = 2; }, 3},
        {"with maturation", [](analiseph::Filtro& f) { f.maturacao = 1; }, 3},
        {"without maturation", [](analiseph::Filtro& f) { f.maturacao = 0; }, 7},
        {"one day", [](analiseph::Filtro& f) { f.inicio = f.fim = QDate(2024, 3, 11); }, 3},
        {"a company the user may not see", [](analiseph::Filtro& f) { f.empresa = 2; }, 0},
        {"the line", [](analiseph::Filtro& f) { f.linha = 1; f.empresa = 1; }, 10},
    };
    for (const auto& c : casos) {
        // A fresh copy for each case, so one case's restriction does not leak into the next.
        analiseph::Filtro f = filtro;
        c.ajusta(f);
        const QVector<analiseph::Figura> t = figuras(A::Total, f);
        // A filter that leaves no halves may give no total row at all, and that counts as 0 here,
        // as in the case of company 2.
        EXPECT_EQ(t.isEmpty() ? 0 : t.first().meias, c.meias) << c.caso;
    }
}

// The tables a screen asks for in one pass are each grouping's own figures, in its order.
TEST_F(AnalisePHTest, TablesInOnePassAreEachGroupingsOwnFigures)
{
    using A = analiseph::Agrupamento;
    // Total and the pH bands go through the same pass as the listed tables, so groupings of quite
    // different shapes share one query.
    const QVector<A> agrupamentos = {A::Dia, A::Fornecedor, A::Lote, A::Camara, A::Faixa, A::Total};
    db::Query tabelas(&conn);
    analiseph::preparaTabelas(tabelas, agrupamentos, filtro);
    tabelas.open();
    // A single table is filled again for every grouping below, and the unique_ptr frees it when
    // the test ends.
    std::unique_ptr<db::MemoryTable> tabela(analiseph::novaTabelaDeFiguras(nullptr));
    // Flattens a figure into text so that two lists can be compared whole, order included, and a
    // mismatch prints readable rows. The mean is written with nine decimals to make the text
    // comparison exact enough.
    const auto linha = [](const analiseph::Figura& f) {
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
            .arg(f.chave.toString(), f.dia.toString(Qt::ISODate), f.descricao)
            .arg(f.sessoes)
            .arg(f.meias)
            .arg(f.semPh)
            .arg(f.media, 0, 'f', 9)
            .arg(f.dentroLimites)
            .arg(f.conformes);
    };
    for (A a : agrupamentos) {
        // Refilling must replace the rows of the grouping before; if they piled up, the second
        // grouping would already differ from its own query.
        analiseph::preencheTabela(tabelas, a, *tabela);
        QStringList juntas, sozinha;
        for (const analiseph::Figura& f : analiseph::leFiguras(*tabela)) juntas << linha(f);
        for (const analiseph::Figura& f : figuras(a, filtro)) sozinha << linha(f);
        // Two empty lists would be equal, so the comparison below proves something only if the
        // separate query returned rows.
        EXPECT_FALSE(sozinha.isEmpty()) << analiseph::nomeNoServidor(a).toStdString();
        EXPECT_EQ(juntas, sozinha) << analiseph::nomeNoServidor(a).toStdString();
    }
    // With the lots in the same pass, a day's session still counts once.
    analiseph::preencheTabela(tabelas, A::Dia, *tabela);
    // Two lots share one chamber session on each day, so summing the sessions of the lots would
    // give 2. Reading the days again after the total also shows that the combined query can be
    // read in any order.
    EXPECT_EQ(analiseph::leFiguras(*tabela).first().sessoes, 1);
}

// The compliant share counts the halves read in sessions marked for maturation and, among
// them, those the session's own compliance routine finds compliant.
TEST_F(AnalisePHTest, CompliantShareFollowsTheSessionsMaturationRule)
{
    using A = analiseph::Agrupamento;
    // maturacao is the base and conformes the part of it found compliant; pct is empty where the
    // base is 0, as on 10/03, and 0 where there is a base but nothing complies, as for Gama. Alfa
    // has seven read halves, but only its two of 11/03 came from a session with maturation, so its
    // share is 2 of 2.
    const struct {
        A agrupamento;
        const char* descricao;
        int maturacao, conformes;
        std::optional<double> pct;
    } casos[] = {
        {A::Dia, "10/03/2024", 0, 0, std::nullopt},
        {A::Dia, "11/03/2024", 3, 2, 200.0 / 3},
        {A::Fornecedor, "1001 - Fazenda Alfa", 2, 2, 100.0},
        {A::Fornecedor, "1002 - Fazenda Beta", 0, 0, std::nullopt},
        {A::Fornecedor, "1003 - Fazenda Gama", 1, 0, 0.0},
        {A::Camara, "Câmara 02", 3, 2, 200.0 / 3},
        {A::Total, "", 3, 2, 200.0 / 3},
    };
    // Queries again on each call, so it can be run before and after the temperature log is
    // changed. A fatal check inside leaves this lambda only, and the test goes on.
    const auto confere = [&](bool logCompleto) {
        for (const auto& c : casos) {
            const QVector<analiseph::Figura> grupo = figuras(c.agrupamento, filtro);
            const auto f = std::find_if(grupo.begin(), grupo.end(), [&](const analiseph::Figura& x) {
                return x.descricao == QString::fromUtf8(c.descricao);
            });
            const std::string onde = analiseph::nomeNoServidor(c.agrupamento).toStdString() + " " + c.descricao;
            ASSERT_NE(f, grupo.end()) << onde;
            EXPECT_EQ(f->meiasMaturacao, c.maturacao) << onde;
            // Without a complete log no half is compliant, but the base stays the same: the share
            // is then 0, not absent.
            const int conformes = logCompleto ? c.conformes : 0;
            EXPECT_EQ(f->conformes, conformes) << onde;
            ASSERT_EQ(f->pctConformes.has_value(), c.pct.has_value()) << onde;
            // The expected share is worked out from the counts, as c.pct holds the value for the
            // complete log only; here it just says whether a share exists.
            if (c.pct) EXPECT_NEAR(*f->pctConformes, 100.0 * conformes / c.maturacao, 1e-9) << onde;
        }
    };
    confere(true);
    // The session's routine, as the plant login sees it, agrees half by half.
    db::Query rotina(&conn);
    rotina.setSql(QStringLiteral(
        "select c.situacao, count(*) as meias from vorta_pec.historico_abertura_camara h,"
        " vorta_pec.conformidade_maturacao(h.id_historico_abertura_camara) c"
        " where h.id_camara = 2 group by c.situacao order by c.situacao"));
    rotina.open();
    // Fatal, as the lines below read rows 0 to 2 by position.
    ASSERT_EQ(rotina.recordCount(), 3);
    EXPECT_EQ(rotina.value(0, 0).toString() + rotina.value(0, 1).toString(), QStringLiteral("C2"));
    EXPECT_EQ(rotina.value(1, 0).toString() + rotina.value(1, 1).toString(), QStringLiteral("I1")) << "301 B without pH";
    EXPECT_EQ(rotina.value(2, 0).toString() + rotina.value(2, 1).toString(), QStringLiteral("N1"));

    // An 8 h hole in the chamber's log leaves 401 undecided: no longer counted compliant.
    tdb.exec(QStringLiteral("delete from vorta_pec.temperatura_camara where data_hora in ('2024-03-11 08:00', '2024-03-11 12:00')"));
    // With the readings of 08:00 and 12:00 gone, 11/03 falls from 2 of 3 to 0 of 3, while 10/03
    // still has no share because its base is 0.
    confere(false);
    EXPECT_TRUE(erros.isEmpty()) << erros.join('\n').toStdString();
}

// Needs no database: the charts are computed from figures built in memory, so this is a plain TEST
// without the fixture.
TEST(AnalisePHCartas, ControlLimitsOfAKnownSeries)
{
    // Three days: 4 halves mean 5,80 sd 0,20 one above 6,0; 9 halves mean 5,90 sd 0,30
    // three above; 1 half at 6,90. Centre 83,2 / 14; pooled sd sqrt(0,84 / 11).
    auto dia = [](int d, int n, double media, std::optional<double> desvio, int acima) {
        // Sets only the fields the two charts are checked on; acima is a count of halves, not a
        // share.
        analiseph::Figura f;
        f.dia = QDate(2024, 3, d);
        f.meias = n;
        f.media = media;
        f.desvio = desvio;
        f.acima6 = acima;
        return f;
    };
    // Day 3 has one half and no deviation, so it adds nothing to the pooled spread: (3 x 0,04 + 8
    // x 0,09) / (3 + 8) = 0,84 / 11. It does weigh in the centre, which is (23,2 + 53,1 + 6,9) /
    // 14.
    const QVector<analiseph::Figura> dias = {dia(1, 4, 5.80, 0.20, 1), dia(2, 9, 5.90, 0.30, 3),
                                             dia(3, 1, 6.90, std::nullopt, 1), dia(4, 0, 0, std::nullopt, 0)};
    const analiseph::CartaControle medias = analiseph::cartaMedias(dias);
    EXPECT_NEAR(medias.centro, 5.942857142857, 1e-9);
    ASSERT_EQ(medias.pontos.size(), 3) << "a day without readings has no point";
    // Each limit is the centre plus or minus 3 x 0,27634 / sqrt(n), so it narrows as a day has
    // more halves: 0,41451 for 4 halves, 0,27634 for 9 and 0,82902 for 1.
    const double esperado[][2] = {{5.528347575032, 6.357366710682}, {5.666517430974, 6.219196854740},
                                  {5.113838007208, 6.771876278506}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(medias.pontos[i].limiteInferior, esperado[i][0], 1e-9) << i;
        EXPECT_NEAR(medias.pontos[i].limiteSuperior, esperado[i][1], 1e-9) << i;
    }
    EXPECT_FALSE(medias.pontos[0].fora);
    EXPECT_FALSE(medias.pontos[1].fora);
    // Even the widest band of the three, that of a single half, ends at 6,772.
    EXPECT_TRUE(medias.pontos[2].fora) << "6,90 is above its upper limit";

    const analiseph::CartaControle p = analiseph::cartaAcima6(dias);
    // One, three and one halves above 6,0 out of 14: the centre is weighted by halves, not the
    // mean of the daily shares.
    EXPECT_NEAR(p.centro, 5.0 / 14, 1e-12);
    ASSERT_EQ(p.pontos.size(), 3);
    // The distance is 3 x sqrt(p x (1 - p) / n); with p = 5 / 14 and n = 9 it is 0,479157, added
    // to 0,357143.
    EXPECT_NEAR(p.pontos[1].limiteSuperior, 0.836300280893, 1e-9);
    // The same distance below the centre would give -0,122, so the limit is cut to 0. On day 1,
    // with 4 halves, the upper one would be 1,076 and is cut to 1.
    EXPECT_DOUBLE_EQ(p.pontos[1].limiteInferior, 0.0);
    EXPECT_DOUBLE_EQ(p.pontos[0].limiteSuperior, 1.0) << "a share never goes above 100 %";
    EXPECT_NEAR(p.pontos[1].valor, 1.0 / 3, 1e-12);
    // Day 3 has a share of 1 and an upper limit of 1: a point lying on its limit is not outside
    // it.
    for (const auto& ponto : p.pontos) EXPECT_FALSE(ponto.fora);
}

TEST_F(AnalisePHTest, SupplierFeedbackReportNamesItsLotsAgainstThePlant)
{
    TF_AnalisePHFornecedor dialogo;
    // The filter is set before the suppliers and the queries are loaded; its two dates are the
    // period the report prints.
    dialogo.filtro = filtro;
    dialogo.carregaFornecedores(1);
    // The argument 1 is the supplier's id, and the box must end up on that supplier, because the
    // report is about the one selected.
    ASSERT_EQ(dialogo.cbFornecedor->currentText(), QStringLiteral("1001 - Fazenda Alfa"));
    // One entry per supplier and none for all of them, unlike the filter box on the main screen,
    // which has four.
    EXPECT_EQ(dialogo.cbFornecedor->count(), 3);
    dialogo.AbreConsultas();
    // The folder and its files vanish at the end of the test, so the report and a picture of its
    // first page are also put in the artifacts folder.
    QTemporaryDir pasta;
    const QString pdf = pasta.filePath(QStringLiteral("retorno.pdf"));
    ASSERT_GE(dialogo.relatorio().printToPdf(pdf), 1);
    QFile::copy(pdf, reportsupport::artifactsDir() + QStringLiteral("/retorno-fornecedor.pdf"));
    reportsupport::firstPagePng(pdf, QStringLiteral("retorno-fornecedor"));
    // pdftotext keeps the columns apart with runs of spaces; simplified() turns each run, line
    // breaks included, into one space, so a table row can be sought as plain text.
    const QString texto = reportsupport::pdfText(pdf).simplified();
    // The rows are the rounded figures of the first test: 40,90 / 7 prints as 5,84 and 2 of 7 as
    // 28,6. The plant row covers all ten halves, the supplier's own included.
    for (const char* esperado : {"Retorno de pH ao Fornecedor", "Fornecedor: 1001 - Fazenda Alfa",
                                 "Período: 01/03/2024 a 31/03/2024",
                                 // halves, mean, spread, share above 6,0, share within limits
                                 "Fornecedor 7 5,84 0,360 28,6 100,0", "Planta 10 5,82 0,326 30,0 90,0",
                                 "10/03/2024 01 5 5,92 0,370 40,0 100,0", "11/03/2024 02 2 5,65 0,354 0,0 100,0",
                                 "Distribuição do pH", "Tendência: % de meias acima de 6,0 por dia"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(esperado))) << esperado << "\n" << texto.toStdString();
    // Another supplier's lots are not on its report.
    EXPECT_FALSE(texto.contains(QStringLiteral("10/03/2024 02"))) << texto.toStdString();
    // The lot number alone would not tell suppliers apart, since Alfa has a lot 02 of its own on
    // 11/03; date and number together do, and so does the name.
    EXPECT_FALSE(texto.contains(QStringLiteral("Fazenda Beta")));
}

class AnalisePHTelaTest : public AnalisePHTest {
protected:
    // The dates must be set before the refresh: the screen starts on the last 30 days, which hold
    // none of the 2024 history. The click handler is called directly, so no mouse event is needed.
    void abre(TF_AnalisePH& tela)
    {
        tela.show();
        tela.dtInicio->setDate(filtro.inicio);
        tela.dtFim->setDate(filtro.fim);
        tela.B_AtualizarClick();
    }
};

TEST_F(AnalisePHTelaTest, TablesChartsAndSpreadsheet)
{
    // Checked before abre replaces the dates; 29 days back plus today makes 30 days, both ends
    // included.
    TF_AnalisePH tela;
    // Opens on the last 30 days.
    EXPECT_EQ(tela.dtInicio->date(), QDate::currentDate().addDays(-29));
    EXPECT_EQ(tela.dtFim->date(), QDate::currentDate());
    abre(tela);
    EXPECT_EQ(tela.Q_Dia->recordCount(), 2);
    EXPECT_EQ(tela.Q_Fornecedor->recordCount(), 3);
    EXPECT_EQ(tela.Q_Lote->recordCount(), 4);
    EXPECT_EQ(tela.Q_Camara->recordCount(), 2);
    // Row 0 of the grid follows the ranking of the query, so Gama, with 100 % above 6,0, comes
    // first.
    EXPECT_EQ(tela.grdFornecedor->model()->index(0, 0).data().toString(), QStringLiteral("1003 - Fazenda Gama"));
    // The grid shows 40,80 / 7 with two decimals and a decimal comma.
    EXPECT_EQ(tela.grdDia->model()->index(0, 4).data().toString(), QStringLiteral("5,83"));
    ASSERT_EQ(tela.cartaMedias.pontos.size(), 2);
    // 58,2 / 10, weighted by halves; the plain mean of the two daily means would be 5,814.
    EXPECT_NEAR(tela.cartaMedias.centro, 5.82, 1e-9);
    EXPECT_EQ(tela.cartaAcima6.pontos.size(), 2);
    // The value axis shows the control limits, not only the daily values.
    const struct {
        // The share chart is drawn in percent while its control chart holds fractions, hence the
        // factor 100; the mean chart needs none. carta refers to the screen's own data and is not
        // a copy.
        QChartView* grafico;
        const analiseph::CartaControle& carta;
        double escala;
    } cartas[] = {{tela.chtMedias, tela.cartaMedias, 1}, {tela.chtAcima6, tela.cartaAcima6, 100}};
    for (const auto& c : cartas) {
        const QList<QAbstractAxis*> eixos = c.grafico->chart()->axes(Qt::Vertical);
        ASSERT_EQ(eixos.size(), 1);
        const auto* eixo = qobject_cast<QValueAxis*>(eixos.first());
        // The cast gives null for any other kind of axis, and the bounds below are read through
        // it.
        ASSERT_NE(eixo, nullptr);
        for (const analiseph::PontoControle& p : c.carta.pontos) {
            EXPECT_LE(eixo->min(), p.limiteInferior * c.escala) << c.grafico->chart()->title().toStdString();
            EXPECT_GE(eixo->max(), p.limiteSuperior * c.escala) << c.grafico->chart()->title().toStdString();
        }
    }
    // The supplier chooser lists the suppliers of the plant's orders.
    EXPECT_EQ(tela.cbFornecedor->count(), 4);

    QTemporaryDir pasta;
    const QString xlsx = pasta.filePath(QStringLiteral("analise.xlsx"));
    tela.exportaTabelas(xlsx);
    // Only the first sheet, the one by day, is read back. Row 1 holds the headings and row 2 is
    // 10/03 with 7 halves read and 1 without pH; the day is stored as text, the counts as numbers.
    const QStringList celulas = reportsupport::xlsxCells(xlsx);
    for (const char* esperado : {"sheet|Por dia", "A1|s|DESCRICAO", "C1|s|MEIAS_LIDAS", "A2|s|10/03/2024", "C2|n|7",
                                 "D2|n|1", "A3|s|11/03/2024", "C3|n|3"})
        EXPECT_TRUE(celulas.contains(QString::fromLatin1(esperado))) << esperado << "\n" << celulas.join('\n').toStdString();
    EXPECT_FALSE(celulas.join('\n').contains(QStringLiteral("CHAVE"))) << "only the figures are exported";
    EXPECT_TRUE(scripted.texts().contains(QStringLiteral("Relatório exportado com sucesso")));
    EXPECT_TRUE(erros.isEmpty()) << erros.join('\n').toStdString();
}

TEST_F(AnalisePHTelaTest, ClickingADayListsItsSessions)
{
    TF_AnalisePH tela;
    abre(tela);
    QStringList sessoes;
    // Registered before the click, because the session list opens as a modal dialog and must be
    // read while it is open.
    scripted.onModal([&](QDialog* d) {
        auto* grade = d->findChild<QTableView*>(QStringLiteral("grdSessoes"));
        EXPECT_NE(grade, nullptr);
        // The expectation above does not stop the lambda, so the loop itself tests grade. A fatal
        // check is not possible here, as gtest allows those only in functions returning void.
        for (int r = 0; grade && r < grade->model()->rowCount(); ++r)
            sessoes << grade->model()->index(r, 0).data().toString() + QLatin1Char(' ') +
                           grade->model()->index(r, 2).data().toString();
        return 0;
    });
    tela.pontoClicado(QDate(2024, 3, 11));
    // Comparing the whole list also shows that no session of another day slipped in. The 3 counts
    // halves with a reading; 301 B is in the session but has none.
    EXPECT_EQ(sessoes, QStringList{QStringLiteral("11/03/2024 - Abate Bovinos - Câmara 02 3")});
    EXPECT_TRUE(erros.isEmpty()) << erros.join('\n').toStdString();
}

TEST_F(AnalisePHTelaTest, ScreenInTheThreeLanguages)
{
    TF_AnalisePH tela;
    abre(tela);
    // A fixed size keeps the screenshots of the three languages comparable.
    tela.resize(1280, 860);
    // Each text is fetched by a lambda when it is checked, not when the list is built, so it shows
    // the language active at that moment. The three texts stand in the order Portuguese, Spanish,
    // English.
    const std::vector<testsupport::Legenda> legendas = {
        {"window title", [&] { return tela.windowTitle(); }, "Análise de pH", "Análisis de pH", "pH Analysis"},
        {"refresh", [&] { return tela.B_Atualizar->text(); }, "&Atualizar", "&Actualizar", "&Refresh"},
        {"supplier filter", [&] { return tela.cbFornecedor->itemText(0); }, "(Todos)", "(Todos)", "(All)"},
        {"halves column", [&] { return testsupport::tituloColuna(tela.grdDia, 2); }, "Meias lidas", "Medias leídas",
         "Halves read"},
        {"mean chart", [&] { return tela.chtMedias->chart()->title(); },
         "Média diária do pH (carta X̄, limites do período)", "Media diaria del pH (carta X̄, límites del período)",
         "Daily mean pH (X̄ chart, limits from the period)"},
    };
    testsupport::verificaLegendas(legendas, [&](int idioma) {
        const QString nome = QStringLiteral("analise-ph-") + QString::fromLatin1(testsupport::nomeIdioma(idioma)).toLower();
        // Each language gets its own file name, so the pictures do not overwrite one another; an
        // empty result counts as a failure to save.
        EXPECT_FALSE(ui::saveScreenshot(&tela, nome).isEmpty()) << nome.toStdString();
    });
}
