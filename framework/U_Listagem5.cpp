/*
 * Turns the columns of an on-screen table into a printable listing. A CriaRelatorio or
 * CriaRelatorioBanded call comes first: through cria it takes the dataset from the view's model
 * and has AdicionaColuna place the columns, choosing the page orientation on the way. relatorio()
 * then completes the base report with bands that draw from colunas and DataSet. Positions are kept
 * in pixels and pass through mm() when drawn.
 */
#include "framework/U_Listagem5.h"

#include "platform/db/DatasetModel.h"
#include "platform/ui/DataControls.h"

#include <QPainter>
#include <QTableView>

namespace {
QFont fonte(int pontos, bool negrito = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}
constexpr qreal kTitulos = 20;      // column-title band, pixels
constexpr qreal kDetalhe = 17;      // detail band, pixels
constexpr int kRodapeParaPaisagem = 328;
} // namespace

TF_Listagem5::TF_Listagem5() = default;

void TF_Listagem5::CriaRelatorio(ui::DBGrid* Grid) { cria(Grid, Forma::Grade); }

void TF_Listagem5::CriaRelatorio(QTableView* cxGridTV) { cria(cxGridTV, Forma::Visao); }

void TF_Listagem5::CriaRelatorioBanded(QTableView* cxGridBDTV) { cria(cxGridBDTV, Forma::VisaoBandas); }

void TF_Listagem5::cria(QTableView* view, Forma forma)
{
    // A null view, another kind of model or a model without a dataset adds no column and leaves
    // DataSet as it was; while that is null, the report has no rows.
    const auto* model = view ? qobject_cast<const db::DatasetModel*>(view->model()) : nullptr;
    if (!model || !model->dataset())
        return;
    DataSet = model->dataset();
    for (int i = 0; i < model->columnCount(); ++i) {
        if (forma == Forma::VisaoBandas && view->isColumnHidden(i))
            continue;
        AdicionaColuna(*model, i, view->columnWidth(i), forma);
    }
}

void TF_Listagem5::AdicionaColuna(const db::DatasetModel& model, int coluna, int larguraTela, Forma forma)
{
    const db::GridColumn& gc = model.columns()[coluna];
    const int campo = DataSet->fieldIndex(gc.field);
    // A column whose field is not in the dataset is treated as text; its title is still printed,
    // but the detail band skips it.
    const db::FieldType tipo = campo >= 0 ? DataSet->fieldDefs()[campo].type : db::FieldType::String;
    bool direita = tipo == db::FieldType::Integer || tipo == db::FieldType::Float;
    if (forma != Forma::Grade)
        direita = direita || tipo == db::FieldType::String || tipo == db::FieldType::DateTime;

    Coluna c;
    c.titulo = gc.caption;
    c.campo = campo;
    c.formato = gc.displayFormat;
    // Starts 10 pixels after the last column kept: with a first column 100 wide at 1, the next is
    // at 111. A column left out takes no room, so a narrower one after it may still fit.
    c.esquerda = colunas.isEmpty() ? 1 : colunas.last().esquerda + colunas.last().largura + 10;
    c.largura = larguraTela;
    c.alinhamento = direita ? Qt::AlignRight : Qt::AlignLeft;

    const qreal direitaDoCampo = c.esquerda + c.largura;
    if (direitaDoCampo > larguraBanda() && orientacao == QPageLayout::Portrait) {
        orientacao = QPageLayout::Landscape;
        deslocamentoRodape = kRodapeParaPaisagem;
    }
    // larguraBanda() is asked again because the page may just have turned to landscape.
    if (direitaDoCampo > larguraBanda())
        return;   // does not fit even in landscape: left out
    colunas.append(c);
}

report::BandReport TF_Listagem5::relatorio()
{
    report::BandReport r = TF_Relatorio_Default5::relatorio();
    r.rowCount = DataSet ? DataSet->recordCount() : 0;
    r.previewWholePage = true;
    r.previewSavesPdf = true;
    r.columnHeader.heightMm = [](report::Context&) { return mm(kTitulos); };
    // The drawing functions hold `this` and read colunas and DataSet when they run, so the listing
    // and its dataset must live as long as the report is drawn; rowCount is taken once, above.
    r.columnHeader.draw = [this](report::Context& c, const QRectF& band) {
        c.painter.fillRect(band, QColor(0xC0, 0xC0, 0xC0));
        c.painter.setFont(fonte(9, true));
        for (const Coluna& col : colunas)
            c.text(band.topLeft(), {mm(col.esquerda), 0, mm(col.largura), mm(kTitulos)}, col.titulo,
                   int(col.alinhamento | Qt::AlignVCenter));
    };
    r.detail.heightMm = [](report::Context&) { return mm(kDetalhe); };
    r.detail.draw = [this](report::Context& c, const QRectF& band) {
        c.painter.setFont(fonte(9));
        for (const Coluna& col : colunas) {
            if (col.campo < 0)
                continue;
            const QString texto = db::DatasetModel::formatValue(DataSet->value(c.row, col.campo),
                                                                DataSet->fieldDefs()[col.campo].type, col.formato);
            c.text(band.topLeft(), {mm(col.esquerda), 0, mm(col.largura), mm(kDetalhe)}, texto,
                   int(col.alinhamento | Qt::AlignVCenter));
        }
    };
    return r;
}

void TF_Listagem5::desenhaCabecalho(report::Context& c, const QRectF& band)
{
    const QPointF o = band.topLeft();
    // The band is in device dots; dividing gives millimetres, so the label's box ends at the
    // band's right edge in either orientation.
    const qreal largura = band.width() / c.dotsPerMm;
    if (!QRImage1.isNull())
        c.painter.drawImage(QRectF(o.x(), o.y(), c.mm(mm(145)), c.mm(mm(61))), QRImage1);
    c.painter.setFont(fonte(14));
    c.text(o, {mm(150), mm(40), largura - mm(150), mm(24)}, QRLabel1, Qt::AlignRight | Qt::AlignVCenter);
}
