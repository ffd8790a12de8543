// Spreadsheet and PDF exports, the export dialog, the print-options guard
// and opening a finished spreadsheet.
#include "framework/C_Print_Form5.h"
#include "framework/U_RelatorioExportar.h"
#include "tests/report/report_db_fixture.h"
#include "tests/report/report_support.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace reportsupport;

namespace {

// Gives each test an open query over three rows, an empty temporary folder and a Brazilian locale.
// In the sheets, row 1 holds the titles and codigo 1 to 3 fall in rows 2 to 4; the columns run
// from A (codigo) and B (peso) to E (numero_texto) and F (data_texto).
class ExportTest : public ReportDbTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the table and the query below use the test
        // database.
        ReportDbTest::SetUp();
        tdb.exec("create table exporta (codigo integer, peso numeric(8,2), abate timestamp(0), texto varchar(40),"
                 " numero_texto varchar(10), data_texto varchar(20))");
        // One full row, one with nulls in the typed columns, and one with quotes and a text that
        // is no number. The last two columns hold numbers and dates as text, which the two exports
        // treat differently.
        tdb.exec("insert into exporta values"
                 " (1, 250.50, '2026-12-01 08:30:00', 'Boi O''Brien', '5,5', '10/12/2026'),"
                 " (2, null, null, null, '1.234,75', 'sem data'),"
                 " (3, 90.25, '2026-12-03 00:00:00', 'Vaca \"mansa\"', 'abc', '03/12/2026 14:05:00')");
        q = std::make_unique<db::Query>(&conn);
        q->setSql("select * from exporta order by codigo");
        q->open();
        // The sample texts use a decimal comma and a point for thousands, as in 1.234,75. The
        // default locale is shared by the whole process, so TearDown sets it to C again.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        // The query refers to the connection, so it is released before the base fixture takes its
        // own things down.
        q.reset();
        ReportDbTest::TearDown();
    }

    // Finds a cell in entries such as "A1|s|CODIGO" and returns what follows the reference, here
    // "s|CODIGO". The letter tells text (s), number (n) or date (d). Including the bar in the
    // search keeps A1 from matching A10.
    static QString cell(const QStringList& cells, const QString& ref)
    {
        for (const QString& c : cells)
            if (c.startsWith(ref + '|'))
                return c.mid(ref.size() + 1);
        // A cell missing from the sheet reads as an empty string, which is how the tests check for
        // nulls and for columns left out.
        return {};
    }

    std::unique_ptr<db::Query> q;
    QTemporaryDir dir;
};

} // namespace

// This export goes by the column type in the database: the numeric and timestamp columns become
// numbers and dates, while a varchar stays text whatever it holds.
TEST_F(ExportTest, TypedExportWritesNumbersDatesAndTextsByColumnType)
{
    TF_Print_Form5 form;
    // Answers are queued before the call, because the question comes up while the export is still
    // running.
    scripted.answer(QMessageBox::No);   // do not open the sheet
    const QString file = dir.filePath("tipos.xlsx");
    form.exportar_excel2(*q, file);

    ASSERT_TRUE(QFile::exists(file));
    const QStringList cells = xlsxCells(file);
    EXPECT_TRUE(cells.contains("sheet|Relatório"));
    EXPECT_EQ(cell(cells, "A1"), "s|CODIGO");
    EXPECT_EQ(cell(cells, "F1"), "s|DATA_TEXTO");
    EXPECT_EQ(cell(cells, "A2"), "n|1");
    EXPECT_EQ(cell(cells, "B2"), "n|250.5");
    // Dates are stored as day numbers with the time as a fraction: 08:30 is 8.5 / 24 = 0.354166…,
    // so only the first digits are compared.
    EXPECT_TRUE(cell(cells, "C2").startsWith("d|46357.354"));   // 01/12/2026 08:30
    EXPECT_EQ(cell(cells, "D2"), "s|Boi O'Brien");
    // A text of digits stays text in this export.
    EXPECT_EQ(cell(cells, "E2"), "s|5,5");
    EXPECT_EQ(cell(cells, "D4"), "s|Vaca \"mansa\"");
    // Nulls are empty cells, never a 0 or the zero date.
    EXPECT_EQ(cell(cells, "B3"), "");
    EXPECT_EQ(cell(cells, "C3"), "");

    ASSERT_EQ(scripted.records().size(), 1);
    EXPECT_EQ(scripted.records()[0].title, ".:: Processo Concluído ::.");
    EXPECT_EQ(scripted.records()[0].text, "Exportação concluída! \r\nDeseja visualizar a planilha?");
}

// This export looks at the text of each value instead of the column type, so the varchar columns E
// and F give numbers and dates wherever they can be read as such, and stay text otherwise.
TEST_F(ExportTest, ExportByTextReadsLocalNumbersAndDatesAndLimitsColumns)
{
    TF_Print_Form5 form;
    const QString file = dir.filePath("texto.xlsx");
    // A column limit of 0 exports all the columns; the second call below passes 2 and keeps only A
    // and B.
    form.exportar_excel(*q, file, 0);
    const QStringList cells = xlsxCells(file);
    EXPECT_EQ(cell(cells, "E2"), "n|5.5");
    EXPECT_EQ(cell(cells, "E3"), "n|1234.75");
    EXPECT_EQ(cell(cells, "E4"), "s|abc");
    EXPECT_EQ(cell(cells, "F2"), "d|46366");        // 10/12/2026
    // 14:05 is 14.083 / 24 = 0.5868 of a day.
    EXPECT_TRUE(cell(cells, "F4").startsWith("d|46359.58"));
    EXPECT_EQ(cell(cells, "F3"), "s|sem data");
    ASSERT_FALSE(scripted.records().isEmpty());
    EXPECT_EQ(scripted.records().last().text, "Relatório exportado com sucesso");

    const QString two = dir.filePath("duas.xlsx");
    form.exportar_excel(*q, two, 2);
    const QStringList limited = xlsxCells(two);
    EXPECT_EQ(cell(limited, "B2"), "n|250.5");
    // Column C is gone altogether, its title as well as its data.
    EXPECT_EQ(cell(limited, "C1"), "");
    EXPECT_EQ(cell(limited, "C2"), "");
}

TEST_F(ExportTest, TextOverTheCellLimitIsCutWithAMarkAndCounted)
{
    tdb.exec("create table longo (codigo integer, texto text)");
    // One text over the limit, one short and one exactly at it. The letter ç takes two bytes in
    // UTF-8, so the first row also shows that the limit counts characters and not bytes.
    tdb.exec("insert into longo values (1, repeat('ç', 40000)), (2, 'curto'), (3, repeat('x', 32767))");
    db::Query longo(&conn);
    longo.setSql("select * from longo order by codigo");
    longo.open();
    TF_Print_Form5 form;
    // Two dialogs follow each other here: the notice about cut texts, then the question about
    // opening the sheet. The answers must be queued in that order.
    scripted.answer(QMessageBox::Ok);
    scripted.answer(QMessageBox::No);   // do not open the sheet
    const QString file = dir.filePath("longo.xlsx");
    form.exportar_excel2(longo, file);
    ASSERT_EQ(scripted.records().size(), 2);
    EXPECT_EQ(scripted.records()[0].text,
              QString::fromUtf8("1 célula(s) com texto acima de 32.767 caracteres foram cortadas e terminam com \"[…]\"."));
    const QStringList cells = xlsxCells(file);
    const QString cortado = cell(cells, "B2");
    // The 2 stands for the "s|" prefix. The mark counts within the limit: 32764 letters plus the
    // three characters of […] make 32767.
    EXPECT_EQ(cortado.size(), 2 + 32767);
    EXPECT_TRUE(cortado.endsWith(QString::fromUtf8("ççç[…]")));
    EXPECT_EQ(cell(cells, "B3"), "s|curto");
    EXPECT_EQ(cell(cells, "B4").size(), 2 + 32767);   // at the limit: kept whole
    EXPECT_TRUE(cell(cells, "B4").endsWith("xxx"));

    // The export by text says both in its one closing message.
    scripted.answer(QMessageBox::Ok);
    form.exportar_excel(longo, dir.filePath("longo-texto.xlsx"), 0);
    // The records go on from the first export, so a total of three means that this one showed a
    // single message.
    ASSERT_EQ(scripted.records().size(), 3);
    EXPECT_EQ(scripted.records()[2].text,
              QString::fromUtf8("Relatório exportado com sucesso\r\n1 célula(s) com texto acima de 32.767 caracteres "
                                "foram cortadas e terminam com \"[…]\"."));
}

// Both formats must ask before replacing a file, and a No must end the export before the old
// content is touched.
TEST_F(ExportTest, AnsweringNoToOverwriteLeavesTheFileUntouched)
{
    TF_Print_Form5 form;
    for (const QString name : {"a.xlsx", "a.pdf"}) {
        const QString file = dir.filePath(name);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("antigo");
        f.close();
        // Drops the records of the previous round, so that the count of one holds for each format.
        scripted.clear();
        scripted.answer(QMessageBox::No);
        if (name.endsWith("xlsx"))
            form.exportar_excel(*q, file, 0);
        else
            form.exportar_pdf(report::BandReport{}, file);
        ASSERT_EQ(scripted.records().size(), 1);
        EXPECT_EQ(scripted.records()[0].text,
                  "O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?");
        QFile again(file);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), QByteArray("antigo"));
    }
}

// The typed export reports the failure in a message of its own and returns normally, while the
// other spreadsheet export and the PDF export throw.
TEST_F(ExportTest, AFolderThatCannotBeWrittenGivesTheMessageAndNoFile)
{
    // A "folder" that is a file cannot be written by anyone, root included.
    const QString folder = dir.filePath("arquivo");
    QFile arquivo(folder);
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    TF_Print_Form5 form;
    form.exportar_excel2(*q, folder + "/x.xlsx");
    ASSERT_EQ(scripted.records().size(), 1);
    EXPECT_EQ(scripted.records()[0].text,
              "Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: Office ou OpenOffice.");
    // The other export lets the error reach the error dialog.
    EXPECT_THROW(form.exportar_excel(*q, folder + "/y.xlsx", 0), std::runtime_error);
    EXPECT_THROW(form.exportar_pdf(report::BandReport{}, folder + "/z.pdf"), std::runtime_error);
    // None of the three attempts may leave a partial or temporary file, hidden ones included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"arquivo"});
}

TEST_F(ExportTest, ExportDialogAppendsPdfOnlyForPdfAndAsksForAPath)
{
    TF_RelatorioExportar dialogo;
    // The dialog only points to the fixture's query, which lives until TearDown, after the dialog
    // is gone.
    dialogo.Q_Registro = q.get();
    dialogo.ppRelatorio.pageHeader.heightMm = [](report::Context&) { return 10.0; };
    dialogo.ppRelatorio.pageHeader.draw = [](report::Context& c, const QRectF& b) {
        c.text(b.topLeft(), {0, 0, 80, 8}, "Relatorio exportado");
    };
    EXPECT_EQ(dialogo.windowTitle(), "Exportar");
    dialogo.show();
    EXPECT_EQ(dialogo.Formato->currentText(), "Excel");

    // The path is still empty, so saving ends with the message and writes nothing.
    dialogo.B_SalvarClick();
    ASSERT_EQ(scripted.records().size(), 1);
    EXPECT_EQ(scripted.records()[0].text, "Não foi informado o caminho para salvar o arquivo. Por favor, verifique!");

    // Typed without an extension, to show what each format does with it: PDF writes saida.pdf,
    // Excel writes saida.
    const QString base = dir.filePath("saida");
    dialogo.caminho->setText(base);
    dialogo.Formato->setCurrentText("PDF");
    dialogo.B_SalvarClick();
    EXPECT_TRUE(QFile::exists(base + ".pdf"));
    EXPECT_FALSE(QFile::exists(base));
    EXPECT_TRUE(pdfText(base + ".pdf").contains("Relatorio exportado"));

    dialogo.Formato->setCurrentText("Excel");
    // Answers the question about opening the finished sheet.
    scripted.answer(QMessageBox::No);
    dialogo.B_SalvarClick();
    EXPECT_TRUE(QFile::exists(base));   // exactly the path typed
    EXPECT_FALSE(QFile::exists(base + ".xlsx"));
    EXPECT_TRUE(xlsxCells(base).contains("A1|s|CODIGO"));
}

namespace {

// A print-options window whose print runs a nested second click.
class JanelaImpressao : public TF_Print_Form5 {
public:
    // Counts the runs of both commands, so a nested one of either kind shows up in the total.
    int impressoes = 0;
    bool falha = false;
    void B_ImprimeClick(QObject*) override
    {
        ++impressoes;
        // Called from inside the running command. If the guard let it through, it would enter this
        // same method again without end.
        ProtegeImprime(B_Imprime);      // a second click while the first runs
        ProtegeVisualiza(B_Visualiza);  // nor may the other command start
        // Thrown only after the nested clicks, while the guard is still held, so the test can see
        // whether an error releases it.
        if (falha)
            throw std::runtime_error("impressora desligada");
    }
    void B_VisualizaClick(QObject*) override { ++impressoes; }
};

} // namespace

// The counter reaches 3 in three steps: the click, the failing print, which is counted before it
// throws, and the final view command. The nested attempts add nothing.
TEST(PrintForm, ASecondClickWhileOneRunsIsIgnoredAndTheGuardResetsAfterAnError)
{
    JanelaImpressao janela;
    EXPECT_EQ(janela.windowTitle(), "Relatorio");
    janela.B_Imprime->click();
    EXPECT_EQ(janela.impressoes, 1);
    EXPECT_FALSE(janela.BotaoClicado);

    janela.falha = true;
    // Called directly and not through click(), since Qt does not support exceptions passing
    // through a signal and its slot.
    EXPECT_THROW(janela.ProtegeImprime(janela.B_Imprime), std::runtime_error);
    EXPECT_FALSE(janela.BotaoClicado);
    janela.falha = false;
    // This command can run only if the error above released the guard, which both commands share.
    janela.ProtegeVisualiza(janela.B_Visualiza);
    EXPECT_EQ(janela.impressoes, 3);
}

TEST(AbrePlanilha, TriesTheOfficeSuiteAndOtherwiseWarns)
{
    ui::ScriptedInteraction scripted;
    QTemporaryDir dir;
    // The path belongs to the whole process, so it is kept here and put back once the second call
    // has started its program.
    const QByteArray path = qgetenv("PATH");
    // No desktop opener and no office suite on the path.
    qputenv("PATH", dir.path().toUtf8());
    AbrePlanilha(dir.filePath("planilha.xlsx"));
    ASSERT_EQ(scripted.records().size(), 1);
    EXPECT_EQ(scripted.records()[0].title, ".:: Advertência ::.");
    EXPECT_EQ(scripted.records()[0].text, "Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\r\n"
                                          "Verifique se algum destes softwares estão instalado!");

    // An office suite on the path gets the file.
    const QString marca = dir.filePath("aberto.txt");
    QFile script(dir.filePath("soffice"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marca).toUtf8());
    script.close();
    // Without the execute permission the script could not be started as a program.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    scripted.clear();
    AbrePlanilha(dir.filePath("planilha.xlsx"));
    qputenv("PATH", path);
    EXPECT_TRUE(scripted.records().isEmpty());
    // The program runs on its own after the call returns, so the test waits for its file, up to
    // 100 times 20 ms, or two seconds.
    for (int i = 0; i < 100 && !QFile::exists(marca); ++i)
        QThread::msleep(20);
    QFile aberto(marca);
    ASSERT_TRUE(aberto.open(QIODevice::ReadOnly));
    // Trimming removes the line break that echo adds.
    EXPECT_EQ(aberto.readAll().trimmed(), ("--calc " + dir.filePath("planilha.xlsx")).toUtf8());
}

TEST_F(ExportTest, ExportReportOpensTheDialogOnTheQueryAndReport)
{
    TF_Print_Form5 form;
    report::BandReport r;
    // An arbitrary value, used to recognise the report inside the dialog.
    r.rowCount = 7;
    // The checks sit in the callback and would be skipped in silence if the dialog never opened;
    // this flag makes that case fail.
    bool aberto = false;
    scripted.onModal("TF_RelatorioExportar", [&](QDialog* d) {
        auto* dialogo = static_cast<TF_RelatorioExportar*>(d);
        aberto = true;
        EXPECT_EQ(dialogo->Q_Registro, q.get());
        EXPECT_EQ(dialogo->ppRelatorio.rowCount, 7);
        EXPECT_EQ(dialogo->NumeroTotalColunas, 3);
        EXPECT_EQ(dialogo->Formato->currentText(), "Excel");
        // Closes the dialog as if cancelled, so nothing is exported.
        return int(QDialog::Rejected);
    });
    form.exportar_relatorio(*q, r, 3);
    EXPECT_TRUE(aberto);
}

// Qt's conversions from text to double accept words such as inf and nan, so a successful
// conversion alone is not enough to make a number cell.
TEST_F(ExportTest, ExportByTextKeepsInfinityAndNotANumberAsText)
{
    // Only finite numbers become number cells; these words are the user's text.
    tdb.exec("create table palavras (n integer, texto varchar(12))");
    tdb.exec("insert into palavras values (1, 'inf'), (2, 'NaN'), (3, '-Infinity'), (4, 'INF'), (5, 'nan'),"
             " (6, '+inf'), (7, '2,5')");
    db::Query palavras(&conn);
    // Only the text is selected, so it lands in column A; n serves just for the order.
    palavras.setSql("select texto from palavras order by n");
    palavras.open();
    TF_Print_Form5 form;
    const QString file = dir.filePath("palavras.xlsx");
    form.exportar_excel(palavras, file, 0);
    const QStringList cells = xlsxCells(file);
    const QStringList textos = {"inf", "NaN", "-Infinity", "INF", "nan", "+inf"};
    // Index 0 is in sheet row 2, below the title, so the six words take A2 to A7 and the ordinary
    // number 2,5 comes in A8.
    for (int i = 0; i < textos.size(); ++i)
        EXPECT_EQ(cell(cells, QStringLiteral("A%1").arg(i + 2)), "s|" + textos[i]);
    EXPECT_EQ(cell(cells, "A8"), "n|2.5");
}
