// Maturation on the detail screen: the chamber temperature log and the halves' matured mark.
#include "module/U_Erro.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "ph/U_DigitacaoPHTemperaturaCamara.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/Interaction.h"

#include <QVector>

// A pending row edit is posted before the dialog opens, because a true result from
// MostraTemperaturaCamara makes AtualizaItens read the rows again. Without an active session
// record there is no key to hand over, so the click does nothing.
void TF_DigitacaoPHDetalhe::btnTemperaturaCamaraClick()
{
    if (!MainTable || !MainTable->active()) return;
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    if (item.editing()) item.post();
    if (MostraTemperaturaCamara(this, MainTable->fieldByName(QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA")).value()))
        AtualizaItens();
}

void TF_DigitacaoPHDetalhe::btnMarcaMaturadasClick()
{
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    if (!item.active()) return;
    if (item.editing()) item.post();
    struct Meia {
        QVariant id;
        QString nome;
    };
    // Key and name of the ticked halves are copied out first, so neither the updates nor the
    // refusal texts depend on the dataset's cursor.
    QVector<Meia> marcadas;
    const int sel = item.fieldIndex(QStringLiteral("SELECIONADO"));
    const int id = item.fieldIndex(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"));
    const int nome = item.fieldIndex(QStringLiteral("LOTE_SEQ_BANDA"));
    for (int r = 0; r < item.recordCount(); ++r)
        if (item.value(r, sel).toInt() == 1) marcadas.push_back({item.value(r, id), item.value(r, nome).toString().trimmed()});
    if (marcadas.isEmpty()) {
        ui::warning(siLang.text(IDS_NenhumaMeiaMarcada));
        return;
    }
    // One statement per half: the server judges each one, a refusal leaves the others marked.
    db::Query q(&db::dataBase());
    // The test on maturada keeps a half that is already matured from being written a second time.
    q.setSql({QStringLiteral("update /*PRG# 8011*/ vorta_pec.historico_abertura_camara_item set maturada = 1"),
              QStringLiteral(" where id_hist_abertura_camara_item = :id_hist_abertura_camara_item and maturada = 0")});
    int maturadas = 0;
    QStringList recusas;
    for (const Meia& meia : marcadas) {
        q.setParam(QStringLiteral("id_hist_abertura_camara_item"), meia.id);
        try {
            q.execSql();
            ++maturadas;
        } catch (const db::ConnectionLost&) {
            // Losing the session is no refusal of one half: it ends the loop and goes to the
            // caller, with the remaining halves untried and no summary shown.
            throw;
        } catch (const db::DbError& e) {
            recusas << siLang.text(IDS_MeiaNaoMaturada).arg(meia.nome, TF_Erro::mensagemUsuario(e.message()));
        }
    }
    AtualizaItens();
    // With five halves ticked and one refused, the summary gets 4 and 1 and comes as a warning,
    // with the refused half's line below it.
    const QString resumo = siLang.text(IDS_MeiasMaturadas).arg(maturadas).arg(recusas.size());
    if (recusas.isEmpty())
        ui::information(resumo);
    else
        ui::warning(resumo + QLatin1Char('\n') + recusas.join(QLatin1Char('\n')));
}
