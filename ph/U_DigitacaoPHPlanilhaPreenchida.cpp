/*
 * Prints the pH sheets of chamber openings in two layouts, a pH map and a check, either filled
 * with readings or without them for collection. ImprimePlanilhaPH sets the dialog's inputs and
 * shows it; a click then opens the queries, builds a BandReport whose callbacks draw the bands,
 * and sends it to preview or printer. Each row of Q_Relatorio is one report group, and abreSessao
 * reloads the other queries for it. Heights, drawings and statistics read whatever session is
 * loaded at that moment. A band's height and drawing callbacks share their measures, so they have
 * to be changed together.
 */
#include "ph/U_DigitacaoPHPlanilhaPreenchida.h"

#include "module/U_VORTA.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/WaitCursor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

// ---- Report statements

namespace {

// One row per chamber opening, and so one group of the report. The ids are read from
// vorta.clausula_in under key 0, which must hold the chosen sessions before the query opens; with
// no rows there the report has no groups. Line, chamber and company are required by inner joins,
// while the employee and both parameter tables may be missing and leave their fields null. The
// opening time is selected twice: raw as data, which campo prints as a day, and as text with its
// time.
const QString kRelatorio = QStringLiteral(R"(SELECT /*PRG# 8010*/
       h.id_historico_abertura_camara, h.id_linha_producao, h.id_camara, h.id_entidade_funcionario,
       h.data_abate, h.data_abertura_camara data,
       to_char(h.data_fechamento_camara, 'DD/MM/YYYY HH24:MI:SS') data_fechamento_camara,
       to_char(h.data_abertura_camara, 'DD/MM/YYYY HH24:MI:SS') data_abertura_camara,
       h.sequencia_fechamento, h.sequencia_abertura, h.maturacao,
       l.descricao descricao_linha, c.codigo_camara, c.descricao descricao_camara,
       e.codigo_entidade, e.nome nome_entidade,
       concat(emp.codigo_empresa, ' - ', emp.razao_social) empresa,
       concat('Serviço de Inspeção Federal - SIF ', emp.sif) sif,
       p.observacao_checagem_ph, pp.ph_minimo, pp.ph_maximo, pp.ph_maximo_nao_maturado
  FROM vorta_pec.historico_abertura_camara h
  JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = h.id_linha_producao
  JOIN vorta_mat.camara c ON c.id_camara = h.id_camara
  JOIN vorta_fis.empresa emp ON emp.codigo_empresa = l.codigo_empresa
  LEFT JOIN vorta_ven.entidade e ON e.id_entidade = h.id_entidade_funcionario
  LEFT JOIN vorta_pec.parametros p ON p.codigo_empresa = l.codigo_empresa
  LEFT JOIN vorta_pcp.parametros pp ON pp.codigo_empresa = l.codigo_empresa
 WHERE h.id_historico_abertura_camara IN (SELECT numero FROM vorta.clausula_in WHERE chave = 0)
 ORDER BY descricao_camara, h.id_historico_abertura_camara)");

// The halves of the sheet: the session's items (filled sheet), or the
// halves of the line's carcasses of the day hanging in the chamber
// (collection sheet; the rule the session generator uses).
const QString kRelatorioItem = QStringLiteral(R"(SELECT DISTINCT /*PRG# 8010*/
       x.lote_seq_banda, x.numero_dia, x.valor_ph, x.status, x.lote, x.sequencia_abate, x.baixada,
       x.temperatura_ph, x.data_leitura_ph,
       h.id_camara, c.codigo_camara, c.descricao descricao_camara,
       COUNT(*) over(PARTITION BY c.descricao, x.status ORDER BY c.descricao, x.status) total_cabecas
  FROM (SELECT i.id_historico_abertura_camara,
               to_char(l.sequencia, 'FM00') || '-' || to_char(r.sequencia_abate, 'FM0000') || '-' ||
                   CASE i.banda WHEN 1 THEN 'A' ELSE 'B' END lote_seq_banda,
               d.numero_dia, i.valor_ph, i.resultado_classificacao status,
               to_char(l.sequencia, 'FM00') lote,
               to_char(r.sequencia_abate, 'FM0000') || CASE i.banda WHEN 1 THEN 'A' ELSE 'B' END sequencia_abate,
               CASE WHEN i.tipo_pesagem = 'M' THEN 1 ELSE 0 END baixada,
               i.temperatura_ph, i.data_leitura_ph
          FROM vorta_pec.historico_abertura_camara_item i
          JOIN vorta_pec.registro_abate r ON r.id_registro_abate = i.id_registro_abate
          JOIN vorta_pec.lote_abate l ON l.id_lote_abate = r.id_lote_abate
          LEFT JOIN vorta_pec.dia d ON d.id_dia = r.id_dia
         WHERE :preenchido = 1
           AND i.id_historico_abertura_camara = :id_historico_abertura_camara
           /*FILTRO2*/
        UNION ALL
        SELECT NULL::numeric,
               to_char(l.sequencia, 'FM00') || '-' || to_char(r.sequencia_abate, 'FM0000') || '-' ||
                   CASE m.banda WHEN 1 THEN 'A' ELSE 'B' END,
               d.numero_dia, NULL::numeric, '-',
               to_char(l.sequencia, 'FM00'),
               to_char(r.sequencia_abate, 'FM0000') || CASE m.banda WHEN 1 THEN 'A' ELSE 'B' END,
               0, NULL::numeric, NULL::timestamp
          FROM vorta_pec.camara_das_meias(:id_linha_producao, :data_abate) m
          JOIN vorta_pec.registro_abate r ON r.id_registro_abate = m.id_registro_abate
          JOIN vorta_pec.lote_abate l ON l.id_lote_abate = r.id_lote_abate
          LEFT JOIN vorta_pec.dia d ON d.id_dia = r.id_dia
         WHERE :preenchido = 0
           AND m.id_camara = :id_camara
           /*FILTRO2*/) x
  JOIN vorta_pec.historico_abertura_camara h
    ON h.id_historico_abertura_camara = coalesce(x.id_historico_abertura_camara, :id_historico_abertura_camara)
   AND h.id_camara = :id_camara
  JOIN vorta_mat.camara c ON c.id_camara = h.id_camara
/*FILTRO*/)");

// Rows counted by the totals: every half with its status, plus the
// sanitary-slaughter records of the line and date in the chamber.
const QString kLinhasTotais = QStringLiteral(R"(
        SELECT i.banda, i.resultado_classificacao status, 1 ordem, h.maturacao,
               i.valor_ph, h.id_linha_producao
          FROM vorta_pec.historico_abertura_camara_item i
          JOIN vorta_pec.historico_abertura_camara h ON h.id_historico_abertura_camara = i.id_historico_abertura_camara
         WHERE :preenchido = 1 AND i.id_historico_abertura_camara = :id_historico_abertura_camara
        UNION ALL
        SELECT m.banda, r.resultado_classificacao, 1, 0, NULL::numeric, :id_linha_producao
          FROM vorta_pec.camara_das_meias(:id_linha_producao, :data_abate) m
          JOIN vorta_pec.registro_abate r ON r.id_registro_abate = m.id_registro_abate
         WHERE :preenchido = 0 AND m.id_camara = :id_camara
        UNION ALL
        SELECT 1, 'AS', 2, 0, NULL::numeric, a.id_linha_producao
          FROM vorta_pec.abate_sanitario a
          JOIN vorta_mat.endereco_almoxarifado e ON e.id_endereco_almoxarifado = a.id_endereco_almoxarifado
         WHERE a.id_linha_producao = :id_linha_producao
           AND a.data_abate >= :data_abate AND a.data_abate < :data_abate + interval '1 day'
           AND e.id_camara = :id_camara)");

// Counts by status for the map. Each carcass has two halves, so counting band 1 alone counts
// carcasses: 40 A halves and 39 B halves give 40. Sanitary-slaughter rows carry band 1 and ordem
// 2, so each counts once and they sort last. The raw string before kLinhasTotais ends in an open
// parenthesis and the one after it begins with the closing one, which makes the rows a subquery.
// kLinhasTotais must stay defined above, as constants in one source file are initialised in order.
const QString kTotal = QStringLiteral(R"(SELECT /*PRG# 8010*/
       CASE t.status WHEN 'AS' THEN 'Abate Sanitário' ELSE t.status END status,
       CASE t.status WHEN 'EX' THEN 'Número de Carcaças Aprovadas:'
                     WHEN 'AS' THEN 'Número de Carcaças Abate Sanitário:'
                     ELSE 'Número de Carcaças Reprovadas:' END situacao,
       t.quantidade, sum(t.quantidade) over () qtde_total, :preenchido preenchido, t.ordem
  FROM (SELECT x.status, x.ordem, count(*) FILTER (WHERE x.banda = 1) quantidade
          FROM ()") + kLinhasTotais + QStringLiteral(R"() x
         GROUP BY x.status, x.ordem) t
 ORDER BY t.ordem, t.status)");

// The check's totals: without maturation a filled half out of the plant's
// range (the upper limit widened for non-matured chambers) counts as 'PH';
// a 'NE' row without a head keeps its line on the sheet.
const QString kTotalChecagem = QStringLiteral(R"(SELECT /*PRG# 8010*/
       t.situacao, sum(t.quantidade) quantidade, sum(sum(t.quantidade)) over () qtde_total,
       :preenchido preenchido, t.ordem
  FROM (SELECT CASE WHEN y.maturacao = 1 THEN
                        CASE y.status WHEN 'EX' THEN 'Número de Carcaças Aprovadas:'
                                      WHEN 'AS' THEN 'Número de Carcaças Abate Sanitário:'
                                      ELSE 'Número de Carcaças Reprovadas:' END
                    ELSE
                        CASE y.status WHEN 'PH' THEN 'Número de Carcaças Reprovadas:'
                                      WHEN 'AS' THEN 'Número de Carcaças Abate Sanitário:'
                                      ELSE 'Número de Carcaças Aprovadas:' END
               END situacao,
               y.ordem, count(*) FILTER (WHERE y.banda = 1) quantidade
          FROM (SELECT x.banda, x.ordem,
                       CASE WHEN :preenchido = 1 AND x.ordem = 1 AND x.maturacao = 0
                             AND (x.valor_ph < p.ph_minimo
                                  OR x.valor_ph > p.ph_maximo + coalesce(p.ph_maximo_nao_maturado, 0))
                            THEN 'PH' ELSE x.status END status,
                       CASE WHEN x.ordem = 2 OR :preenchido = 0 THEN 0 ELSE x.maturacao END maturacao
                  FROM ()") + kLinhasTotais + QStringLiteral(R"(
                        UNION ALL
                        SELECT CASE WHEN :preenchido = 1 THEN NULL ELSE 2 END, 'NE', 1,
                               coalesce((SELECT s.maturacao FROM vorta_pec.historico_abertura_camara s
                                          WHERE s.id_historico_abertura_camara = :id_historico_abertura_camara), 0),
                               NULL::numeric, :id_linha_producao) x
                  JOIN vorta_pcp.linha_producao lp ON lp.id_linha_producao = x.id_linha_producao
                  LEFT JOIN vorta_pcp.parametros p ON p.codigo_empresa = lp.codigo_empresa) y
         GROUP BY 1, y.ordem) t
 GROUP BY t.situacao, t.ordem
 ORDER BY t.ordem, t.situacao)");

// Lot numbers for the check's heading, each listed once. Of the two branches, the value of
// :preenchido lets just one return rows. The coalesce keeps halves that have no classification
// yet, since a comparison of null with 'NE' would drop them. The trim removes the blank that
// to_char reserves for the sign, so lot 7 becomes "07", and the padding makes the text order match
// the numeric order.
const QString kLotes = QStringLiteral(R"(SELECT /*PRG# 8010*/ DISTINCT trim(to_char(x.sequencia, '00')) lote
  FROM (SELECT l.sequencia
          FROM vorta_pec.historico_abertura_camara_item i
          JOIN vorta_pec.registro_abate r ON r.id_registro_abate = i.id_registro_abate
          JOIN vorta_pec.lote_abate l ON l.id_lote_abate = r.id_lote_abate
         WHERE :preenchido = 1 AND i.id_historico_abertura_camara = :id_historico_abertura_camara
           AND coalesce(r.resultado_classificacao, '-') <> 'NE'
        UNION ALL
        SELECT l.sequencia
          FROM vorta_pec.camara_das_meias(:id_linha_producao, :data_abate) m
          JOIN vorta_pec.registro_abate r ON r.id_registro_abate = m.id_registro_abate
          JOIN vorta_pec.lote_abate l ON l.id_lote_abate = r.id_lote_abate
         WHERE :preenchido = 0 AND m.id_camara = :id_camara
           AND coalesce(r.resultado_classificacao, '-') <> 'NE') x
 ORDER BY 1)");

// Each half's maturation compliance, decided by the server, with its sheet name.
const QString kMaturacao = QStringLiteral(R"(SELECT /*PRG# 8010*/ c.situacao, c.motivo,
       to_char(l.sequencia, 'FM00') || '-' || to_char(r.sequencia_abate, 'FM0000') || '-' ||
           CASE i.banda WHEN 1 THEN 'A' ELSE 'B' END lote_seq_banda
  FROM vorta_pec.conformidade_maturacao(:id_historico_abertura_camara) c
  JOIN vorta_pec.historico_abertura_camara_item i ON i.id_hist_abertura_camara_item = c.id_hist_abertura_camara_item
  JOIN vorta_pec.registro_abate r ON r.id_registro_abate = i.id_registro_abate
  JOIN vorta_pec.lote_abate l ON l.id_lote_abate = r.id_lote_abate
 WHERE :preenchido = 1
 ORDER BY lote_seq_banda)");

// Fixed to Brazilian Portuguese because the sheets stay in Portuguese whatever language the dialog
// shows; numbers get a decimal comma.
const QLocale kBr(QLocale::Portuguese, QLocale::Brazil);

// Formats a reading with a fixed number of decimals: 5.8 gives "5,80" by default and "5,8" with
// one decimal.
QString numero(const QVariant& v, int casas = 2)
{
    // A missing reading must print as an empty box. Without this test the conversion would turn
    // null into zero and the sheet would show "0,00" as if it had been measured.
    if (v.isNull() || !v.isValid())
        return {};
    return kBr.toString(v.toDouble(), 'f', casas);
}

// Sizes are in points, so they keep their physical size on any device, unlike the boxes, which
// callers give in millimetres and convert.
QFont fonte(int pontos, bool negrito = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}

// Text cut to its box with an ellipsis, so long names never spill over.
void texto(report::Context& c, const QPointF& o, const QRectF& mm, const QString& t,
           int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    // The metrics come from the painter's current font and device, so a caller has to set the font
    // before calling. The box width is converted from millimetres to device units to match the
    // units of the metrics.
    const QFontMetricsF fm(c.painter.font(), c.painter.device());
    c.text(o, mm, fm.elidedText(t, Qt::ElideRight, c.mm(mm.width())), flags);
}

// A field of a given row (the group's session), never of the cursor's row:
// the cursor stands wherever the last group left it.
QString campo(const db::Dataset& ds, int row, const char* nome)
{
    // An unknown field or a row outside the result gives an empty text, so a heading prints blank
    // instead of stopping the report.
    const int i = ds.fieldIndex(QLatin1String(nome));
    if (i < 0 || row < 0 || row >= ds.recordCount())
        return {};
    const QVariant v = ds.value(row, i);
    // Date-times are cut to the day here. Where a sheet needs the time as well, the statement
    // delivers the value already formatted as text, and it passes through the last line unchanged.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy"));
    return v.toString();
}

// A negative column, as for a field the statement lacks, gives an empty text. The row is not
// checked, so callers pass one below the record count.
QString valorLinha(const db::Dataset& ds, int row, int coluna)
{
    return coluna < 0 ? QString() : ds.value(row, coluna).toString();
}

// Draws a signature block from y, in millimetres: the optional name from y + 4 to y + 9, the rule
// at y + 10 and the title from y + 10.5 to y + 15.5. Bands that hold signatures must leave at
// least 15.5 mm below y. The font is left at 8 points for whatever is drawn next.
void assinatura(report::Context& c, const QPointF& o, qreal x, qreal y, qreal largura, const QString& titulo,
                const QString& nome = {})
{
    c.painter.setFont(fonte(8));
    c.line(QPointF(o.x() + c.mm(x), o.y()), y + 10, c.mm(largura));
    if (!nome.isEmpty())
        texto(c, o, {x, y + 4, largura, 5}, nome, Qt::AlignHCenter | Qt::AlignVCenter);
    texto(c, o, {x, y + 10.5, largura, 5}, titulo, Qt::AlignHCenter | Qt::AlignVCenter);
}

void logo(report::Context& c, const QPointF& o, const QImage& imagem, const QRectF& mm)
{
    // Without a company logo the image is null and its corner of the heading stays empty.
    if (imagem.isNull())
        return;
    const QRectF r(o.x() + c.mm(mm.x()), o.y() + c.mm(mm.y()), c.mm(mm.width()), c.mm(mm.height()));
    // The image is fitted inside the box without distortion and placed at its top left corner. In
    // a box of 35 by 14 mm, an image twice as wide as high is drawn at 28 by 14 mm.
    const QSizeF s = imagem.size().scaled(r.size().toSize(), Qt::KeepAspectRatio);
    c.painter.drawImage(QRectF(r.topLeft(), s), imagem);
}

} // namespace

// ---- Dialog

QString TF_DigitacaoPHPlanilhaPreenchida::SQLRelatorioItem() { return kRelatorioItem; }

// Creates the options and the six queries but opens none of them. The inputs preenchido,
// idLinhaProducao, dataAbate and SQL are read when a button is clicked, so they may be set after
// construction.
TF_DigitacaoPHPlanilhaPreenchida::TF_DigitacaoPHPlanilhaPreenchida(QWidget* parent)
    : TF_Print_Form5(parent)
{
    setObjectName(QStringLiteral("F_DigitacaoPHPlanilhaPreenchida"));
    // The options follow the language; the sheets keep the inspection service's Portuguese.
    siLang.add({}, "windowTitle",
               {QStringLiteral("Imprimir Planilha Coleta/Preenchida"), QStringLiteral("Imprimir Planilla Colecta/Llena"),
                QStringLiteral("Print Collection/Filled Sheet")});

    // Chooses the layout: checked prints the check, unchecked prints the pH map. AbreConsultas,
    // B_VisualizaClick and CheckBox1Click all read it.
    CheckBox1 = new QCheckBox(ClientArea);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    siLang.add(CheckBox1->objectName(), "text",
               {QStringLiteral("Checagem do PH das Carcaças PSO/PHS"),
                QStringLiteral("Verificación del pH de las Canales PSO/PHS"), QStringLiteral("Carcass pH Check PSO/PHS")});
    chkFrequenciaPadrao = new QCheckBox(ClientArea);
    chkFrequenciaPadrao->setObjectName(QStringLiteral("chkFrequenciaPadrao"));
    siLang.add(chkFrequenciaPadrao->objectName(), "text",
               {QStringLiteral("Imprime Frequência e Padrão"), QStringLiteral("Imprime Frecuencia y Estándar"),
                QStringLiteral("Print Frequency and Standard")});
    // Starts ticked but disabled, because the dialog opens with the map selected and the frequency
    // text belongs to the check. CheckBox1Click enables it.
    chkFrequenciaPadrao->setChecked(true);
    chkFrequenciaPadrao->setEnabled(false);

    rdgOrdenar = new QGroupBox(ClientArea);
    rdgOrdenar->setObjectName(QStringLiteral("rdgOrdenar"));
    siLang.add(rdgOrdenar->objectName(), "title",
               {QStringLiteral("Ordenar por "), QStringLiteral("Ordenar por "), QStringLiteral("Sort by ")});
    // The group gives each radio button a number, and AbreConsultas picks the sort order from the
    // checked number instead of comparing translated captions.
    rdgOrdenarItens = new QButtonGroup(rdgOrdenar);
    auto* ordem = new QVBoxLayout(rdgOrdenar);
    const ui::Texts itensOrdem[] = {
        {QStringLiteral("Lote/Seq./Banda"), QStringLiteral("Lote/Sec./Banda"), QStringLiteral("Lot/Seq./Half")},
        {QStringLiteral("Status"), QStringLiteral("Estado"), QStringLiteral("Status")}};
    int id = 0;
    for (const ui::Texts& item : itensOrdem) {
        auto* b = new QRadioButton(item.portuguese, rdgOrdenar);
        // Named by position: "rdgOrdenar0", "rdgOrdenar1".
        b->setObjectName(rdgOrdenar->objectName() + QString::number(id));
        // Texts are registered under the object name, so the name has to be set before this call
        // and must differ between the buttons.
        siLang.add(b->objectName(), "text", item);
        // The number used in the name is also the button's id, and the increment comes after both
        // uses. Id 0 sorts by lot, sequence and half; id 1 sorts by status. Reordering the
        // captions would change what AbreConsultas does with them.
        rdgOrdenarItens->addButton(b, id++);
        ordem->addWidget(b);
    }
    rdgOrdenarItens->button(0)->setChecked(true);

    Label1 = new QLabel(ClientArea);
    Label1->setObjectName(QStringLiteral("Label1"));
    siLang.add(Label1->objectName(), "text",
               {QStringLiteral("Destino"), QStringLiteral("Destino"), QStringLiteral("Destination")});
    Edit1 = new QLineEdit(ClientArea);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Turns the destination into capitals while it is typed. textEdited reports changes by the
    // user and not those made by setText, so the handler does not call itself. The cursor is saved
    // and put back because setText moves it to the end, which would disturb typing in the middle
    // of the text.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& t) {
        const int cursor = Edit1->cursorPosition();
        Edit1->setText(t.toUpper());
        Edit1->setCursorPosition(cursor);
    });
    // The destination is printed in the check alone, so its label and field stay hidden until
    // CheckBox1 is ticked.
    Label1->setVisible(false);
    Edit1->setVisible(false);

    ClientLayout->addWidget(CheckBox1);
    ClientLayout->addWidget(chkFrequenciaPadrao);
    ClientLayout->addWidget(rdgOrdenar);
    auto* destino = new QHBoxLayout;
    destino->addWidget(Label1);
    destino->addWidget(Edit1);
    ClientLayout->addLayout(destino);
    // toggled also fires when the state is changed from code, so the dependent options follow the
    // box in that case too.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });

    db::Connection& base = db::dataBase();
    // Creates a named query that has the dialog as parent. The lambda captures local variables by
    // reference, which is fine as it is used within the constructor and not stored.
    auto query = [&](const char* nome, const QString& sql) {
        auto* q = new db::Query(&base, this);
        q->setObjectName(QLatin1String(nome));
        q->setSql(sql);
        return q;
    };
    Q_Relatorio = query("Q_Relatorio", kRelatorio);
    // AbreConsultas replaces this statement with the SQL member before the query is opened.
    Q_RelatorioItem = query("Q_RelatorioItem", kRelatorioItem);
    Q_Total = query("Q_Total", kTotal);
    // Serves as a holder for the check's totals statement. AbreConsultas copies the text into
    // Q_Total, so the bands read the same query object in both layouts.
    Q_TotalChecagem = query("Q_TotalChecagem", kTotalChecagem);
    Q_Lotes = query("Q_Lotes", kLotes);
    Q_Maturacao = query("Q_Maturacao", kMaturacao);
}

TF_DigitacaoPHPlanilhaPreenchida::~TF_DigitacaoPHPlanilhaPreenchida() = default;

// Keeps the options in step with the layout. The check has a fixed order, so sorting is switched
// off for it, while the frequency option and the destination become available.
void TF_DigitacaoPHPlanilhaPreenchida::CheckBox1Click()
{
    const bool checagem = CheckBox1->isChecked();
    rdgOrdenar->setEnabled(!checagem);
    chkFrequenciaPadrao->setEnabled(checagem);
    Label1->setVisible(checagem);
    Edit1->setVisible(checagem);
}

// Prepares the statements for the chosen layout and opens the first session. It has to run before
// ppReport1 or ppReportChecagem, since these take the group count and field positions from the
// open queries.
void TF_DigitacaoPHPlanilhaPreenchida::AbreConsultas()
{
    Q_Relatorio->close();
    Q_Relatorio->open();

    // Starts again from the statement with its markers. The previous run replaced them, so without
    // this line a second preview would keep the order chosen the first time.
    Q_RelatorioItem->setSql(SQL);
    if (CheckBox1->isChecked()) {
        // Lot and sequence are zero-padded texts, so sorting them as text gives the numeric order:
        // "0009A" comes before "0010A". The other marker may stay in the statement, because to the
        // server it is a plain SQL comment.
        SubstituiNaSQL(*Q_RelatorioItem, QStringLiteral("/*FILTRO*/"), QStringLiteral("ORDER BY lote, sequencia_abate"));
    } else {
        SubstituiNaSQL(*Q_RelatorioItem, QStringLiteral("/*FILTRO2*/"), QStringLiteral(" "));
        // The columns sorted by must also be in the select list, as the item statement uses
        // DISTINCT. Any id other than 1 falls back to the order by lot, sequence and half.
        SubstituiNaSQL(*Q_RelatorioItem, QStringLiteral("/*FILTRO*/"),
                       rdgOrdenarItens->checkedId() == 1
                           ? QStringLiteral("ORDER BY descricao_camara, status desc, lote_seq_banda")
                           : QStringLiteral("ORDER BY descricao_camara, lote_seq_banda, status"));
    }
    // From here to the end of the click Q_Total groups by situation and no longer has a status
    // field. B_VisualizaClick puts the saved statement back.
    if (CheckBox1->isChecked())
        Q_Total->setSql(Q_TotalChecagem->sql());
    // Loads session 0 at once, so that the item query has its fields when the report looks up
    // their positions.
    abreSessao(0);
}

// Binds and reopens the per-session queries for the group's session.
void TF_DigitacaoPHPlanilhaPreenchida::abreSessao(int grupo)
{
    // Covers a report without sessions, where there is no row 0 to read the keys from; the queries
    // then keep the state they had.
    if (grupo < 0 || grupo >= Q_Relatorio->recordCount())
        return;
    // Reads by row number and leaves the query's cursor alone, since the group number is the row
    // number in Q_Relatorio.
    const QVariant sessao =
        Q_Relatorio->value(grupo, Q_Relatorio->fieldIndex(QStringLiteral("id_historico_abertura_camara")));
    const QVariant camara = Q_Relatorio->value(grupo, Q_Relatorio->fieldIndex(QStringLiteral("id_camara")));
    // Bound apart from the others because its statement has just two parameters. It filters on
    // :preenchido = 1, so a collection sheet gets no rows and the maturation block takes no space.
    Q_Maturacao->close();
    Q_Maturacao->setParam(QStringLiteral("id_historico_abertura_camara"), sessao);
    Q_Maturacao->setParam(QStringLiteral("preenchido"), preenchido);
    Q_Maturacao->open();
    // These three statements share the same five parameter names. A new parameter in one of them
    // has to be bound here for each group, and a name used by just one of them does not belong in
    // this loop.
    for (db::Query* q : {Q_RelatorioItem, Q_Total, Q_Lotes}) {
        q->close();
        q->setParam(QStringLiteral("id_historico_abertura_camara"), sessao);
        q->setParam(QStringLiteral("id_camara"), camara);
        q->setParam(QStringLiteral("preenchido"), preenchido);
        q->setParam(QStringLiteral("id_linha_producao"), idLinhaProducao);
        // The day is sent as midnight because the totals select from :data_abate up to one day
        // later. If 14:30 were left in, the range would run from 14:30 to 14:30 of the next day
        // and lose that morning's records.
        q->setParam(QStringLiteral("data_abate"), QDateTime(dataAbate.date(), QTime(0, 0)));
        q->open();
    }
}

// Serves both buttons and tells them apart by the sender. The queries are opened first, then the
// report is built, then it is shown or printed; the report's callbacks use the dialog and its
// queries, so both must live until that last step ends.
void TF_DigitacaoPHPlanilhaPreenchida::B_VisualizaClick(QObject* Sender)
{
    const QStringList sqlTotal = Q_Total->sql();
    // Puts the map's totals statement back on each way out, exceptions included. Otherwise a map
    // printed after a check would run the check's grouping and look for a status field that is not
    // there. It fires at the end of the method, when the report no longer needs the totals.
    const auto restaura = qScopeGuard([&] { Q_Total->setSql(sqlTotal); });
    ui::WaitCursor espera;
    AbreConsultas();
    // Anything other than the print button counts as a request for preview.
    const bool visualiza = Sender != B_Imprime;
    if (CheckBox1->isChecked() && visualiza)
        regiaoFrequenciaVisivel = chkFrequenciaPadrao->isChecked();
    const report::BandReport r = CheckBox1->isChecked() ? ppReportChecagem() : ppReport1();
    if (visualiza)
        Preview(Sender, r);
    else
        Imprime(r);
}

void TF_DigitacaoPHPlanilhaPreenchida::B_ImprimeClick(QObject* Sender) { B_VisualizaClick(Sender); }

// Computes the statistics from the item rows now loaded and the limits in row grupo of
// Q_Relatorio. The two match only if abreSessao last ran for that same group, so callers pass the
// group being drawn.
EstatisticaPH TF_DigitacaoPHPlanilhaPreenchida::estatisticaDaSessao(int grupo) const
{
    // Two parallel lists: position i in both describes the same half. Each row therefore adds to
    // both, even when its pH is null.
    QVector<QVariant> valores;
    QVector<bool> baixadas;
    const int coluna = Q_RelatorioItem->fieldIndex(QStringLiteral("valor_ph"));
    const int baixada = Q_RelatorioItem->fieldIndex(QStringLiteral("baixada"));
    for (int i = 0; i < Q_RelatorioItem->recordCount(); ++i) {
        valores.append(Q_RelatorioItem->value(i, coluna));
        // A statement passed in from outside may lack this column; the index test comes first, and
        // such halves count as not written off.
        baixadas.append(baixada >= 0 && Q_RelatorioItem->value(i, baixada).toInt() == 1);
    }
    // A missing field or a negative group gives an empty value instead of a read outside the row.
    const auto valor = [&](const char* nome) {
        const int i = Q_Relatorio->fieldIndex(QLatin1String(nome));
        return i < 0 || grupo < 0 ? QVariant() : Q_Relatorio->value(grupo, i);
    };
    // A null maturacao converts to 0 and so counts as not matured. The limits are worked out per
    // session, as chambers in one report can differ in this.
    const LimitesPH limites = limitesDaChecagem(valor("ph_minimo"), valor("ph_maximo"), valor("ph_maximo_nao_maturado"),
                                                valor("maturacao").toInt() == 1);
    return calculaEstatisticaPH(valores, limites, baixadas);
}

namespace {

// The session's figures, a line each from y (millimetres); returns where they end.
qreal figuras(report::Context& c, const QPointF& o, qreal y, qreal largura, const EstatisticaPH& e)
{
    // Sets its own font, and y moves 4.5 mm per line. Two lines starting at 20 mm end at 29 mm,
    // where the caller goes on drawing. Height callbacks that reserve room for these lines depend
    // on the step and on the number of lines described.
    c.painter.setFont(fonte(8));
    for (const QString& linha : descreveEstatisticaPH(e)) {
        texto(c, o, {0, y, largura, 4.5}, linha);
        y += 4.5;
    }
    return y;
}

// Bars of halves per 0.1 band.
void graficoDistribuicao(report::Context& c, const QPointF& o, const QRectF& mm, const EstatisticaPH& e)
{
    c.painter.setPen(QPen(Qt::black, c.mm(0.2)));
    // The origin leaves 10 mm on the left and 8 mm below for the band labels. In the box 120 mm
    // high used by the map, the axis lies at 112 mm, the bars rise at most 100 mm to the 12 mm
    // mark, and the limit names start at 3 mm.
    const QPointF base(o.x() + c.mm(mm.left() + 10), o.y() + c.mm(mm.bottom() - 8));
    // Room on top for the names of the limits.
    const qreal alturaMax = c.mm(mm.height() - 20);
    const qreal larguraUtil = c.mm(mm.width() - 12);
    c.painter.drawLine(base, QPointF(base.x() + larguraUtil, base.y()));
    c.painter.drawLine(base, QPointF(base.x(), base.y() - alturaMax));
    // Without readings just the two axes are drawn. Leaving here also protects the first and last
    // bands read next and the division by the highest count.
    if (e.faixas.isEmpty())
        return;
    // The bands shown reach the limits, so that both marks fall on the chart.
    int primeira = e.faixas.first().first, ultima = e.faixas.last().first;
    // Limits are brought to whole tenths the way the bands are numbered: 5.85 becomes 585
    // hundredths and then band 58. Rounding to hundredths first absorbs the binary error of the
    // product, so a 5.80 that comes out slightly below 580 does not slip into band 57. The bands
    // found are taken to be in ascending order, since the first and last serve as extremes.
    if (e.limites.definidos) {
        primeira = std::min<int>(primeira, int(std::lround(e.limites.minimo * 100) / 10));
        ultima = std::max<int>(ultima, int(std::lround(e.limites.maximo * 100) / 10));
    }
    // Both ends are included: from band 54 to band 59 there are 6 bands, and those without halves
    // keep their place on the axis.
    const int faixas = ultima - primeira + 1;
    int maior = 0;
    for (const auto& f : e.faixas)
        maior = std::max(maior, f.second);
    const qreal passo = larguraUtil / faixas;
    // With more than 30 bands each step gets narrow, so the numbers shrink to stay within it.
    c.painter.setFont(fonte(faixas > 30 ? 5 : 7));
    for (const auto& f : e.faixas) {
        const qreal x = base.x() + passo * (f.first - primeira);
        // Heights are relative to the fullest band: with 20 halves there, a band with 5 gets a
        // quarter of the height. The largest bar thus fills the chart whatever the size of the
        // session.
        const qreal h = alturaMax * f.second / maior;
        // A tenth of the step is left free on each side, so neighbouring bars do not touch.
        c.painter.fillRect(QRectF(x + passo * 0.1, base.y() - h, passo * 0.8, h), QColor(0x4A, 0x6F, 0xA5));
        c.painter.drawText(QRectF(x, base.y() - h - c.mm(4), passo, c.mm(4)), Qt::AlignCenter,
                           QString::number(f.second));
    }
    // Labels go under each band of the axis, empty ones too. Band 54 reads "5,4" and stands for
    // the tenth that begins there.
    for (int k = 0; k < faixas; ++k)
        c.painter.drawText(QRectF(base.x() + passo * k, base.y() + c.mm(0.5), passo, c.mm(4)), Qt::AlignCenter,
                           kBr.toString((primeira + k) / 10.0, 'f', 1));
    // Without both limits there is nothing to mark, and the chart ends with the bars.
    if (!e.limites.definidos)
        return;
    // The check's limits: a dashed line at each, named at its top.
    c.painter.setPen(QPen(QColor(0xB0, 0x20, 0x20), c.mm(0.3), Qt::DashLine));
    c.painter.setFont(fonte(7, true));
    // Value, caption and side are kept together so that one loop draws both marks.
    const struct {
        double valor;
        QString nome;
        Qt::Alignment lado;
    } marcas[] = {{e.limites.minimo, QStringLiteral("Limite mínimo %1").arg(numero(e.limites.minimo)), Qt::AlignLeft},
                  {e.limites.maximo, QStringLiteral("Limite máximo %1").arg(numero(e.limites.maximo)), Qt::AlignRight}};
    // Each name on the inner side of its line, above the bars.
    const qreal topo = base.y() - alturaMax - c.mm(9);
    for (const auto& m : marcas) {
        // A limit is placed by its exact value, not by its band. With band 54 first, 5.85 lies 4.5
        // steps from the axis, in the middle of the bar for 5.8, while 5.90 lies at the left edge
        // of the bar for 5.9.
        const qreal x = base.x() + passo * (m.valor * 10 - primeira);
        c.painter.drawLine(QPointF(x, base.y()), QPointF(x, topo));
        const qreal largura = c.mm(40);
        // The lower limit's name starts 1 mm right of its line and the upper one ends 1 mm left of
        // its line, so both point inwards and stay within the chart's width.
        const QRectF caixa(m.lado == Qt::AlignLeft ? x + c.mm(1) : x - largura - c.mm(1), topo, largura, c.mm(4));
        c.painter.drawText(caixa, int(m.lado | Qt::AlignVCenter), m.nome);
    }
}

} // namespace

namespace {

// The time a half was read, short enough for a sheet's box.
QString horaLeitura(const QVariant& v)
{
    // A half not yet read leaves the box empty. The year is left out because the headings already
    // carry the full dates.
    return v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("dd/MM HH:mm"));
}

// Shared by the method that measures the maturation block and the one that draws it, so a change
// here keeps both in agreement.
constexpr qreal kLinhaMaturacao = 4.5;

} // namespace

// Height in millimetres of what conformidadeMaturacao will draw: a title, a line of counts with 1
// mm after it, and a line per half marked N. With 3 such halves this gives 9 + 1 + 13.5 = 23.5 mm,
// the distance the drawing moves y.
qreal TF_DigitacaoPHPlanilhaPreenchida::alturaConformidadeMaturacao() const
{
    if (Q_Maturacao->isEmpty()) return 0;
    const int situacao = Q_Maturacao->fieldIndex(QStringLiteral("situacao"));
    int naoConformes = 0;
    for (int i = 0; i < Q_Maturacao->recordCount(); ++i)
        if (Q_Maturacao->value(i, situacao).toString() == QLatin1String("N")) ++naoConformes;
    return 2 * kLinhaMaturacao + 1 + naoConformes * kLinhaMaturacao;
}

// Draws the maturation block from y and returns where it ends. The session must be the one
// alturaConformidadeMaturacao measured, or the lines will not fit the reserved space.
qreal TF_DigitacaoPHPlanilhaPreenchida::conformidadeMaturacao(report::Context& c, const QPointF& o, qreal y,
                                                               qreal largura)
{
    // Nothing is drawn and y is returned unchanged, matching the zero height reserved for this
    // case.
    if (Q_Maturacao->isEmpty()) return y;
    const int situacao = Q_Maturacao->fieldIndex(QStringLiteral("situacao"));
    const int meia = Q_Maturacao->fieldIndex(QStringLiteral("lote_seq_banda"));
    const int motivo = Q_Maturacao->fieldIndex(QStringLiteral("motivo"));
    // Whatever is neither C nor N counts as undecided, a null situation included, so the three
    // counts add up to the number of rows.
    int conformes = 0, naoConformes = 0, desconhecidas = 0;
    for (int i = 0; i < Q_Maturacao->recordCount(); ++i) {
        const QString s = Q_Maturacao->value(i, situacao).toString();
        if (s == QLatin1String("C")) ++conformes;
        else if (s == QLatin1String("N")) ++naoConformes;
        else ++desconhecidas;
    }
    c.painter.setFont(fonte(9, true));
    texto(c, o, {0, y, largura, kLinhaMaturacao}, QStringLiteral("MATURAÇÃO POR MEIA CARCAÇA:"));
    y += kLinhaMaturacao;
    c.painter.setFont(fonte(8));
    texto(c, o, {4, y, largura - 4, kLinhaMaturacao},
          QStringLiteral("Conformes: %1   Não conformes: %2   Sem decisão: %3").arg(conformes).arg(naoConformes).arg(desconhecidas));
    y += kLinhaMaturacao + 1;
    // A second pass is needed because the counts stand above the list. Just the halves marked N
    // are named, each with its reason; the others appear in the counts alone.
    for (int i = 0; i < Q_Maturacao->recordCount(); ++i) {
        if (Q_Maturacao->value(i, situacao).toString() != QLatin1String("N")) continue;
        texto(c, o, {4, y, largura - 4, kLinhaMaturacao},
              QStringLiteral("Não conforme %1: %2").arg(valorLinha(*Q_Maturacao, i, meia), valorLinha(*Q_Maturacao, i, motivo)));
        y += kLinhaMaturacao;
    }
    return y;
}

// Sets up what both layouts share: margins, groups, row source, row height and page footer. The
// callbacks capture the dialog and read its members when they run, so the report must not outlive
// the dialog.
report::BandReport TF_DigitacaoPHPlanilhaPreenchida::paginaBase()
{
    usuario = QStringLiteral("Usuário: ") + UsuarioBanco();
    // Taken once per report so that its pages carry the same issue time, even if drawing runs past
    // a minute.
    emissao = QDateTime::currentDateTime();
    // Without a logo an empty image is kept, which the logo function skips.
    logotipo = LogotipoEmpresa().value_or(QImage());

    report::BandReport r;
    r.marginsMm = QMarginsF(10, 10, 10, 10);
    // Group numbers are used as row numbers of Q_Relatorio throughout the callbacks, so that query
    // must stay open and unchanged while the report runs.
    r.groupCount = Q_Relatorio->recordCount();
    r.newPagePerGroup = true;
    // Brings the item, total, lot and maturation queries to the group about to be laid out. The
    // row count below and the height callbacks depend on this having happened.
    r.beforeGroup = [this](int g) { abreSessao(g); };
    r.groupRowCount = [this](int) { return Q_RelatorioItem->recordCount(); };
    // Both layouts draw their cells 4.6 mm high; changing one value without the other would leave
    // gaps or overlaps between rows.
    r.detail.heightMm = [](report::Context&) { return 4.6; };
    r.pageFooter.heightMm = [](report::Context&) { return 8.0; };
    r.pageFooter.draw = [this](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        // Bands arrive in device units while the text boxes are in millimetres, so the width is
        // converted once and the rest of the drawing works in millimetres from the band's corner.
        // The other drawing callbacks do the same.
        const qreal w = band.width() / c.dotsPerMm;
        c.line(o, 1, band.width());
        c.painter.setFont(fonte(7));
        texto(c, o, {0, 2, 70, 5}, QStringLiteral("VORTA - Sistemas Corporativos"));
        texto(c, o, {72, 2, 40, 5}, emissao.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
        texto(c, o, {114, 2, 50, 5}, usuario);
        texto(c, o, {w - 25, 2, 25, 5}, QStringLiteral("Página: ") + QString::number(c.page),
              Qt::AlignRight | Qt::AlignVCenter);
    };
    return r;
}

// Lays out the pH map, with three columns of halves per page. The session must already be open,
// because the field positions are looked up while the report is being built.
report::BandReport TF_DigitacaoPHPlanilhaPreenchida::ppReport1()
{
    report::BandReport r = paginaBase();
    r.columns = 3;
    r.columnGapMm = 3;

    // A continuation page of a session names its chamber, opening and date,
    // so that a loose page can be put back.
    r.pageHeader.heightMm = [](report::Context& c) { return c.groupPage > 1 ? 32.0 : 26.0; };
    // The fixed part ends with the rule at 25.5 mm, inside the 26 mm of a first page. The
    // continuation line and its own rule use the 6 mm added on later pages.
    r.pageHeader.draw = [this](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        logo(c, o, logotipo, {0, 0, 35, 14});
        c.painter.setFont(fonte(16, true));
        texto(c, o, {38, 0, w - 38, 9}, QStringLiteral("Mapa de Registro de pH em Meia Carcaça"), Qt::AlignCenter);
        c.painter.setFont(fonte(9));
        texto(c, o, {38, 10, 28, 5}, QStringLiteral("Empresa:"));
        texto(c, o, {66, 10, w - 66, 5}, campo(*Q_Relatorio, c.group, "empresa"));
        texto(c, o, {38, 15, 28, 5}, QStringLiteral("Linha Produção:"));
        texto(c, o, {66, 15, w - 66, 5}, campo(*Q_Relatorio, c.group, "descricao_linha"));
        texto(c, o, {38, 20, w - 38, 5}, campo(*Q_Relatorio, c.group, "sif"));
        c.line(o, 25.5, band.width());
        // On the first page of a session the group header gives the same data just below, so the
        // continuation line is left out.
        if (c.groupPage == 1)
            return;
        c.painter.setFont(fonte(8));
        // The values are passed to a single arg call, which fills the places in one pass; a
        // percent sign inside a chamber's description is then not taken for another placeholder.
        texto(c, o, {0, 26, w, 5},
              QStringLiteral("%1 (continuação)   Câmara: %2   Sequência Abertura: %3   Data Abate: %4   Abertura: %5")
                  .arg(campo(*Q_Relatorio, c.group, "descricao_camara"), campo(*Q_Relatorio, c.group, "codigo_camara"),
                       campo(*Q_Relatorio, c.group, "sequencia_abertura"), campo(*Q_Relatorio, c.group, "data_abate"),
                       campo(*Q_Relatorio, c.group, "data_abertura_camara")));
        c.line(o, 31.5, band.width());
    };

    r.groupHeader.heightMm = [](report::Context&) { return 14.0; };
    // Reads the session by group number through campo, so it does not depend on where any cursor
    // stands.
    r.groupHeader.draw = [this](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        c.painter.setFont(fonte(11, true));
        texto(c, o, {0, 1, w, 6}, campo(*Q_Relatorio, c.group, "descricao_camara"));
        c.painter.setFont(fonte(9));
        texto(c, o, {0, 7, 20, 5}, QStringLiteral("Data Abate:"));
        texto(c, o, {20, 7, 20, 5}, campo(*Q_Relatorio, c.group, "data_abate"));
        texto(c, o, {42, 7, 14, 5}, QStringLiteral("Câmara:"));
        texto(c, o, {56, 7, 14, 5}, campo(*Q_Relatorio, c.group, "codigo_camara"));
        texto(c, o, {72, 7, 33, 5}, QStringLiteral("Sequência Abertura:"));
        texto(c, o, {105, 7, 10, 5}, campo(*Q_Relatorio, c.group, "sequencia_abertura"));
        texto(c, o, {117, 7, 34, 5}, QStringLiteral("Data/Hora/Abertura:"));
        texto(c, o, {151, 7, w - 151, 5}, campo(*Q_Relatorio, c.group, "data_abertura_camara"));
    };

    // Column boxes: lot/sequence/band, D.I.A., pH, status, temperature, time of reading.
    static constexpr qreal kX[] = {0, 0.23, 0.41, 0.52, 0.62, 0.74, 1.0};
    r.columnHeader.heightMm = [](report::Context&) { return 8.0; };
    r.columnHeader.draw = [](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        c.painter.setFont(fonte(7, true));
        const QStringList titulos = {QStringLiteral("Lote/Seq./\nBanda/"), QStringLiteral("Nrº. D.I.A."),
                                     QStringLiteral("pH"), QStringLiteral("Status"), QStringLiteral("Temp.\n(°C)"),
                                     QStringLiteral("Hora da\nLeitura")};
        // Seven edges, given as fractions of the column's width, bound six boxes. In a column 60
        // mm wide the pH box runs from 24.6 to 31.2 mm. Headings, edges and row values have to
        // stay in the same order.
        for (int i = 0; i < 6; ++i) {
            const QRectF caixa(w * kX[i], 0, w * (kX[i + 1] - kX[i]), 8);
            c.box(o, caixa);
            // Drawn directly and not through texto, because some headings hold a line break and
            // the cutting there is meant for a single line.
            c.text(o, caixa, titulos[i], Qt::AlignCenter);
        }
    };
    // Positions are looked up once instead of per row, and the row callback copies them. They
    // remain valid from group to group because abreSessao reopens the query with the same
    // statement.
    const int cLsb = Q_RelatorioItem->fieldIndex(QStringLiteral("lote_seq_banda"));
    const int cDia = Q_RelatorioItem->fieldIndex(QStringLiteral("numero_dia"));
    const int cPh = Q_RelatorioItem->fieldIndex(QStringLiteral("valor_ph"));
    const int cStatus = Q_RelatorioItem->fieldIndex(QStringLiteral("status"));
    const int cTemp = Q_RelatorioItem->fieldIndex(QStringLiteral("temperatura_ph"));
    const int cHora = Q_RelatorioItem->fieldIndex(QStringLiteral("data_leitura_ph"));
    r.detail.draw = [=, this](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        c.painter.setFont(fonte(6));
        // Values are taken by row number, without moving the cursor. On a collection sheet pH,
        // temperature and time are null and leave empty boxes to be filled in by hand, while the
        // status shows a dash.
        const QString valores[] = {valorLinha(*Q_RelatorioItem, c.row, cLsb), valorLinha(*Q_RelatorioItem, c.row, cDia),
                                   numero(Q_RelatorioItem->value(c.row, cPh)),
                                   valorLinha(*Q_RelatorioItem, c.row, cStatus),
                                   numero(Q_RelatorioItem->value(c.row, cTemp), 1),
                                   horaLeitura(Q_RelatorioItem->value(c.row, cHora))};
        for (int i = 0; i < 6; ++i) {
            const QRectF caixa(w * kX[i], 0, w * (kX[i + 1] - kX[i]), 4.6);
            c.box(o, caixa);
            // Half a millimetre is kept free on each side, so the text does not touch the frame.
            texto(c, o, caixa.adjusted(0.5, 0, -0.5, 0), valores[i], Qt::AlignCenter);
        }
    };

    // The font has to be set before measuring, since the wrapped height of the note depends on it.
    // Drawing uses the same 8 points and the same 190 mm, so both get the same number of lines.
    r.groupFooter.heightMm = [this](report::Context& c) {
        c.painter.setFont(fonte(8));
        const qreal obs = c.wrappedHeightMm(campo(*Q_Relatorio, c.group, "observacao_checagem_ph"), 190);
        // A filled sheet has a title, a line per status and the chamber total; a collection sheet
        // has the total alone. Three statuses therefore need 5 lines, or 25 mm.
        const int linhas = preenchido == 1 ? Q_Total->recordCount() + 2 : 1;
        // For a filled sheet with three statuses, no maturation rows and a note of 8 mm this
        // reserves 4 + 25 + 10 + 0 + 6 + 8 + 22 = 75 mm. The 10 mm hold two lines of figures with
        // their gaps, and the last 22 mm hold the signatures.
        return 4 + linhas * 5 + (preenchido == 1 ? 10 : 0) + alturaConformidadeMaturacao() + 6 + obs + 22;
    };
    r.groupFooter.draw = [this](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        qreal y = 3;
        double soma = 0;
        // The quantities are added up first because a collection sheet prints the sum without
        // listing the statuses. Each pass over the totals begins with first(), as the one before
        // leaves the cursor at the end.
        for (Q_Total->first(); !Q_Total->eof(); Q_Total->next())
            soma += Q_Total->fieldByName(QStringLiteral("quantidade")).asFloat();
        c.painter.setFont(fonte(9, true));
        if (preenchido == 1) {
            texto(c, o, {0, y, 60, 5}, QStringLiteral("TOTAL DE CARCAÇAS:"));
            y += 5;
            c.painter.setFont(fonte(9));
            // The step of y sits in the loop header, so after the last status y already points at
            // the line for the chamber total.
            for (Q_Total->first(); !Q_Total->eof(); Q_Total->next(), y += 5) {
                texto(c, o, {4, y, 40, 5}, Q_Total->fieldByName(QStringLiteral("status")).asString());
                texto(c, o, {44, y, 4, 5}, QStringLiteral(":"));
                texto(c, o, {48, y, 20, 5}, QString::number(Q_Total->fieldByName(QStringLiteral("quantidade")).asInteger()),
                      Qt::AlignRight | Qt::AlignVCenter);
            }
            c.painter.setFont(fonte(9, true));
            texto(c, o, {0, y, 44, 5}, QStringLiteral("TOTAL NA CÂMARA:"));
        } else {
            texto(c, o, {0, y, 44, 5}, QStringLiteral("TOTAL DE CARCAÇAS:"));
        }
        texto(c, o, {48, y, 20, 5}, QString::number(qlonglong(soma)), Qt::AlignRight | Qt::AlignVCenter);
        y += 5;
        // Statistics and maturation need readings, which a collection sheet does not have. Each
        // block returns where it ended, so the next one follows without a gap when maturation has
        // no rows.
        if (preenchido == 1) {
            c.painter.setFont(fonte(8));
            y = figuras(c, o, y + 0.5, w, estatisticaDaSessao(c.group)) + 0.5;
            y = conformidadeMaturacao(c, o, y, w);
        }
        c.painter.setFont(fonte(9, true));
        texto(c, o, {0, y + 1, w, 5}, QStringLiteral("PROCEDIMENTO/FREQUÊNCIA:"));
        y += 6;
        c.painter.setFont(fonte(8));
        const QString obs = campo(*Q_Relatorio, c.group, "observacao_checagem_ph");
        const qreal h = c.wrappedHeightMm(obs, 190);
        c.text(o, {0, y, w, h}, obs, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
        y += h + 2;
        // Three equal blocks with 10 mm between them: at a width of 191 mm each is 57 mm wide, and
        // they start at 0, 67 and 134 mm.
        const qreal larg = (w - 20) / 3;
        assinatura(c, o, 0, y, larg, QStringLiteral("Garantia de Qualidade"));
        assinatura(c, o, larg + 10, y, larg, QStringLiteral("Supervisor de Qualidade"));
        // Just the inspector's line carries a name. The employee comes from a left join, so for a
        // session without one the name is empty and the line stays free for signing.
        assinatura(c, o, 2 * (larg + 10), y, larg, QStringLiteral("Inspetor de Qualidade"),
                   campo(*Q_Relatorio, c.group, "nome_entidade"));
    };

    // The session's pH distribution, on its own last page.
    r.groupSummaryOnNewPage = true;
    // A collection sheet has no readings to chart, so its summary gets no height.
    r.groupSummary.heightMm = [this](report::Context&) { return preenchido == 1 ? 150.0 : 0.0; };
    // Computes the statistics again from the item rows, which must still be those of this group.
    r.groupSummary.draw = [this](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        const EstatisticaPH e = estatisticaDaSessao(c.group);
        c.painter.setFont(fonte(12, true));
        texto(c, o, {0, 2, w, 7}, QStringLiteral("Distribuição do pH - ") + campo(*Q_Relatorio, c.group, "descricao_camara"));
        c.painter.setFont(fonte(8));
        const qreal y = figuras(c, o, 10, w, e);
        texto(c, o, {0, y + 1, w, 5}, QStringLiteral("Meias carcaças por faixa de 0,1 de pH"));
        // With two lines of figures y is 19 mm, so the chart runs from 27 to 147 mm and fits the
        // 150 mm reserved. More lines of figures would need a taller band or a lower chart.
        graficoDistribuicao(c, o, {0, y + 8, w, 120}, e);
    };

    return r;
}

// Lays out the check, with four narrower columns and no status per half. It expects Q_Total to
// hold the check's statement, because the footer prints one line per situation.
report::BandReport TF_DigitacaoPHPlanilhaPreenchida::ppReportChecagem()
{
    report::BandReport r = paginaBase();
    r.columns = 4;
    r.columnGapMm = 2;

    r.pageHeader.heightMm = [](report::Context&) { return 24.0; };
    r.pageHeader.draw = [this](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        logo(c, o, logotipo, {0, 0, 35, 14});
        c.painter.setFont(fonte(13, true));
        // The titles leave 38 mm free on either side, for the logo on the left and for sector and
        // date on the right, which keeps them centred on the page.
        texto(c, o, {38, 0, w - 76, 6}, QStringLiteral("Checagem do PH das Carcaças"), Qt::AlignCenter);
        texto(c, o, {38, 6, w - 76, 6}, QStringLiteral("PSO/PHS"), Qt::AlignCenter);
        c.painter.setFont(fonte(9));
        texto(c, o, {38, 13, w - 76, 5}, campo(*Q_Relatorio, c.group, "sif"), Qt::AlignCenter);
        texto(c, o, {w - 38, 0, 38, 5}, QStringLiteral("Setor: Quarteio"), Qt::AlignRight | Qt::AlignVCenter);
        // This is the day the chamber was opened; the slaughter date stands in the group header.
        texto(c, o, {w - 38, 6, 38, 5}, QStringLiteral("Data: ") + campo(*Q_Relatorio, c.group, "data"),
              Qt::AlignRight | Qt::AlignVCenter);
        c.line(o, 23.5, band.width());
    };

    r.groupHeader.heightMm = [this](report::Context&) {
        // Lots are listed ten to a line, rounded up: 23 lots need (23 + 9) / 10 = 3 lines. At
        // least one line is kept, so the band has the same shape when there are no lots.
        const int linhasLotes = std::max<int>(1, (Q_Lotes->recordCount() + 9) / 10);
        return 19.0 + 5 + linhasLotes * 4.5;
    };
    r.groupHeader.draw = [this](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        c.painter.setFont(fonte(11, true));
        texto(c, o, {0, 1, w, 6}, campo(*Q_Relatorio, c.group, "descricao_camara"));
        c.painter.setFont(fonte(9));
        Q_Total->first();
        // The grand total is a window sum repeated on each row, so the first row is enough.
        // Without rows there is no field value to read, and the sheet shows 0.
        const QString total = Q_Total->isEmpty() ? QStringLiteral("0")
                                                 : QString::number(Q_Total->fieldByName(QStringLiteral("qtde_total")).asInteger());
        texto(c, o, {0, 7, 22, 5}, QStringLiteral("Data Abate:"));
        texto(c, o, {22, 7, 25, 5}, campo(*Q_Relatorio, c.group, "data_abate"));
        texto(c, o, {50, 7, 55, 5}, QStringLiteral("Número de Carcaças na Câmara:"));
        texto(c, o, {105, 7, 20, 5}, total);
        texto(c, o, {0, 12.5, 36, 5}, QStringLiteral("Data/Hora/Abertura:"));
        texto(c, o, {36, 12.5, 40, 5}, campo(*Q_Relatorio, c.group, "data_abertura_camara"));
        texto(c, o, {80, 12.5, 40, 5}, QStringLiteral("Data/Hora/Fechamento:"));
        texto(c, o, {120, 12.5, 40, 5}, campo(*Q_Relatorio, c.group, "data_fechamento_camara"));
        texto(c, o, {0, 19, w, 5}, QStringLiteral("Identificação dos Lotes:"));
        const int coluna = Q_Lotes->fieldIndex(QStringLiteral("lote"));
        // The remainder gives the column and the quotient the line. The lot at index 12 goes to
        // the third column of the second line, at 2 * w / 10 and 24 + 4.5 = 28.5 mm. The ten per
        // line must match the count used for the height.
        for (int i = 0; i < Q_Lotes->recordCount(); ++i)
            texto(c, o, {(i % 10) * w / 10, 24 + (i / 10) * 4.5, w / 10, 4.5}, valorLinha(*Q_Lotes, i, coluna));
    };

    // Six edges for five boxes; without a status column the reading time gets the widest one.
    static constexpr qreal kX[] = {0, 0.14, 0.36, 0.52, 0.66, 1.0};
    r.columnHeader.heightMm = [](report::Context&) { return 8.0; };
    r.columnHeader.draw = [](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        c.painter.setFont(fonte(7, true));
        const QStringList titulos = {QStringLiteral("Lote"), QStringLiteral("Nro da\nCarcaça"), QStringLiteral("pH"),
                                     QStringLiteral("Temp.\n(°C)"), QStringLiteral("Hora da\nLeitura")};
        for (int i = 0; i < 5; ++i) {
            const QRectF caixa(w * kX[i], 0, w * (kX[i + 1] - kX[i]), 8);
            c.box(o, caixa);
            c.text(o, caixa, titulos[i], Qt::AlignCenter);
        }
    };
    // As on the map, the positions are found while session 0 is open and hold for the sessions
    // after it. This sequence field already ends in A or B, so the half needs no column of its
    // own.
    const int cLote = Q_RelatorioItem->fieldIndex(QStringLiteral("lote"));
    const int cSeq = Q_RelatorioItem->fieldIndex(QStringLiteral("sequencia_abate"));
    const int cPh = Q_RelatorioItem->fieldIndex(QStringLiteral("valor_ph"));
    const int cTemp = Q_RelatorioItem->fieldIndex(QStringLiteral("temperatura_ph"));
    const int cHora = Q_RelatorioItem->fieldIndex(QStringLiteral("data_leitura_ph"));
    r.detail.draw = [=, this](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        c.painter.setFont(fonte(6));
        // The order follows the headings and the edges above. Missing readings come out as empty
        // texts and leave the boxes free for writing.
        const QString valores[] = {valorLinha(*Q_RelatorioItem, c.row, cLote), valorLinha(*Q_RelatorioItem, c.row, cSeq),
                                   numero(Q_RelatorioItem->value(c.row, cPh)),
                                   numero(Q_RelatorioItem->value(c.row, cTemp), 1),
                                   horaLeitura(Q_RelatorioItem->value(c.row, cHora))};
        for (int i = 0; i < 5; ++i) {
            const QRectF caixa(w * kX[i], 0, w * (kX[i + 1] - kX[i]), 4.6);
            c.box(o, caixa);
            texto(c, o, caixa.adjusted(0.5, 0, -0.5, 0), valores[i], Qt::AlignCenter);
        }
    };

    r.groupFooter.heightMm = [this](report::Context&) {
        // The fixed 14 mm cover the 3 mm on top, two lines of figures with their gaps, 13 mm in
        // all, and 1 mm to spare. Each situation adds 5.5 mm, the step used when drawing.
        return 14.0 + Q_Total->recordCount() * 5.5 + alturaConformidadeMaturacao();
    };
    r.groupFooter.draw = [this](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        c.painter.setFont(fonte(9));
        qreal y = 3;
        // Each row is one situation with its carcass count. A situation can appear with 0, because
        // the statement adds a row that belongs to no carcass to keep its line on the sheet.
        for (Q_Total->first(); !Q_Total->eof(); Q_Total->next(), y += 5.5) {
            const QString situacao = Q_Total->fieldByName(QStringLiteral("situacao")).asString();
            texto(c, o, {0, y, 70, 5}, situacao);
            texto(c, o, {70, y, 15, 5}, QString::number(Q_Total->fieldByName(QStringLiteral("quantidade")).asInteger()),
                  Qt::AlignRight | Qt::AlignVCenter);
            // The approved line is recognised by its full caption, so the wording here must equal
            // the one in kTotalChecagem, accents and colon included. It gets the destination typed
            // in the dialog; the other situations, sanitary slaughter among them, get the fixed
            // one.
            const QString destino = situacao == QStringLiteral("Número de Carcaças Aprovadas:")
                                        ? QStringLiteral("Destino: ") + Edit1->text()
                                        : QStringLiteral("Destino: Outras Listas e MI");
            texto(c, o, {90, y, w - 90, 5}, destino);
        }
        // The session's figures, as on the pH map.
        c.painter.setFont(fonte(8));
        y = figuras(c, o, y + 0.5, w, estatisticaDaSessao(c.group)) + 0.5;
        // The last block of the band, so the position it returns is not needed.
        conformidadeMaturacao(c, o, y, w);
    };

    // The signatures end at 17.5 mm and fit the 22 mm. The frequency and standard text starts at
    // 20 mm and ends at 40 mm, which is why it needs the taller band.
    r.summary.heightMm = [this](report::Context&) { return regiaoFrequenciaVisivel ? 42.0 : 22.0; };
    r.summary.draw = [this](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        const qreal larg = (w - 20) / 3;
        assinatura(c, o, 0, 2, larg, QStringLiteral("SIF"));
        assinatura(c, o, larg + 10, 2, larg, QStringLiteral("Garantia da Qualidade"));
        assinatura(c, o, 2 * (larg + 10), 2, larg, QStringLiteral("Inspetor de Qualidade"));
        // Uses the same flag as the height, so the text is never drawn into a band that was
        // measured without it.
        if (!regiaoFrequenciaVisivel)
            return;
        c.painter.setFont(fonte(8, true));
        texto(c, o, {0, 20, w, 5}, QStringLiteral("PSO 008"));
        c.painter.setFont(fonte(8));
        texto(c, o, {0, 25, w, 5},
              QStringLiteral("Frequência: Avaliar 100% das peças após abertura da câmara e antes do corte."));
        // This range is fixed text and does not follow the pH limits in the parameter tables,
        // which the statistics use. A change of the limits there leaves the printed standard as it
        // is.
        c.text(o, {0, 30, w, 10},
               QStringLiteral("Padrão: 5,4 - 5,9 (exportação com maturação sanitária). Até 6,4 (exportação para "
                              "países sem exigência específica para faixa de PH e Mercado Interno)"),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    };
    return r;
}

// Entry point for printing. Pass 1 in preenchido for a filled sheet or 0 for a collection sheet;
// the statements compare with exactly these two values. The sessions are not passed here, as
// Q_Relatorio reads them from vorta.clausula_in.
void ImprimePlanilhaPH(QWidget* owner, int preenchido, const QVariant& idLinhaProducao, const QDateTime& dataAbate,
                       const QString& sql)
{
    auto dialogo = std::make_unique<TF_DigitacaoPHPlanilhaPreenchida>(owner);
    // The inputs are set before the modal run because the queries are bound from them as soon as a
    // button is clicked.
    dialogo->preenchido = preenchido;
    dialogo->idLinhaProducao = idLinhaProducao;
    dialogo->dataAbate = dataAbate;
    if (!sql.isEmpty())
        dialogo->SQL = sql;
    // The call returns after the dialog is closed, so the dialog lives through any preview started
    // from it and is freed when the function ends.
    ui::interaction().runModal(dialogo.get());
}
