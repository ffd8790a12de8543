/*
 * Checks the screen that lists accounting inconsistencies: its grid, total, company and period,
 * and the printed report. The screen reads its data while it is being constructed, so a test first
 * sets the company and adds rows in the module's session and then calls openScreen. Printed output
 * goes to a PDF whose text is read back and searched. Dates are compared with the server's clock
 * where the screen takes them from the server.
 */
#include "module/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/db/Query.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Screenshot.h"
#include "tests/module/test_erro_support.h"

#include <QCursor>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

namespace {

class InconsistenciasTest : public testsupport::ModuleSessionTest {
protected:
    void SetUp() override
    {
        // The base comes first: it opens the session that setCompany writes to.
        ModuleSessionTest::SetUp();
        // Stored in mixed case, while the screen and the report are expected to show the name in
        // capitals.
        tdb.exec(QStringLiteral("INSERT INTO vorta_fis.empresa (codigo_empresa, razao_social)"
                                " VALUES (1, 'Frigorífico Santa Clara Ltda')"));
        setCompany(1);
    }
    void setCompany(int code)
    {
        // The last argument, false, makes the setting last for the whole session instead of ending
        // with the transaction.
        sessionExec(QStringLiteral("select set_config('vorta.empresa', '%1', false)").arg(code));
    }
    // Rows go through the session's own view, as the accounting leaves them.
    void addRows(int count, const QString& descricao, const QString& data = QStringLiteral("2026-12-10"))
    {
        // Row g gets key 1000 + g, so a count of 150 gives keys 1001 to 1150 and documents DOC-1
        // to DOC-150. The description is pasted into the SQL as it is, so it must hold neither an
        // apostrophe nor a placeholder such as %1.
        sessionExec(QStringLiteral("INSERT INTO vorta_fis.inconsistencia_contabilizacao"
                                   " (codigo_empresa, data, chave, especie, documento, descricao_erro)"
                                   " SELECT 1, '%1'::timestamp, 1000 + g, 'ESPECIE ' || g, 'DOC-' || g, '%2'"
                                   "   FROM generate_series(1, %3) g").arg(data, descricao).arg(count));
    }
    // Asks the server, because the station's date may differ from it.
    QString serverToday() { return sessionScalar(QStringLiteral("select to_char(localtimestamp, 'DD/MM/YYYY')")); }

    std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia> openScreen()
    {
        return std::make_unique<TF_ProcessarContabilizacaoInconsistencia>();
    }
    QString printToPdf(TF_ProcessarContabilizacaoInconsistencia& screen, const QString& name)
    {
        // Kept with the test artifacts, so a reviewer can look at the page.
        const QString artifacts = qEnvironmentVariable("TEST_ARTIFACTS");
        // Falls back to the temporary folder when TEST_ARTIFACTS is unset or its folder cannot be
        // created.
        screen.arquivoImpressao = artifacts.isEmpty() || !QDir().mkpath(artifacts)
            ? pdfDir.filePath(name) : QDir(artifacts).filePath(name);
        // A file left by an earlier run would satisfy the existence check below.
        QFile::remove(screen.arquivoImpressao);
        screen.B_ImprimeClick();
        EXPECT_TRUE(QFileInfo::exists(screen.arquivoImpressao));
        return testsupport::pdfText(screen.arquivoImpressao);
    }

    // Removed together with its files when the fixture is destroyed.
    QTemporaryDir pdfDir;
};

} // namespace

TEST_F(InconsistenciasTest, EmptyListShowsAnEmptyGridWithCountZero)
{
    auto screen = openScreen();
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(screen->B_Imprime->text(), QStringLiteral("&Imprime"));
    EXPECT_EQ(screen->B_Imprime->toolTip(), QStringLiteral("Imprimir o relatório"));
    // The query is already open although the screen has not been shown.
    EXPECT_TRUE(screen->Q_Inconsistencia->active());
    EXPECT_EQ(screen->cxGrid1->model()->rowCount(), 0);
    EXPECT_EQ(screen->lblTotal->text(), QStringLiteral("Total:0"));
    const QStringList titles{"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"};
    // Widths for the first five columns; the sixth, the description, has its title checked but not
    // its width.
    const int widths[] = {76, 74, 69, 126, 146};
    for (int i = 0; i < titles.size(); ++i)
        EXPECT_EQ(screen->cxGrid1->model()->headerData(i, Qt::Horizontal).toString(), titles[i]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(screen->cxGrid1->columnWidth(i), widths[i]) << i;
    screen->show();
    ui::saveScreenshot(screen.get(), QStringLiteral("TF_ProcessarContabilizacaoInconsistencia_vazia"));
}

// Company 0 stands for no single company and reads "<Todas>". Both ends of the period are the
// server's current day.
TEST_F(InconsistenciasTest, CompanyAndPeriodComeFromTheServer)
{
    const struct { int company; const char* expected; } cases[] = {
        {1, "FRIGORÍFICO SANTA CLARA LTDA"},
        {0, "<Todas>"},
    };
    for (const auto& c : cases) {
        // Must precede openScreen, which reads the company once at construction.
        setCompany(c.company);
        auto screen = openScreen();
        EXPECT_EQ(screen->sEmpresaContabil, QString::fromUtf8(c.expected));
        EXPECT_EQ(screen->sPeriodoContabil, serverToday() + QStringLiteral(" a ") + serverToday());
    }
}

TEST_F(InconsistenciasTest, RowsComeInDateAndSpeciesOrderAndTheCountUsesThousands)
{
    // The later date is inserted first, so finding "Primeira" in row 0 proves the sorting.
    // Together 1233 + 1 rows make 1234, enough digits for the thousands point in "1.234".
    addRows(1233, QStringLiteral("Conta sem classificação"), QStringLiteral("2026-12-11"));
    addRows(1, QStringLiteral("Primeira"), QStringLiteral("2026-12-01"));
    auto screen = openScreen();
    EXPECT_EQ(screen->lblTotal->text(), QStringLiteral("Total:1.234"));
    auto* model = screen->cxGrid1->model();
    EXPECT_EQ(model->index(0, 5).data().toString(), QStringLiteral("Primeira"));
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("01/12/2026"));
    // Same date: ordered by species text.
    EXPECT_EQ(model->index(1, 3).data().toString(), QStringLiteral("ESPECIE 1"));
    // Text order, not number order: "ESPECIE 10" comes before "ESPECIE 2".
    EXPECT_EQ(model->index(2, 3).data().toString(), QStringLiteral("ESPECIE 10"));
}

TEST_F(InconsistenciasTest, LongDescriptionIsCutInTheGridAndPrintedWhole)
{
    QString longText;
    // Each piece, such as "parte01 ", has 8 characters, so the loop stops after 38 pieces at 304.
    // With the 10 of the end mark the text has 314 characters, and the mark lies well beyond the
    // grid's cut at 250.
    for (int i = 1; longText.size() < 300; ++i)
        longText += QStringLiteral("parte%1 ").arg(i, 2, 10, QChar('0'));
    longText += QStringLiteral("FIMDOTEXTO");
    addRows(1, longText);
    auto screen = openScreen();
    const QString inGrid = screen->cxGrid1->model()->index(0, 5).data().toString();
    EXPECT_EQ(inGrid, longText.left(250));

    const QString pdf = printToPdf(*screen, QStringLiteral("TF_ProcessarContabilizacaoInconsistencia_Relatorio.pdf"));
    // pdfText gives an empty text when pdftotext fails, which would make the searches below
    // misleading.
    ASSERT_FALSE(pdf.isEmpty());
    QString flat = pdf;
    // The layout text pads columns with spaces and breaks lines; folding each run into one space
    // lets a whole row be matched as a single phrase.
    flat.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    EXPECT_TRUE(flat.contains(QStringLiteral("Relação Inconsistências Contabilização")));
    EXPECT_TRUE(flat.contains(QStringLiteral("Empresa: FRIGORÍFICO SANTA CLARA LTDA")));
    EXPECT_TRUE(flat.contains(QStringLiteral("Período: ") + serverToday() + QStringLiteral(" a ")));
    for (const char* title : {"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"})
        EXPECT_TRUE(flat.contains(QString::fromUtf8(title))) << title;
    EXPECT_TRUE(flat.contains(QStringLiteral("1 10/12/2026 1001 ESPECIE 1 DOC-1 parte01")));
    EXPECT_TRUE(flat.contains(QStringLiteral("FIMDOTEXTO"))) << "the whole description is printed";
    EXPECT_TRUE(flat.contains(QStringLiteral("parte30")));
    EXPECT_TRUE(flat.contains(QStringLiteral("Vorta - Sistemas Corporativos - RB")));
    // The issue date is compared with the station's clock, unlike the period, which follows the
    // server's.
    EXPECT_TRUE(flat.contains(QStringLiteral("Emissão: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
    EXPECT_TRUE(flat.contains(QStringLiteral("Pag.: 1")));
}

TEST_F(InconsistenciasTest, LongReportRunsOverPagesWithNumbers)
{
    addRows(150, QStringLiteral("Lançamento sem conta de contrapartida"));
    auto screen = openScreen();
    const QString pdf = printToPdf(*screen, QStringLiteral("TF_ProcessarContabilizacaoInconsistencia_Relatorio_longo.pdf"));
    // pdftotext ends each page with a form feed. Skipping empty parts drops the piece after the
    // last one, so the list has one entry per page.
    const QStringList pages = pdf.split(QChar('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 3);
    for (int i = 0; i < pages.size(); ++i) {
        // Page i of the list must carry number i + 1 and repeat the report's title.
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Pag.: %1").arg(i + 1))) << i;
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Relação Inconsistências Contabilização"))) << i;
    }
    // The first, a middle and the last row: DOC-1, DOC-75 and DOC-150.
    for (int key : {1001, 1075, 1150})
        EXPECT_TRUE(pdf.contains(QStringLiteral("DOC-%1").arg(key - 1000))) << key;
}

TEST_F(InconsistenciasTest, PrintingWithoutAPrinterIsAnError)
{
    // With a default printer the report would go to paper instead of failing.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this station has a default printer";
    auto screen = openScreen();
    EXPECT_THROW(screen->B_ImprimeClick(), std::runtime_error);
    // Qt returns null when no override cursor is left, so the one set for printing must be taken
    // off even though an exception ends it.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor is restored";
}
