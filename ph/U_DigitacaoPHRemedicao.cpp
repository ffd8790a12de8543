// The corrective list of a failed meter check: the halves to measure again, on screen and
// printed.
#include "ph/U_DigitacaoPHRemedicao.h"
#include "module/U_VORTA.h"
#include "ph/U_DigitacaoPH.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/WaitCursor.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

// The locale is fixed to Brazil, so numbers keep the decimal comma whichever language the dialog
// shows: 5.8 with two places gives "5,80" even under the English texts.
const QLocale kBr(QLocale::Portuguese, QLocale::Brazil);

QString numero(double valor, int casas) { return kBr.toString(valor, 'f', casas); }

QFont fonteRelatorio(int pontos, bool negrito = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}

// Printed column widths, in parts of the line.
const double kLarguras[] = {0.13, 0.22, 0.14, 0.08, 0.10, 0.33};

} // namespace

// Both queries run once, here, and their rows are kept in m_verificacao and m_meias. Grid and
// printout work from that copy, so a language change only formats the rows again and later changes
// in the database do not show until the dialog is opened anew.
TF_DigitacaoPHRemedicao::TF_DigitacaoPHRemedicao(QWidget* parent, const QVariant& idVerificacao) : TF_Print_Form5(parent)
{
    setObjectName(QStringLiteral("F_DigitacaoPHRemedicao"));
    // Each text set is given in the order Portuguese, Spanish, English. This one is registered
    // twice, for the window caption and as IDS_Titulo for the heading of the printed page.
    const ui::Texts titulo{QStringLiteral("Meias a Medir Novamente"), QStringLiteral("Medias a Medir de Nuevo"),
                           QStringLiteral("Halves to Measure Again")};
    siLang.add({}, "windowTitle", titulo);
    siLang.addText(IDS_Titulo, titulo);
    siLang.addText(IDS_Abate, {QStringLiteral("Abate"), QStringLiteral("Faena"), QStringLiteral("Slaughter")});
    siLang.addText(IDS_Camara, {QStringLiteral("Câmara"), QStringLiteral("Cámara"), QStringLiteral("Chamber")});
    siLang.addText(IDS_Registro, {QStringLiteral("Registro"), QStringLiteral("Registro"), QStringLiteral("Record")});
    siLang.addText(IDS_Banda, {QStringLiteral("Banda"), QStringLiteral("Media"), QStringLiteral("Side")});
    siLang.addText(IDS_PHLido, {QStringLiteral("pH lido"), QStringLiteral("pH leído"), QStringLiteral("pH read")});
    siLang.addText(IDS_Situacao, {QStringLiteral("Situação"), QStringLiteral("Situación"), QStringLiteral("State")});
    siLang.addText(IDS_Pendente, {QStringLiteral("PENDENTE"), QStringLiteral("PENDIENTE"), QStringLiteral("PENDING")});
    siLang.addText(IDS_Relida, {QStringLiteral("Medida de novo: %1 em %2"), QStringLiteral("Medida de nuevo: %1 el %2"),
                                QStringLiteral("Measured again: %1 on %2")});
    // The markers %1 to %8 follow the order in which m_verificacao is filled below: time, station,
    // meter, buffer, reading, expected value, temperature, offset. Changing that order means
    // changing all three translations too.
    siLang.addText(IDS_Verificacao, {QStringLiteral("Verificação de %1, estação %2, medidor %3: tampão %4 lido %5 (%6 a %7 °C), desvio %8"),
                                     QStringLiteral("Verificación del %1, estación %2, medidor %3: tampón %4 leído %5 (%6 a %7 °C), desvío %8"),
                                     QStringLiteral("Check of %1, station %2, meter %3: buffer %4 read %5 (%6 at %7 °C), offset %8")});
    siLang.addText(IDS_Contagem, {QStringLiteral("Meias: %1   Pendentes: %2"), QStringLiteral("Medias: %1   Pendientes: %2"),
                                  QStringLiteral("Halves: %1   Pending: %2")});

    // Only a calibration row of type 'V' is accepted. With any other id the list stays empty, and
    // verificacao() then yields an empty line instead of a sentence with open markers.
    db::Query v(&db::dataBase());
    v.setSql({QStringLiteral("select c.data_hora, c.estacao, c.medidor, c.tampao_1, c.leitura_1, c.esperado_1, c.desvio,"),
              QStringLiteral("       c.temperatura from vorta_pec.calibracao_ph c"),
              QStringLiteral(" where c.id_calibracao_ph = :id and c.tipo = 'V'")});
    v.setParam(QStringLiteral("id"), idVerificacao);
    v.open();
    if (!v.isEmpty())
        m_verificacao = QStringList{v.fieldByName(QStringLiteral("data_hora")).asDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                                 v.fieldByName(QStringLiteral("estacao")).asString(), v.fieldByName(QStringLiteral("medidor")).asString(),
                                 numero(v.fieldByName(QStringLiteral("tampao_1")).asFloat(), 2),
                                 numero(v.fieldByName(QStringLiteral("leitura_1")).asFloat(), 2),
                                 numero(v.fieldByName(QStringLiteral("esperado_1")).asFloat(), 3),
                                 numero(v.fieldByName(QStringLiteral("temperatura")).asFloat(), 1),
                                 numero(v.fieldByName(QStringLiteral("desvio")).asFloat(), 3)};

    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("select m.data_abate, m.camara, m.id_registro_abate, m.banda, m.valor_ph, m.pendente,"),
              QStringLiteral("       m.valor_ph_releitura, m.data_hora_releitura"),
              QStringLiteral("  from vorta_pec.verificacao_ph_meias(:id) m")});
    q.setParam(QStringLiteral("id"), idVerificacao);
    q.open();
    // The braces fill MeiaRemedicaoPH by position, so the values must stay in the order of its
    // members. The re-reading columns are read for pending halves as well, but colunas() uses them
    // only when pendente is false.
    for (q.first(); !q.eof(); q.next())
        m_meias.push_back({q.fieldByName(QStringLiteral("data_abate")).asDateTime(), q.fieldByName(QStringLiteral("camara")).asString(),
                           q.fieldByName(QStringLiteral("id_registro_abate")).value().toLongLong(),
                           q.fieldByName(QStringLiteral("banda")).asInteger(), q.fieldByName(QStringLiteral("valor_ph")).asFloat(),
                           q.fieldByName(QStringLiteral("pendente")).asInteger() == 1,
                           q.fieldByName(QStringLiteral("valor_ph_releitura")).asFloat(),
                           q.fieldByName(QStringLiteral("data_hora_releitura")).asDateTime()});

    lblVerificacao = new QLabel(ClientArea);
    lblVerificacao->setObjectName(QStringLiteral("lblVerificacao"));
    lblVerificacao->setWordWrap(true);
    ClientLayout->addWidget(lblVerificacao);
    // The column count comes from the text ids, so IDS_Abate to IDS_Situacao must stay consecutive
    // and in the column order of colunas(). The row count is set only here, which fits because
    // m_meias does not change afterwards.
    grdMeias = new QTableWidget(int(m_meias.size()), IDS_Situacao - IDS_Abate + 1, ClientArea);
    grdMeias->setObjectName(QStringLiteral("grdMeias"));
    grdMeias->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMeias->verticalHeader()->hide();
    ClientLayout->addWidget(grdMeias);
    // Registered only after the label and the grid exist, because mostraMeias() writes to both.
    aoTrocarIdioma(siLang, [this](int) { mostraMeias(); });
    mostraMeias();
    resize(720, 420);
}

QStringList TF_DigitacaoPHRemedicao::titulos() const
{
    QStringList t;
    for (int id = IDS_Abate; id <= IDS_Situacao; ++id) t << siLang.text(id);
    return t;
}

// One half as cell texts, used by both the grid and the printout so that they agree. A half
// measured again at 5.8 shows "Medida de novo: 5,80 em" and the time in Portuguese; a pending one
// shows only the pending word.
QStringList TF_DigitacaoPHRemedicao::colunas(const MeiaRemedicaoPH& m) const
{
    const QString situacao = m.pendente ? siLang.text(IDS_Pendente)
                                        : siLang.text(IDS_Relida).arg(numero(m.valorReleitura, 2),
                                                                      m.releitura.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    return {m.dataAbate.toString(QStringLiteral("dd/MM/yyyy")), m.camara, QString::number(m.registroAbate),
            QString::number(m.banda), numero(m.valorPH, 2), situacao};
}

QString TF_DigitacaoPHRemedicao::verificacao() const
{
    if (m_verificacao.size() != 8) return {};
    const QStringList& d = m_verificacao;
    // The eight texts go in with a single arg call, which replaces all markers in one pass. In
    // chained calls, a station or meter name containing something like "%5" would be taken for a
    // marker.
    return siLang.text(IDS_Verificacao).arg(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

// Can run repeatedly: setItem takes ownership of the new item and deletes the one it replaces. The
// column widths are fitted last because the text lengths differ by language.
void TF_DigitacaoPHRemedicao::mostraMeias()
{
    lblVerificacao->setText(verificacao());
    grdMeias->setHorizontalHeaderLabels(titulos());
    for (int linha = 0; linha < m_meias.size(); ++linha) {
        const QStringList textos = colunas(m_meias.at(linha));
        for (int coluna = 0; coluna < textos.size(); ++coluna)
            grdMeias->setItem(linha, coluna, new QTableWidgetItem(textos.at(coluna)));
    }
    grdMeias->resizeColumnsToContents();
}

// Every text is worked out here and copied into the drawing lambdas, so drawing needs neither the
// dialog nor the database. User and server time are read once, which gives all pages the same
// footer stamp.
report::BandReport TF_DigitacaoPHRemedicao::relatorio() const
{
    report::BandReport r;
    r.marginsMm = QMarginsF(12, 10, 12, 10);
    r.previewSavesPdf = true;
    const QVector<MeiaRemedicaoPH> meias = m_meias;
    QVector<QStringList> linhas;
    for (const MeiaRemedicaoPH& m : meias) linhas << colunas(m);
    const QStringList cabecalho = titulos();
    const QString titulo = siLang.text(IDS_Titulo);
    // The local name already hides the method within its own initializer, hence the explicit this.
    const QString verificacao = this->verificacao();
    const int pendentes = int(std::count_if(meias.begin(), meias.end(), [](const MeiaRemedicaoPH& m) { return m.pendente; }));
    // Chained arg calls fill the lowest marker first, so the total goes to %1 and the pending
    // count to %2: 12 halves with 3 pending print "Halves: 12   Pending: 3".
    const QString contagem = siLang.text(IDS_Contagem).arg(meias.size()).arg(pendentes);
    const QString usuario = QStringLiteral("Usuário: ") + UsuarioBanco();
    const QString emissao = DataHoraServidor().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    // Draws one table line, for the headings as well as the rows, which keeps them aligned.
    // Positions are in millimetres with 1 mm free on each side of a cell: on a 100 mm line the
    // first column takes 13 mm, its text starts at 1 and is 11 wide, and the second column starts
    // at 13. There may be no more texts than entries in kLarguras.
    auto linha = [](report::Context& c, const QPointF& o, qreal y, qreal w, const QStringList& textos) {
        qreal x = 0;
        for (int i = 0; i < textos.size(); ++i) {
            c.text(o, {x + 1, y, w * kLarguras[i] - 2, 5}, textos.at(i));
            x += w * kLarguras[i];
        }
    };
    // The 30 mm are used up by the parts drawn below: title 0 to 8, check sentence 9 to 19, counts
    // 19 to 24, rule at 24.5, column headings 25 to 30. Moving one of them means adjusting this
    // height.
    r.pageHeader.heightMm = [](report::Context&) { return 30.0; };
    r.pageHeader.draw = [=](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        // The band is measured in device dots, while text boxes are given in millimetres, hence
        // the division. The rule takes its width in dots, so it gets band.width() undivided.
        const qreal w = band.width() / c.dotsPerMm;
        c.painter.setFont(fonteRelatorio(14, true));
        c.text(o, {0, 0, w, 8}, titulo, Qt::AlignCenter);
        c.painter.setFont(fonteRelatorio(8));
        c.text(o, {0, 9, w, 10}, verificacao, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
        c.painter.setFont(fonteRelatorio(9, true));
        c.text(o, {0, 19, w, 5}, contagem);
        c.line(o, 24.5, band.width());
        c.painter.setFont(fonteRelatorio(8, true));
        linha(c, o, 25, w, cabecalho);
    };
    // The detail band indexes linhas with c.row, so the row count must come from that same list.
    r.rowCount = int(linhas.size());
    r.detail.heightMm = [](report::Context&) { return 5.0; };
    r.detail.draw = [=](report::Context& c, const QRectF& band) {
        c.painter.setFont(fonteRelatorio(8));
        linha(c, band.topLeft(), 0, band.width() / c.dotsPerMm, linhas.at(c.row));
    };
    r.pageFooter.heightMm = [](report::Context&) { return 8.0; };
    r.pageFooter.draw = [=](report::Context& c, const QRectF& band) {
        const QPointF o = band.topLeft();
        const qreal w = band.width() / c.dotsPerMm;
        c.line(o, 0.5, band.width());
        c.painter.setFont(fonteRelatorio(7));
        c.text(o, {0, 1, w / 3, 5}, emissao);
        c.text(o, {w / 3, 1, w / 3, 5}, QStringLiteral("Página %1").arg(c.page), Qt::AlignCenter);
        c.text(o, {2 * w / 3, 1, w / 3, 5}, usuario, Qt::AlignRight | Qt::AlignVCenter);
    };
    return r;
}

// The report is built anew on each click, so it carries the language in use and the server time of
// that moment. The wait cursor object lives until the handler returns.
void TF_DigitacaoPHRemedicao::B_VisualizaClick(QObject* Sender)
{
    ui::WaitCursor espera;
    Preview(Sender, relatorio());
}

void TF_DigitacaoPHRemedicao::B_ImprimeClick(QObject*)
{
    ui::WaitCursor espera;
    Imprime(relatorio());
}

// The unique_ptr destroys the dialog when this function returns, rather than leaving it to the
// owner. Its destructor also detaches it from the parent, so it is not deleted twice.
void MostraRemedicaoPH(QWidget* owner, const QVariant& idVerificacao)
{
    auto dialogo = std::make_unique<TF_DigitacaoPHRemedicao>(owner, idVerificacao);
    ui::interaction().runModal(dialogo.get());
}
