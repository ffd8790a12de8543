// Change history of the focused half ("F9-Histórico").
#include "ph/U_DigitacaoPHHistorico.h"
#include "platform/db/Connection.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Interaction.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"

#include <QHeaderView>
#include <QVBoxLayout>
#include <memory>

namespace {
// Numbered texts of the pH screens start above those of the base screens.
constexpr int IDS_Titulo = 100;
}

// Builds the window without reading any rows: the query gets its statement here, but its key, band
// and data come with Abre, which has to run before the window is shown. The query and model take
// the form as parent and the grid takes the client area.
TF_DigitacaoPHHistorico::TF_DigitacaoPHHistorico(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_DigitacaoPHHistorico"));
    siLang.addText(IDS_Titulo, {QStringLiteral("Histórico da Meia Carcaça"), QStringLiteral("Historial de la Media Canal"),
                                QStringLiteral("Half Carcass History")});
    mostraTitulo();
    // The title joins a translated text to the name of the half, so a change of language has to
    // compose it again.
    aoTrocarIdioma(siLang, [this](int) { mostraTitulo(); });
    resize(1130, 420);
    Q_Historico = new db::Query(&db::dataBase(), this);
    Q_Historico->setObjectName(QStringLiteral("Q_Historico"));
    // The left join keeps changes that have no calibration; for those the joined text is null,
    // because || with a null operand gives null, and the column stays blank. Codes that the case
    // does not list are shown as stored. The id settles the order of changes recorded at the same
    // moment.
    Q_Historico->setSql({
        QStringLiteral("select /*PRG# 8011*/ h.data_hora, h.campo,"),
        QStringLiteral("       case h.campo when 'VALOR_PH' then 'pH' when 'ANOMALIA' then 'Anomalia'"),
        QStringLiteral("            when 'RESULTADO_CLASSIFICACAO' then 'Status' when 'PESAGEM' then 'Pesagem'"),
        QStringLiteral("            when 'ESTORNO' then 'Estorno' when 'BAIXA_MANUAL' then 'Baixa manual' else h.campo end descricao_campo,"),
        QStringLiteral("       h.valor_anterior, h.valor_novo, h.temperatura_ph, h.usuario, h.estacao,"),
        // the meter calibration a pH was read under: its number, time and meter
        QStringLiteral("       c.id_calibracao_ph || ' - ' || to_char(c.data_hora, 'DD/MM/YYYY HH24:MI') || ' - ' || c.medidor calibracao"),
        QStringLiteral("  from vorta_pec.historico_alteracao_carcaca h"),
        QStringLiteral("  left join vorta_pec.calibracao_ph c on c.id_calibracao_ph = h.id_calibracao_ph"),
        QStringLiteral(" where h.id_registro_abate = :id_registro_abate"),
        QStringLiteral("   and h.banda = :banda"),
        QStringLiteral(" order by h.data_hora, h.id_historico_alteracao_carcaca")});
    DS_Historico = new db::DatasetModel(Q_Historico, {}, this);
    defineColunas(siLang, DS_Historico, {
        {QStringLiteral("DATA_HORA"), {QStringLiteral("Data/Hora"), QStringLiteral("Fecha/Hora"), QStringLiteral("Date/Time")},
         false, false, QStringLiteral("dd/MM/yyyy HH:mm:ss"), 140},
        {QStringLiteral("DESCRICAO_CAMPO"), {QStringLiteral("Alteração"), QStringLiteral("Cambio"), QStringLiteral("Change")},
         false, false, {}, 110},
        {QStringLiteral("VALOR_ANTERIOR"),
         {QStringLiteral("Valor Anterior"), QStringLiteral("Valor Anterior"), QStringLiteral("Previous Value")},
         false, false, {}, 170},
        {QStringLiteral("VALOR_NOVO"), {QStringLiteral("Valor Novo"), QStringLiteral("Valor Nuevo"), QStringLiteral("New Value")},
         false, false, {}, 170},
        {QStringLiteral("TEMPERATURA_PH"), {QStringLiteral("Temp. (°C)"), QStringLiteral("Temp. (°C)"), QStringLiteral("Temp. (°C)")},
         false, false, QStringLiteral("0.0"), 80},
        {QStringLiteral("USUARIO"), {QStringLiteral("Usuário"), QStringLiteral("Usuario"), QStringLiteral("User")},
         false, false, {}, 110},
        {QStringLiteral("ESTACAO"), {QStringLiteral("Estação"), QStringLiteral("Estación"), QStringLiteral("Station")},
         false, false, {}, 140},
        {QStringLiteral("CALIBRACAO"),
         {QStringLiteral("Calibração do Medidor"), QStringLiteral("Calibración del Medidor"), QStringLiteral("Meter Calibration")},
         false, false, {}, 230}});
    grdHistorico = new ui::DBGrid(ClientArea);
    grdHistorico->setObjectName(QStringLiteral("grdHistorico"));
    grdHistorico->setModel(DS_Historico);
    grdHistorico->setReadOnly(true);
    grdHistorico->verticalHeader()->hide();
    grdHistorico->horizontalHeader()->setStretchLastSection(true);
    // Widths are applied after setModel, once the grid has its columns. The last column also
    // stretches over the space left, so its width is just a starting value.
    for (int c = 0; c < DS_Historico->columnCount(); ++c)
        grdHistorico->setColumnWidth(c, DS_Historico->columns().at(c).width);
    ui::linkCursor(grdHistorico);
    ClientLayout->addWidget(grdHistorico);
    FormCreate();
}

// Can be called again on the same window: closing first and reopening after both parameters are
// bound replaces the rows of the previous half.
void TF_DigitacaoPHHistorico::Abre(const QVariant& idRegistroAbate, const QVariant& banda, const QString& descricaoMeia)
{
    m_descricaoMeia = descricaoMeia;
    mostraTitulo();
    Q_Historico->close();
    Q_Historico->setParam(QStringLiteral("id_registro_abate"), idRegistroAbate);
    Q_Historico->setParam(QStringLiteral("banda"), banda);
    Q_Historico->open();
}

void TF_DigitacaoPHHistorico::mostraTitulo()
{
    const QString titulo = siLang.text(IDS_Titulo);
    // Until Abre has run there is no half to name and the title is the translated text alone;
    // afterwards it reads, for example, "Histórico da Meia Carcaça 01-0023-A".
    setWindowTitle(m_descricaoMeia.isEmpty() ? titulo : titulo + QLatin1Char(' ') + m_descricaoMeia);
}

// A method of the detail form, placed beside the window it opens. Key, band and printed name come
// from the current row of the item query, so the history follows the focused half.
void TF_DigitacaoPHDetalhe::btnHistoricoClick()
{
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    // With the query closed or empty there is no current row to take the key from, so the click
    // does nothing.
    if (!item.active() || item.isEmpty()) return;
    // The pointer frees the window when the method returns, which is after the modal run ends.
    // Having this form as parent as well does no harm, since a deleted QObject leaves its parent's
    // list of children.
    std::unique_ptr<TF_DigitacaoPHHistorico> historico(new TF_DigitacaoPHHistorico(this));
    historico->Abre(item.fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).value(),
                    item.fieldByName(QStringLiteral("BANDA")).value(),
                    item.fieldByName(QStringLiteral("LOTE_SEQ_BANDA")).asString());
    ui::interaction().runModal(historico.get());
}
