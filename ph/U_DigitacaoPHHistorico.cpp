// Change history of the focused half ("F9-Histórico").
#include "ph/U_DigitacaoPHHistorico.h"
#include "platform/db/Connection.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Interaction.h"
#include "ph/U_DigitacaoPHDetalhe.h"

#include <QHeaderView>
#include <QVBoxLayout>
#include <memory>

TF_DigitacaoPHHistorico::TF_DigitacaoPHHistorico(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_DigitacaoPHHistorico"));
    setWindowTitle(QStringLiteral("Histórico da Meia Carcaça"));
    resize(900, 420);
    Q_Historico = new db::Query(&db::dataBase(), this);
    Q_Historico->setObjectName(QStringLiteral("Q_Historico"));
    Q_Historico->setSql({
        QStringLiteral("select /*PRG# 8011*/ h.data_hora, h.campo,"),
        QStringLiteral("       case h.campo when 'VALOR_PH' then 'pH' when 'ANOMALIA' then 'Anomalia'"),
        QStringLiteral("            when 'RESULTADO_CLASSIFICACAO' then 'Status' when 'PESAGEM' then 'Pesagem'"),
        QStringLiteral("            when 'ESTORNO' then 'Estorno' when 'BAIXA_MANUAL' then 'Baixa manual' else h.campo end descricao_campo,"),
        QStringLiteral("       h.valor_anterior, h.valor_novo, h.usuario, h.estacao"),
        QStringLiteral("  from vorta_pec.historico_alteracao_carcaca h"),
        QStringLiteral(" where h.id_registro_abate = :id_registro_abate"),
        QStringLiteral("   and h.banda = :banda"),
        QStringLiteral(" order by h.data_hora, h.id_historico_alteracao_carcaca")});
    DS_Historico = new db::DatasetModel(Q_Historico,
                                        {{QStringLiteral("DATA_HORA"), QStringLiteral("Data/Hora"), false, false,
                                          QStringLiteral("dd/MM/yyyy HH:mm:ss"), 140},
                                         {QStringLiteral("DESCRICAO_CAMPO"), QStringLiteral("Alteração"), false, false, {}, 110},
                                         {QStringLiteral("VALOR_ANTERIOR"), QStringLiteral("Valor Anterior"), false, false, {}, 170},
                                         {QStringLiteral("VALOR_NOVO"), QStringLiteral("Valor Novo"), false, false, {}, 170},
                                         {QStringLiteral("USUARIO"), QStringLiteral("Usuário"), false, false, {}, 110},
                                         {QStringLiteral("ESTACAO"), QStringLiteral("Estação"), false, false, {}, 140}},
                                        this);
    grdHistorico = new ui::DBGrid(ClientArea);
    grdHistorico->setObjectName(QStringLiteral("grdHistorico"));
    grdHistorico->setModel(DS_Historico);
    grdHistorico->setReadOnly(true);
    grdHistorico->verticalHeader()->hide();
    grdHistorico->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < DS_Historico->columnCount(); ++c)
        grdHistorico->setColumnWidth(c, DS_Historico->columns().at(c).width);
    ui::linkCursor(grdHistorico);
    ClientLayout->addWidget(grdHistorico);
    FormCreate();
}

void TF_DigitacaoPHHistorico::Abre(const QVariant& idRegistroAbate, const QVariant& banda, const QString& descricaoMeia)
{
    setWindowTitle(QStringLiteral("Histórico da Meia Carcaça %1").arg(descricaoMeia));
    Q_Historico->close();
    Q_Historico->setParam(QStringLiteral("id_registro_abate"), idRegistroAbate);
    Q_Historico->setParam(QStringLiteral("banda"), banda);
    Q_Historico->open();
}

void TF_DigitacaoPHDetalhe::btnHistoricoClick()
{
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    if (!item.active() || item.isEmpty()) return;
    std::unique_ptr<TF_DigitacaoPHHistorico> historico(new TF_DigitacaoPHHistorico(this));
    historico->Abre(item.fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).value(),
                    item.fieldByName(QStringLiteral("BANDA")).value(),
                    item.fieldByName(QStringLiteral("LOTE_SEQ_BANDA")).asString());
    ui::interaction().runModal(historico.get());
}
