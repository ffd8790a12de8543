// Listings built from a grid's columns: portrait or landscape, dropped
// columns, hidden columns, empty data; the preview window.
#include "framework/C_EntryGrid5.h"
#include "framework/U_Listagem5.h"
#include "framework/U_Preview.h"
#include "platform/db/DatasetModel.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Screenshot.h"
#include "tests/report/report_db_fixture.h"
#include "tests/report/report_support.h"

#include <QComboBox>
#include <QLabel>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace reportsupport;

namespace {

// Each test gets its own table of 60 rows, read through one query and one model that the grids
// share. The columns cover an integer, texts, a numeric and a timestamp, because the listing
// aligns a column by the kind of value it holds.
class ListagemTest : public ReportDbTest {
protected:
    void SetUp() override
    {
        ReportDbTest::SetUp();
        tdb.exec("create table bois (id integer, nome varchar(40), peso numeric(8,2), abate timestamp(0), obs varchar(80))");
        // Row g weighs 200 + g, so weights run from 201 to 260, and "Boi 60" is the last row in id
        // order.
        tdb.exec("insert into bois select g, 'Boi ' || g, 200 + g, '2026-12-01', 'Obs ' || g"
                 " from generate_series(1, 60) g");
        q = std::make_unique<db::Query>(&conn);
        q->setSql("select * from bois order by id");
        q->open();
        // The second text of each pair is the column title, which the tests expect to find again
        // as the listing's column title.
        model = std::make_unique<db::DatasetModel>(
            q.get(), QVector<db::GridColumn>{{"id", "Código"}, {"nome", "Nome"}, {"peso", "Peso"},
                                             {"abate", "Abate"}, {"obs", "Observação"}});
    }
    void TearDown() override
    {
        // The model was built on the raw pointer q.get(), so it goes before the query; both go
        // before the base class tears down its own state.
        model.reset();
        q.reset();
        ReportDbTest::TearDown();
    }

    // A grid of the given column widths (screen pixels).
    template <typename View>
    std::unique_ptr<View> grid(const QList<int>& widths)
    {
        // The model is set first because a table view has no columns to size until then. The view
        // doesn't take ownership of the model, so a grid must not be used after TearDown has freed
        // it.
        auto v = std::make_unique<View>();
        v->setModel(model.get());
        for (int i = 0; i < widths.size(); ++i)
            v->setColumnWidth(i, widths[i]);
        return v;
    }

    // Gives the titles in the order of l.colunas, so one comparison checks both which columns were
    // kept and their sequence.
    QStringList titulos(const TF_Listagem5& l) const
    {
        QStringList t;
        for (const auto& c : l.colunas)
            t << c.titulo;
        return t;
    }

    std::unique_ptr<db::Query> q;
    std::unique_ptr<db::DatasetModel> model;
    QTemporaryDir dir;
};

} // namespace

TEST_F(ListagemTest, ColumnsThatFitStayPortraitSideBySide)
{
    // With 10 pixels between columns the left edges come to 1, 71, 231, 321 and 431. The last
    // column ends at 431 + 150 = 581, within the 718 pixels of a portrait page.
    auto g = grid<ui::DBGrid>({60, 150, 80, 100, 150});
    TF_Listagem5 l;
    l.CriaRelatorio(g.get());
    l.QRLabel1 = "Listagem Bois";
    EXPECT_EQ(l.orientacao, QPageLayout::Portrait);
    EXPECT_EQ(titulos(l), QStringList({"Código", "Nome", "Peso", "Abate", "Observação"}));
    EXPECT_EQ(l.colunas[0].esquerda, 1);
    // The first column starts at 1 and is 60 wide: 1 + 60 + 10 = 71.
    EXPECT_EQ(l.colunas[1].esquerda, 71);   // 10 pixels after the previous one
    // Numbers right, texts and dates left in a data grid.
    EXPECT_EQ(l.colunas[0].alinhamento, Qt::AlignRight);
    EXPECT_EQ(l.colunas[2].alinhamento, Qt::AlignRight);
    EXPECT_EQ(l.colunas[1].alinhamento, Qt::AlignLeft);
    EXPECT_EQ(l.colunas[3].alinhamento, Qt::AlignLeft);

    const QString pdf = dir.filePath("retrato.pdf");
    const int paginas = l.relatorio().printToPdf(pdf);
    // The count that printToPdf returns is held against the pages really found in the written
    // file.
    EXPECT_EQ(paginas, pdfPages(pdf));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("Listagem Bois"));
    // The pattern takes any run of white space between the titles: it fixes their order, not the
    // gaps that text extraction leaves.
    EXPECT_TRUE(text.contains(QRegularExpression("Código\\s+Nome\\s+Peso\\s+Abate\\s+Observação")));
    // The last row of the query must be there, so the listing ran through the whole dataset.
    EXPECT_TRUE(text.contains("Boi 60"));
    EXPECT_TRUE(text.contains("VORTA - Sistemas Corporativos"));
    EXPECT_TRUE(text.contains("Emissão:"));
    EXPECT_TRUE(text.contains(QRegularExpression("Página:\\s+1")));
    firstPagePng(pdf, "listagem_retrato");
}

TEST_F(ListagemTest, TheFirstColumnThatDoesNotFitTurnsThePageAndWiderOnesAreDropped)
{
    // 718 pixels fit in portrait, 1047 in landscape.
    auto g = grid<QTableView>({300, 300, 300, 500, 100});
    // The columns would end at 301, 611 and 921. The third passes 718, which turns the page; it
    // still fits in 1047. The next would start at 931 and end at 1431, so it is skipped, and the
    // last takes that same start and ends at 1031.
    TF_Listagem5 l;
    l.CriaRelatorio(g.get());
    EXPECT_EQ(l.orientacao, QPageLayout::Landscape);
    EXPECT_EQ(l.deslocamentoRodape, 328);
    // "Abate" (ends at 1431) is dropped; "Observação" still fits after "Peso".
    EXPECT_EQ(titulos(l), QStringList({"Código", "Nome", "Peso", "Observação"}));
    // Grid views put texts and dates on the right as well.
    EXPECT_EQ(l.colunas[1].alinhamento, Qt::AlignRight);

    const QString pdf = dir.filePath("paisagem.pdf");
    l.relatorio().printToPdf(pdf);
    const QString info = run("pdfinfo", {pdf});
    // 842 x 595 points is A4 lying on its side, so the orientation reached the file and not just
    // the listing's field.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+842 x 595")) ) << info.toStdString();
    const QString text = pdfText(pdf);
    // No row's text holds this word, so finding it could only mean that the dropped column's title
    // was printed.
    EXPECT_FALSE(text.contains("Abate"));
    EXPECT_TRUE(text.contains("Obs 1"));
    firstPagePng(pdf, "listagem_paisagem");
}

TEST_F(ListagemTest, BandedViewsLeaveHiddenColumnsOutOtherGridsPrintThem)
{
    auto banded = grid<QTableView>({60, 150, 80, 100, 150});
    // Column 1 is "Nome". The same view then goes through both calls, so the difference in columns
    // comes from the method called and not from the grid.
    banded->setColumnHidden(1, true);
    TF_Listagem5 a;
    a.CriaRelatorioBanded(banded.get());
    EXPECT_EQ(titulos(a), QStringList({"Código", "Peso", "Abate", "Observação"}));
    TF_Listagem5 b;
    b.CriaRelatorio(banded.get());
    EXPECT_EQ(titulos(b).size(), 5);
}

TEST_F(ListagemTest, AnEmptyListPrintsHeaderTitlesAndFooter)
{
    // The model keeps pointing at the same query object, so the query is closed, given new SQL and
    // reopened instead of being replaced. Ids start at 1, hence the condition matches no row.
    q->close();
    q->setSql("select * from bois where id < 0");
    q->open();
    auto g = grid<ui::DBGrid>({60, 150, 80, 100, 150});
    TF_Listagem5 l;
    l.CriaRelatorio(g.get());
    l.QRLabel1 = "Listagem Vazia";
    const QString pdf = dir.filePath("vazia.pdf");
    // No rows still means one page, not zero.
    EXPECT_EQ(l.relatorio().printToPdf(pdf), 1);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("Listagem Vazia"));
    EXPECT_TRUE(text.contains("Observação"));
    EXPECT_TRUE(text.contains("Emissão:"));
}

TEST_F(ListagemTest, AGridWithoutDatasetGivesAnEmptyPage)
{
    // This view never gets a model, so there is nothing to take columns or data from; the call
    // must cope with that and leave both empty.
    QTableView solta;
    TF_Listagem5 l;
    l.CriaRelatorio(&solta);
    EXPECT_EQ(l.DataSet, nullptr);
    EXPECT_TRUE(l.colunas.isEmpty());
}

TEST_F(ListagemTest, PreviewPagesZoomsAndKeys)
{
    auto g = grid<ui::DBGrid>({60, 150, 80, 100, 150});
    // Adds 90 rows to the 60, enough for the three pages that the paging checks below need. The
    // new rows have a null "obs", so the listing also meets null values.
    tdb.exec("insert into bois select g, 'Boi ' || g, 200, '2026-12-01', null from generate_series(61, 150) g");
    // The query was opened before the insert and must run again to see the new rows.
    q->refresh();
    TF_Listagem5 l;
    l.CriaRelatorio(g.get());
    const report::BandReport r = l.relatorio();
    // The page count comes from recording the report itself, which gives the preview a figure to
    // match that was not read from the preview.
    const int paginas = int(r.record().size());
    ASSERT_GE(paginas, 3);

    // The checks sit inside the handler, which runs during Execute. Without this flag the test
    // would pass if the window never opened.
    bool visto = false;
    scripted.onModal("TF_Preview", [&](QDialog* d) {
        auto* p = static_cast<TF_Preview*>(d);
        visto = true;
        EXPECT_TRUE(p->Executed);
        EXPECT_EQ(p->windowTitle(), "Visualização");
        // A listing opens zoomed to the whole page.
        EXPECT_EQ(p->cbZoom->currentText(), "Página Inteira");
        EXPECT_EQ(p->ppViewer1->zoomMode(), report::PageViewer::ZoomMode::WholePage);
        EXPECT_EQ(p->ppViewer1->pageCount(), paginas);
        EXPECT_EQ(p->NumEdit1->text(), "1");
        EXPECT_EQ(p->L_Status->text(), QStringLiteral("Página 1 de %1").arg(paginas));
        p->B_Proxima->click();
        EXPECT_EQ(p->NumEdit1->text(), "2");
        // Ctrl+End and Ctrl+Home are sent to the page number box, yet they must move the viewer to
        // the last and first page.
        QTest::keyClick(p->NumEdit1, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(p->ppViewer1->currentPage(), paginas);
        QTest::keyClick(p->NumEdit1, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(p->ppViewer1->currentPage(), 1);
        p->NumEdit1->setText("2");
        QTest::keyClick(p->NumEdit1, Qt::Key_Return);
        EXPECT_EQ(p->ppViewer1->currentPage(), 2);
        p->NumEdit1->setText("999");
        // Setting the text moves no focus, so the exit handler is called directly. A number past
        // the end, 999 here, falls back to the last page.
        p->NumEdit1Exit();
        EXPECT_EQ(p->NumEdit1->text(), QString::number(paginas));
        p->cbZoom->setCurrentIndex(5);
        // A change of index made by code doesn't emit the combo box's activated signal, so the
        // handler is called with the same index; entry 5 stands for 50 percent.
        p->cbZoomChange(5);
        EXPECT_EQ(p->ppViewer1->zoomMode(), report::PageViewer::ZoomMode::Percent);
        EXPECT_EQ(p->ppViewer1->zoomPercent(), 50);
        p->cbZoomChange(0);
        ui::saveScreenshot(p, "listagem_preview");
        return int(QDialog::Rejected);
    });
    TF_Preview preview;
    preview.resize(1000, 800);
    preview.Execute(r);
    EXPECT_TRUE(visto);
}

TEST_F(ListagemTest, BrowseScreenPrintsItsGridAsAListingTitledAfterTheWindow)
{
    TF_EntryGrid5 tela;
    tela.setWindowTitle("Bois do Dia");
    // No grid registered: nothing is printed.
    tela.B_PrintClick();
    EXPECT_TRUE(scripted.records().isEmpty());

    // The window is the grid's parent and deletes it; the model stays with the fixture and
    // outlives both.
    auto* grade = new ui::DBGrid(&tela);
    grade->setModel(model.get());
    tela.setGrid(grade);
    QString texto;
    scripted.onModal("TF_Preview", [&](QDialog* d) {
        const QString pdf = dir.filePath("tela.pdf");
        // The report is printed from inside the handler, while the preview still exists. If no
        // preview opened, texto would stay empty and the checks at the end would fail.
        static_cast<TF_Preview*>(d)->Report().printToPdf(pdf);
        texto = pdfText(pdf);
        return int(QDialog::Rejected);
    });
    tela.B_PrintClick();
    EXPECT_TRUE(texto.contains("Listagem Bois do Dia"));
    EXPECT_TRUE(texto.contains("Boi 1"));
}

TEST_F(ListagemTest, ListingPreviewSavesAsPdfAndPrintsTheChosenPagesOnTheChosenPrinter)
{
    auto g = grid<ui::DBGrid>({60, 150, 80, 100, 150});
    tdb.exec("insert into bois select g, 'Boi ' || g, 200, '2026-12-01', null from generate_series(61, 150) g");
    q->refresh();
    TF_Listagem5 l;
    l.CriaRelatorio(g.get());
    l.QRLabel1 = "Listagem de Bois";
    const QString salvo = dir.filePath("salvo");
    const QString impresso = dir.filePath("impresso.pdf");
    // Captured by reference: the preview handler fills it before clicking the print button, so the
    // print dialog's handler, though registered earlier, already sees the real count.
    int paginas = 0;
    QStringList filtros;
    scripted.onModal("QFileDialog", [&](QDialog* d) {
        auto* f = static_cast<QFileDialog*>(d);
        filtros = f->nameFilters();
        EXPECT_EQ(f->defaultSuffix(), "pdf");
        f->selectFile(salvo + ".pdf");
        return int(QDialog::Accepted);
    });
    scripted.onModal("QPrintDialog", [&](QDialog* d) {
        auto* janela = static_cast<QPrintDialog*>(d);
        EXPECT_EQ(janela->maxPage(), paginas);
        QPrinter* impressora = janela->printer();
        // The chosen printer is turned into a PDF file so that the printed pages can be read back.
        // The range 2 to 3 must give exactly two pages.
        impressora->setOutputFormat(QPrinter::PdfFormat);
        impressora->setOutputFileName(impresso);
        impressora->setPrintRange(QPrinter::PageRange);
        impressora->setFromTo(2, 3);
        return int(QDialog::Accepted);
    });
    scripted.onModal("TF_Preview", [&](QDialog* d) {
        auto* p = static_cast<TF_Preview*>(d);
        paginas = p->ppViewer1->pageCount();
        EXPECT_FALSE(p->B_Salva->isHidden());
        p->B_Salva->click();
        p->B_Imprime->click();
        return int(QDialog::Rejected);
    });
    TF_Preview preview;
    preview.Execute(l.relatorio());
    // Checked first, so that a failed save or print shows its own message before the file checks
    // fail.
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The print range ends at page 3, so the listing must have at least that many.
    ASSERT_GE(paginas, 3);
    ASSERT_FALSE(filtros.isEmpty());
    EXPECT_TRUE(filtros.first().contains("*.pdf"));   // PDF is the default save type
    EXPECT_EQ(pdfPages(salvo + ".pdf"), paginas);
    EXPECT_TRUE(pdfText(salvo + ".pdf", 1).contains("Listagem de Bois"));
    ASSERT_EQ(pdfPages(impresso), 2);
    // The first printed sheet is page 2 of the listing: a partial print keeps the original page
    // numbers.
    EXPECT_TRUE(pdfText(impresso, 1).contains(QRegularExpression("Página:\\s+2")));
    EXPECT_TRUE(pdfText(impresso, 2).contains(QRegularExpression("Página:\\s+3")));
}

TEST_F(ListagemTest, OtherReportsPreviewAtPageWidthWithoutSaving)
{
    report::BandReport r;
    // A report built directly, with no listing behind it, gets the other defaults: page width
    // instead of whole page, and no save button.
    r.rowCount = 0;
    scripted.onModal("TF_Preview", [&](QDialog* d) {
        auto* p = static_cast<TF_Preview*>(d);
        EXPECT_EQ(p->cbZoom->currentText(), "Largura da Página");
        EXPECT_TRUE(p->B_Salva->isHidden());
        return int(QDialog::Rejected);
    });
    TF_Preview preview;
    preview.Execute(r);
}
