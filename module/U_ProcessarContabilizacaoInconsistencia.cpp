/*
 * Lists the recorded accounting inconsistencies in a read-only grid with a row total beneath it,
 * and prints them as an A4 report from the same query. The constructor builds query, model, grid
 * and footer, connects the footer to the query's reset signal and only then opens the query.
 * Printing builds a fresh report whose callbacks fetch each cell by row number while the pages are
 * drawn. The query must therefore stay open, and the form alive, until print returns.
 */
#include "module/U_ProcessarContabilizacaoInconsistencia.h"

#include "module/U_VORTA.h"
#include "platform/db/Connection.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Query.h"
#include "platform/report/Printer.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/WaitCursor.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QTableView>

namespace {

// DESCRICAO, cut to 250 characters, feeds the grid, while I.* still brings the whole
// DESCRICAO_ERRO, which the report wraps over several lines. Grid and report both follow this
// ORDER BY.
const QStringList kSqlInconsistencia{
    QStringLiteral("SELECT I.*, SUBSTR(I.DESCRICAO_ERRO, 1, 250) DESCRICAO"),
    QStringLiteral("  FROM VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO I"),
    QStringLiteral(" ORDER BY I.DATA, I.ESPECIE"),
};

const QString kDataCurta = QStringLiteral("dd/MM/yyyy");

// Report columns, millimetres from the left margin.
struct ColunaRelatorio {
    // The titles hold accented letters and are read as UTF-8; the field names are plain ASCII and
    // are read as Latin-1.
    const char* titulo;
    const char* campo;
    qreal x;
    qreal largura;
    Qt::Alignment alinhamento;
};
// The last column ends at 127 + 70 = 197 mm. A4 is 210 mm wide and the side margins take 6.35 mm
// each, which leaves 197.3 mm, so widening one column means narrowing another.
const ColunaRelatorio kColunas[] = {
    {"Empresa", "CODIGO_EMPRESA", 0, 14, Qt::AlignRight},
    {"Data", "DATA", 17, 20, Qt::AlignLeft},
    {"Chave", "CHAVE", 38, 18, Qt::AlignRight},
    {"Espécie", "ESPECIE", 59, 32, Qt::AlignLeft},
    {"Documento", "DOCUMENTO", 92, 34, Qt::AlignLeft},
    {"Descrição", "DESCRICAO_ERRO", 127, 70, Qt::AlignLeft},
};
// Must stay the index of the last entry: the detail band draws the entries before it on a single
// line and wraps this one, so an entry placed after it would get a heading but no cells.
constexpr int kColunaDescricao = 5;
// Height of the one-line cells and the least height of a detail row.
constexpr qreal kLinhaMm = 4.2;

// Gives the cell as report text. An unknown field and a null value both come out as empty text, so
// neither stops the printing.
QString textoCampo(const db::Dataset& ds, int row, const QString& campo)
{
    const int i = ds.fieldIndex(campo);
    if (i < 0)
        return {};
    const QVariant v = ds.value(row, i);
    if (v.isNull())
        return {};
    switch (ds.fieldDefs()[i].type) {
    case db::FieldType::DateTime: return v.toDateTime().toString(kDataCurta);
    // Fixed notation without decimals keeps long keys readable: 12345678 prints in full, where the
    // default format would give 1.23457e+07. A fraction would be rounded away.
    case db::FieldType::Float: return QString::number(v.toDouble(), 'f', 0);
    default: return v.toString();
    }
}

QFont fonte(int pontos, bool negrito = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}

} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(760, 420);

    addToolSeparator();
    B_Imprime = addToolButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir o relatório"));
    // Qt does not support exceptions that escape a slot, so the click runs inside ui::runGuarded
    // instead of calling the method directly.
    connect(B_Imprime, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_ImprimeClick(); }); });

    Q_Inconsistencia = new db::Query(&db::dataBase(), this);
    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    Q_Inconsistencia->setSql(kSqlInconsistencia);

    // The last number of each entry is the column width in pixels. The 0 on the description means
    // no fixed width: the loop further down skips it and the stretched last section gives it the
    // remaining space.
    DS_Inconsistencia = new db::DatasetModel(Q_Inconsistencia,
        {{QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("Empresa"), false, false, {}, 76},
         {QStringLiteral("DATA"), QStringLiteral("Data"), false, false, kDataCurta, 74},
         {QStringLiteral("CHAVE"), QStringLiteral("Chave"), false, false, {}, 69},
         {QStringLiteral("ESPECIE"), QStringLiteral("Espécie"), false, false, {}, 126},
         {QStringLiteral("DOCUMENTO"), QStringLiteral("Documento"), false, false, {}, 146},
         {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), false, false, {}, 0}},
        this);

    cxGrid1 = new QTableView(ClientArea);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(DS_Inconsistencia);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    ClientLayout->addWidget(cxGrid1, 1);

    auto* rodape = new QWidget(ClientArea);
    auto* rodapeLayout = new QHBoxLayout(rodape);
    rodapeLayout->setContentsMargins(0, 0, 0, 0);
    lblTotal = new QLabel(rodape);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rodapeLayout->addWidget(lblTotal);
    rodapeLayout->addStretch();
    ClientLayout->addWidget(rodape);

    // Connected before open(), so that a reset raised while the query opens already reaches the
    // footer.
    connect(Q_Inconsistencia, &db::Dataset::reset, this, [this] { atualizaTotal(); });
    Q_Inconsistencia->open();
    const auto& colunas = DS_Inconsistencia->columns();
    for (int i = 0; i < colunas.size(); ++i)
        if (colunas[i].width > 0)
            cxGrid1->setColumnWidth(i, colunas[i].width);
    // The label takes the width of the first column, 76 pixels, and its text is right-aligned,
    // which puts the total under that column.
    lblTotal->setFixedWidth(colunas[0].width);

    // The three texts go by position: Portuguese, Spanish, English.
    siLang.add({}, "windowTitle",
               {QStringLiteral("Inconsistências Contábeis"), QStringLiteral("Inconsistencias Contables"),
                QStringLiteral("Accounting Inconsistencies")});
    siLang.add(QStringLiteral("B_Imprime"), "text",
               {QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print")});

    // Comes last because everything above must exist first. Called from a constructor, it resolves
    // to this class's version even when a derived class overrides it.
    FormCreate();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

void TF_ProcessarContabilizacaoInconsistencia::FormCreate()
{
    TF_Single_Form5::FormCreate();
    sEmpresaContabil = NomeEmpresa(EmpresaAtual().toDouble());
    const QString hoje = DataHoraServidor().date().toString(kDataCurta);
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;
}

// The Brazilian locale is fixed, whatever the machine uses: 1234 rows give "Total:1.234". A closed
// query counts as 0.
QString TF_ProcessarContabilizacaoInconsistencia::textoTotal() const
{
    static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    const int linhas = Q_Inconsistencia->active() ? Q_Inconsistencia->recordCount() : 0;
    return QStringLiteral("Total:") + br.toString(linhas);
}

void TF_ProcessarContabilizacaoInconsistencia::atualizaTotal()
{
    lblTotal->setText(textoTotal());
}

// The row count, company and period are copied now, but the cells are read through the query
// pointer during printing, so the rows must not change between this call and print.
report::BandReport TF_ProcessarContabilizacaoInconsistencia::Relatorio() const
{
    report::BandReport r;
    r.pageSize = QPageSize(QPageSize::A4);
    r.marginsMm = QMarginsF(6.35, 6.35, 6.35, 19.05);
    r.rowCount = Q_Inconsistencia->recordCount();
    const db::Dataset* ds = Q_Inconsistencia;
    const QString empresa = sEmpresaContabil;
    const QString periodo = sPeriodoContabil;

    r.pageHeader.heightMm = [](report::Context&) { return 30.0; };
    r.pageHeader.draw = [empresa, periodo](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        // The band is measured in device dots while text positions are in millimetres, hence the
        // division. The line calls mix both: height in millimetres, length in dots.
        const qreal largura = band.width() / c.dotsPerMm;
        c.painter.setFont(fonte(12, true));
        c.text(o, {0, 0, largura, 7}, QStringLiteral("Relação Inconsistências Contabilização"),
               Qt::AlignRight | Qt::AlignVCenter);
        c.painter.setFont(fonte(9));
        c.text(o, {0, 8, 18, 5}, QStringLiteral("Empresa:"));
        c.text(o, {18, 8, largura - 18, 5}, empresa);
        c.text(o, {0, 13, 18, 5}, QStringLiteral("Período:"));
        c.text(o, {18, 13, largura - 18, 5}, periodo);
        c.line(o, 19.5, band.width());
        c.painter.setFont(fonte(8, true));
        for (const auto& col : kColunas)
            c.text(o, {col.x, 21, col.largura, 5}, QString::fromUtf8(col.titulo),
                   col.alinhamento | Qt::AlignVCenter);
        c.line(o, 27, band.width());
    };

    // The font is set before measuring because the wrapped height depends on it, and it must match
    // the one used for drawing. A description 7 mm high gives a row of 7.8 mm; an empty one falls
    // back to 4.2 mm.
    r.detail.heightMm = [ds](report::Context& c) {
        c.painter.setFont(fonte(8));
        const QString descricao = textoCampo(*ds, c.row, QString::fromLatin1(kColunas[kColunaDescricao].campo));
        return std::max(kLinhaMm, c.wrappedHeightMm(descricao, kColunas[kColunaDescricao].largura) + 0.8);
    };
    r.detail.draw = [ds](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        c.painter.setFont(fonte(8));
        for (int i = 0; i < kColunaDescricao; ++i) {
            const auto& col = kColunas[i];
            c.text(o, {col.x, 0, col.largura, kLinhaMm}, textoCampo(*ds, c.row, QString::fromLatin1(col.campo)),
                   col.alinhamento | Qt::AlignVCenter);
        }
        const auto& d = kColunas[kColunaDescricao];
        // Starts 0.4 mm down; that offset comes out of the 0.8 mm added to the measured height.
        c.text(o, {d.x, 0.4, d.largura, band.height() / c.dotsPerMm},
               textoCampo(*ds, c.row, QString::fromLatin1(d.campo)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    };

    // Taken once, so all pages carry the same time. It is this computer's clock, whereas the
    // period comes from the database server.
    const QString emissao = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    r.pageFooter.heightMm = [](report::Context&) { return 8.0; };
    r.pageFooter.draw = [emissao](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal largura = band.width() / c.dotsPerMm;
        c.line(o, 1, band.width());
        c.painter.setFont(fonte(7));
        c.text(o, {0, 2, 80, 5}, QStringLiteral("Vorta - Sistemas Corporativos - RB"));
        c.text(o, {85, 2, 60, 5}, QStringLiteral("Emissão: ") + emissao);
        c.text(o, {largura - 30, 2, 30, 5}, QStringLiteral("Pag.: ") + QString::number(c.page),
               Qt::AlignRight | Qt::AlignVCenter);
    };
    return r;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    // Lives until the method ends, so the wait cursor covers both building and printing.
    ui::WaitCursor espera;
    const auto impressora = report::makePrinter(arquivoImpressao);
    Relatorio().print(*impressora);
}
