// Page layout of the band reports: groups on new pages, detail columns,
// headers and footers on every page, empty reports, PDF files.
#include "platform/report/BandReport.h"
#include "tests/report/report_support.h"

#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace reportsupport;

namespace {

// Builds the report that the tests of this suite share or alter: two groups, each starting its own
// page, with every band at a fixed height and drawing a fixed or numbered text that can be
// searched for in the PDF. It is returned by value, so a test can replace single bands or
// callbacks before printing.
report::BandReport twoGroups(int rowsFirst, int rowsSecond)
{
    report::BandReport r;
    r.marginsMm = QMarginsF(10, 10, 10, 10);
    r.groupCount = 2;
    r.newPagePerGroup = true;
    r.columns = 3;
    // Captures by value, because the report outlives this function's parameters.
    r.groupRowCount = [=](int g) { return g == 0 ? rowsFirst : rowsSecond; };
    // Turns a plain number into the height callback a band expects. The inner lambda holds its own
    // copy of h, so it stays valid after the return.
    auto fixed = [](qreal h) { return [h](report::Context&) { return h; }; };
    r.pageHeader.heightMm = fixed(10);
    r.pageHeader.draw = [](report::Context& c, const QRectF& b) { c.text(b.topLeft(), {0, 0, 100, 8}, "Cabecalho"); };
    r.groupHeader.heightMm = fixed(8);
    r.groupHeader.draw = [](report::Context& c, const QRectF& b) {
        c.text(b.topLeft(), {0, 0, 100, 8}, QStringLiteral("Grupo %1").arg(c.group));
    };
    r.columnHeader.heightMm = fixed(6);
    r.columnHeader.draw = [](report::Context& c, const QRectF& b) { c.text(b.topLeft(), {0, 0, 50, 6}, "Titulo"); };
    r.detail.heightMm = fixed(5);
    r.detail.draw = [](report::Context& c, const QRectF& b) {
        // Rows count from 0 and are padded to three digits, so row 7 of group 0 prints L0-007. The
        // counts by regular expression need exactly three digits, which holds for up to 1000 rows
        // in a group.
        c.text(b.topLeft(), {0, 0, 50, 5}, QStringLiteral("L%1-%2").arg(c.group).arg(c.row, 3, 10, QChar('0')));
    };
    r.groupFooter.heightMm = fixed(8);
    r.groupFooter.draw = [](report::Context& c, const QRectF& b) {
        c.text(b.topLeft(), {0, 0, 100, 8}, QStringLiteral("Fim do grupo %1").arg(c.group));
    };
    r.summary.heightMm = fixed(8);
    r.summary.draw = [](report::Context& c, const QRectF& b) { c.text(b.topLeft(), {0, 0, 100, 8}, "Resumo final"); };
    r.pageFooter.heightMm = fixed(8);
    r.pageFooter.draw = [](report::Context& c, const QRectF& b) {
        c.text(b.topLeft(), {0, 0, 100, 8}, QStringLiteral("Rodape pagina %1").arg(c.page));
    };
    return r;
}

QString pageText(const QString& pdf, int page)
{
    return pdfText(pdf, page);
}

} // namespace

// The long first group takes three pages and the four rows of the second fit on one, which gives
// the four pages checked below.
TEST(BandReport, GroupsStartNewPagesAndRowsFlowAcrossColumnsAndPages)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("grupos.pdf");
    // 277 mm of page minus header and footer leave room for about 50 lines
    // of 5 mm: 400 rows in 3 columns need 134 lines, three pages.
    const int pages = twoGroups(400, 4).printToPdf(pdf);
    // The returned count is compared with the file itself; the assertion after it stops the test,
    // since the later checks read pages 1 to 4.
    EXPECT_EQ(pages, pdfPages(pdf));
    ASSERT_EQ(pages, 4);

    const QString first = pageText(pdf, 1);
    EXPECT_TRUE(first.contains("Grupo 0"));
    // Left to right, then down: the first line holds rows 0, 1 and 2.
    EXPECT_TRUE(first.contains(QRegularExpression("L0-000\\s+Titulo|L0-000\\s+L0-001\\s+L0-002")))
        << first.toStdString();
    EXPECT_TRUE(first.contains(QRegularExpression("L0-000\\s+L0-001\\s+L0-002")));
    EXPECT_TRUE(first.contains("Rodape pagina 1"));
    // Every page repeats the page header and the column titles.
    const QString second = pageText(pdf, 2);
    EXPECT_TRUE(second.contains("Cabecalho"));
    EXPECT_TRUE(second.contains("Titulo"));
    // The group header prints only where its group starts. The search is case sensitive, so the
    // footer text "Fim do grupo 0" would not count as "Grupo 0".
    EXPECT_FALSE(second.contains("Grupo 0"));
    const QString third = pageText(pdf, 3);
    EXPECT_TRUE(third.contains("L0-399"));
    EXPECT_TRUE(third.contains("Fim do grupo 0"));
    // About 99 of the 134 lines fit on the first two pages, so the third has room left after some
    // 35 lines. Only newPagePerGroup keeps the second group off it.
    EXPECT_FALSE(third.contains("Grupo 1"));
    const QString last = pageText(pdf, 4);
    EXPECT_TRUE(last.contains("Grupo 1"));
    EXPECT_TRUE(last.contains("L1-003"));
    EXPECT_TRUE(last.contains("Fim do grupo 1"));
    // The summary follows the last group's footer on the same page instead of opening a fifth one.
    EXPECT_TRUE(last.contains("Resumo final")) << last.toStdString();
    EXPECT_TRUE(last.contains("Rodape pagina 4"));
    // Every row printed exactly once.
    const QString all = pdfText(pdf);
    // A row lost at a page break would give 399 here, and one printed on both sides of the break
    // 401.
    EXPECT_EQ(all.count(QRegularExpression("L0-\\d{3}")), 400);
    EXPECT_EQ(all.count(QRegularExpression("L1-\\d{3}")), 4);
}

// With no detail rows at all, each group still opens its page, so two groups give two pages.
TEST(BandReport, EmptyGroupsStillPrintHeadersTitlesAndFooters)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("vazio.pdf");
    EXPECT_EQ(twoGroups(0, 0).printToPdf(pdf), 2);
    const QString text = pdfText(pdf);
    EXPECT_EQ(text.count("Cabecalho"), 2);
    EXPECT_EQ(text.count("Titulo"), 2 * 3);   // one per column
    EXPECT_TRUE(text.contains("Fim do grupo 1"));
    EXPECT_TRUE(text.contains("Rodape pagina 2"));
}

// Expected pages: the rows of group 0, its summary, then group 1. The second group adds no summary
// page because its height is zero.
TEST(BandReport, GroupSummaryGetsItsOwnPageAndIsSkippedWhenEmpty)
{
    QTemporaryDir dir;
    report::BandReport r = twoGroups(3, 3);
    r.groupSummaryOnNewPage = true;
    // The height is asked with the group in the context, so one callback can give 20 mm to group 0
    // and 0 to group 1, which drops that band.
    r.groupSummary.heightMm = [](report::Context& c) { return c.group == 0 ? 20.0 : 0.0; };
    r.groupSummary.draw = [](report::Context& c, const QRectF& b) {
        c.text(b.topLeft(), {0, 0, 100, 8}, QStringLiteral("Distribuicao %1").arg(c.group));
    };
    const QString pdf = dir.filePath("resumo.pdf");
    ASSERT_EQ(r.printToPdf(pdf), 3);
    EXPECT_TRUE(pageText(pdf, 2).contains("Distribuicao 0"));
    // Three rows fill a single line, so the summary would have fitted under them; the absence of
    // rows here shows that the page break was made on request.
    EXPECT_FALSE(pageText(pdf, 2).contains("L0-"));
    EXPECT_TRUE(pageText(pdf, 3).contains("Grupo 1"));
    EXPECT_FALSE(pdfText(pdf).contains("Distribuicao 1"));
}

// Recording lays out the pages without a printer or a file and must come to the same four pages as
// printing this report does.
TEST(BandReport, RecordedPagesMatchThePrintedOnes)
{
    const report::BandReport r = twoGroups(400, 4);
    EXPECT_EQ(r.record().size(), 4u);
}

TEST(BandReport, PdfInAFolderThatCannotBeWrittenFailsAndLeavesNothing)
{
    QTemporaryDir dir;
    // A "folder" that is a file cannot be written by anyone, root included.
    QFile arquivo(dir.filePath("arquivo"));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    EXPECT_THROW(twoGroups(3, 3).printToPdf(arquivo.fileName() + "/x.pdf"), std::runtime_error);
    // Hidden files are listed too, so a temporary file left behind under a dotted name would also
    // be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"arquivo"});
}

TEST(BandReport, TheFirstPageHeaderBelongsToTheFirstGroup)
{
    // Groups whose data is read when they are entered: every page header,
    // the first one included, sees its own group's data.
    QTemporaryDir dir;
    report::BandReport r = twoGroups(3, 3);
    // A page header drawn before beforeGroup has run would print this starting value instead of a
    // session.
    QString dados = QStringLiteral("nenhum");
    r.beforeGroup = [&](int g) { dados = QStringLiteral("sessao %1").arg(g); };
    r.pageHeader.draw = [&](report::Context& c, const QRectF& b) {
        c.text(b.topLeft(), {0, 0, 100, 8}, QStringLiteral("Cabecalho %1 grupo %2").arg(dados).arg(c.group));
    };
    const QString pdf = dir.filePath("cabecalho.pdf");
    ASSERT_EQ(r.printToPdf(pdf), 2);
    EXPECT_TRUE(pageText(pdf, 1).contains("Cabecalho sessao 0 grupo 0")) << pageText(pdf, 1).toStdString();
    EXPECT_TRUE(pageText(pdf, 2).contains("Cabecalho sessao 1 grupo 1"));
}

// groupPage counts from 1 and starts again with each group, while page runs through the whole
// report: sheet 4 is page 4 but groupPage 1.
TEST(BandReport, ContinuationPagesKnowTheyContinueTheirGroup)
{
    QTemporaryDir dir;
    report::BandReport r = twoGroups(400, 4);
    r.pageHeader.draw = [](report::Context& c, const QRectF& b) {
        c.text(b.topLeft(), {0, 0, 100, 8}, QStringLiteral("Grupo %1 folha %2").arg(c.group).arg(c.groupPage));
    };
    const QString pdf = dir.filePath("continua.pdf");
    ASSERT_EQ(r.printToPdf(pdf), 4);
    EXPECT_TRUE(pageText(pdf, 1).contains("Grupo 0 folha 1"));
    EXPECT_TRUE(pageText(pdf, 2).contains("Grupo 0 folha 2"));
    EXPECT_TRUE(pageText(pdf, 3).contains("Grupo 0 folha 3"));
    EXPECT_TRUE(pageText(pdf, 4).contains("Grupo 1 folha 1"));
}

TEST(BandReport, AnErrorInTheMiddleSendsNothingToThePrinter)
{
    // A query failing in the second group: the job is abandoned before
    // anything reaches the printer, and the report can be printed again.
    QTemporaryDir dir;
    report::BandReport r = twoGroups(3, 3);
    bool falha = true;
    // Group 0 passes and group 1 throws, so the error comes when part of the report has already
    // been prepared. The flag is captured by reference, so clearing it later lets the same report
    // succeed.
    r.beforeGroup = [&](int g) {
        if (g == 1 && falha)
            throw std::runtime_error("consulta falhou");
    };
    const QString pdf = dir.filePath("falha.pdf");
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    impressora.setOutputFileName(pdf);
    EXPECT_THROW(r.print(impressora), std::runtime_error);
    // The output file would exist as soon as painting on the printer had begun, so its absence
    // shows that nothing was sent.
    EXPECT_FALSE(QFile::exists(pdf));
    falha = false;
    EXPECT_EQ(r.print(impressora), 2);
    EXPECT_EQ(pdfPages(pdf), 2);
}

TEST(BandReport, APrinterGetsTheChosenPagesAndCopies)
{
    QTemporaryDir dir;
    const report::BandReport r = twoGroups(400, 4);
    struct Caso {
        // First page, last page and copies. A first page of 0 leaves the printer's range unset,
        // which prints everything.
        int de, ate, copias;
        QStringList paginas;   // footers of the sheets, in order
    };
    // A range past the end is cut to the pages that exist: 4 to 9 prints only page 4. Copies come
    // out as whole sets, so pages 1 and 2 twice give 1, 2, 1, 2.
    const Caso casos[] = {
        {0, 0, 1, {"1", "2", "3", "4"}},
        {2, 3, 1, {"2", "3"}},
        {4, 9, 1, {"4"}},
        {1, 2, 2, {"1", "2", "1", "2"}},
    };
    for (const Caso& caso : casos) {
        const QString pdf = dir.filePath(QStringLiteral("paginas-%1-%2-%3.pdf").arg(caso.de).arg(caso.ate).arg(caso.copias));
        QPrinter impressora(QPrinter::HighResolution);
        impressora.setOutputFormat(QPrinter::PdfFormat);
        impressora.setOutputFileName(pdf);
        if (caso.de > 0) {
            impressora.setPrintRange(QPrinter::PageRange);
            impressora.setFromTo(caso.de, caso.ate);
        }
        impressora.setCopyCount(caso.copias);
        // The return value counts sheets sent, copies included: pages 1 to 2 in two copies return
        // 4.
        EXPECT_EQ(r.print(impressora), caso.paginas.size());
        ASSERT_EQ(pdfPages(pdf), caso.paginas.size()) << pdf.toStdString();
        // Sheets keep the page number they have in the full report, so the first sheet of the
        // range 2 to 3 still says page 2.
        for (int i = 0; i < caso.paginas.size(); ++i)
            EXPECT_TRUE(pageText(pdf, i + 1).contains("Rodape pagina " + caso.paginas[i])) << pdf.toStdString() << " " << i;
    }
}
