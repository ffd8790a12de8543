// Anomalies of the focused carcass on the pH session detail: motives recorded by
// the quality inspector at the chamber or at the pH check, for one half, the
// whole carcass or every marked half at once.
#include "framework/C_PesquisaMultiplaSelecao.h"
#include "module/U_VORTA.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QVBoxLayout>

namespace {
const QString kIdRegistro = QStringLiteral("ID_REGISTRO_ABATE");
const QString kBanda = QStringLiteral("BANDA");
const QString kMotivo = QStringLiteral("MOTIVO_DESCLASSIFICACAO");
// Key of the chamber item row. Both button handlers copy it to BookMark before a bulk loop moves
// the focus to other rows.
const QString kItem = QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM");

// Hides the progress bar however the bulk work ends.
struct ProgressoVisivel {
    // Not owned: the destructor only hides the bar, so the widget must outlive this object.
    QProgressBar* barra;
    ProgressoVisivel(QProgressBar* b, int maximo) : barra(b)
    {
        // The maximum is the number of marked halves. With 4 halves the range is 0 to 4, and each
        // call to avanca adds one, including for halves that needed no write.
        barra->setRange(0, maximo);
        barra->setValue(0);
        barra->show();
    }
    ~ProgressoVisivel() { barra->hide(); }
    void avanca()
    {
        barra->setValue(barra->value() + 1);
        // The bulk loop runs on the interface thread, so the bar repaints only if events are
        // processed here. User input is held back, otherwise a second click could start another
        // bulk run inside this one.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
};

// Rethrows the exception being handled to find its type, so it may only be called from inside a
// catch block. With no active exception, the bare throw ends the program. An exception of neither
// type listed leaves this function and reaches the caller.
QString textoDoErro()
{
    try {
        throw;
    } catch (const db::DbError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}
} // namespace

void TF_DigitacaoPHDetalhe::CriaAnomalias()
{
    auto& conexao = db::dataBase();
    Q_HistoricoAnomalia = new db::Query(&conexao, this);
    Q_HistoricoAnomalia->setObjectName(QStringLiteral("Q_HistoricoAnomalia"));
    // Only rows with manual = 1 are listed. When :banda is 'AB' the band column is compared with
    // itself, so rows of the carcass with any non-null band match. With 'A' only rows stored as
    // 'A' match, not those stored as 'AB'.
    Q_HistoricoAnomalia->setSql({
        QStringLiteral("select /*PRG# 8011*/ h.id_historico_anomalia, h.id_registro_abate, h.motivo_desclassificacao,"),
        QStringLiteral("       h.resultado_classificacao, h.ponto_controle,"),
        QStringLiteral("       case h.ponto_controle when 'CUR' then 'CURRAL' when 'CAL' then 'CALHA SANGRIA'"),
        QStringLiteral("            when 'CRO' then 'CRONOLOGIA' when 'DIF' then 'DIF' when 'FIN' then 'CLAS. FINAL'"),
        QStringLiteral("            when 'PH' then 'pH' when 'CAM' then 'CÂMARA' end descricao_ponto_controle,"),
        QStringLiteral("       h.banda, h.manual"),
        QStringLiteral("  from vorta_pec.historico_anomalia h"),
        QStringLiteral("  join vorta_pec.registro_abate r on h.id_registro_abate = r.id_registro_abate"),
        QStringLiteral(" where h.manual = 1"),
        QStringLiteral("   and r.id_registro_abate = :id_registro_abate"),
        QStringLiteral("   and h.banda = case when cast(:banda as varchar) = 'AB' then h.banda else cast(:banda as varchar) end"),
        QStringLiteral(" order by h.id_historico_anomalia")});
    Q_HistoricoAnomalia->setCachedUpdates(true);
    // updHistoricoAnomalia
    Q_HistoricoAnomalia->updateSql.insertSql = {
        QStringLiteral("insert /*PRG# 8011*/ into vorta_pec.historico_anomalia"),
        QStringLiteral("  (ID_HISTORICO_ANOMALIA, ID_REGISTRO_ABATE, MOTIVO_DESCLASSIFICACAO, RESULTADO_CLASSIFICACAO,"),
        QStringLiteral("   PONTO_CONTROLE, BANDA, MANUAL)"),
        QStringLiteral("values (:ID_HISTORICO_ANOMALIA, :ID_REGISTRO_ABATE, :MOTIVO_DESCLASSIFICACAO, :RESULTADO_CLASSIFICACAO,"),
        QStringLiteral("   :PONTO_CONTROLE, :BANDA, :MANUAL)")};
    // The OLD_ parameter carries the key as it was read, which identifies the row to remove.
    Q_HistoricoAnomalia->updateSql.deleteSql = {
        QStringLiteral("delete /*PRG# 8011*/ from vorta_pec.historico_anomalia"),
        QStringLiteral(" where ID_HISTORICO_ANOMALIA = :OLD_ID_HISTORICO_ANOMALIA")};
    // Runs on append, before the caller fills in its fields, so each new row has its key by the
    // time it is posted.
    Q_HistoricoAnomalia->afterInsert = [this](db::Dataset&) { Q_HistoricoAnomaliaAfterInsert(); };
    Q_HistoricoAnomalia->beforePost = [this](db::Dataset&) { Q_HistoricoAnomaliaBeforePost(); };
    // A delete made on the dataset passes the same refusal test as a post. The exclusion button
    // does not come this way: it deletes through m_gravacao and then reopens the query.
    Q_HistoricoAnomalia->beforeDelete = [this](db::Dataset&) { Q_HistoricoAnomaliaBeforePost(); };
    auto aplica = [](db::Dataset& ds) {
        // With cached updates a post stays local until it is applied, so this sends each one at
        // once. commitUpdates comes second: if applyUpdates throws, the change is not marked as
        // done.
        ds.applyUpdates();
        ds.commitUpdates();
    };
    Q_HistoricoAnomalia->afterPost = aplica;
    Q_HistoricoAnomalia->afterDelete = aplica;

    // The server deletes the motive, then classifies the half again.
    dsAnomalia = new db::DatasetModel(Q_HistoricoAnomalia, {}, this);
    // The order here fixes the column numbers: 0 is the control point, 1 the motive and 2 the
    // result. The setColumnWidth calls below rely on those positions.
    defineColunas(siLang, dsAnomalia,
                  {{QStringLiteral("PONTO_CONTROLE"),
                    {QStringLiteral("Ponto "), QStringLiteral("Punto"), QStringLiteral("Point")}},
                   {kMotivo, {QStringLiteral("Motivo Desclassificação"), QStringLiteral("Motivo Desclasificación"),
                              QStringLiteral("Downgrade Reason")}},
                   {QStringLiteral("RESULTADO_CLASSIFICACAO"),
                    {QStringLiteral("Resultado Desclassificação"), QStringLiteral("Resultado Desclasificación"),
                     QStringLiteral("Downgrade Result")}}});

    auto* grupo = grbDesclassificacao;
    // The group box must already have a QVBoxLayout when this runs. The cast is unchecked, and a
    // missing layout would give a null pointer that is used further down.
    auto* layout = static_cast<QVBoxLayout*>(grupo->layout());
    auto* pontos = new QHBoxLayout;
    // Qt makes radio buttons with the same parent exclusive, so these two need no button group.
    // Another radio button placed directly in this box would join them.
    RBCamara = new QRadioButton(grupo);
    RBCamara->setObjectName(QStringLiteral("RBCamara"));
    RBCamara->setChecked(true);
    RbPH = new QRadioButton(grupo);
    RbPH->setObjectName(QStringLiteral("RbPH"));
    // Captions are registered under the object name, so the names have to be set before this
    // point.
    siLang.add(RBCamara->objectName(), "text", {QStringLiteral("Câmara"), QStringLiteral("Cámara"), QStringLiteral("Chamber")});
    siLang.add(RbPH->objectName(), "text", {QStringLiteral("PH"), QStringLiteral("pH"), QStringLiteral("pH")});
    pontos->addWidget(RBCamara);
    pontos->addWidget(RbPH);
    pontos->addStretch();
    layout->addLayout(pontos);

    grdAnomalias = new ui::DBGrid(grupo);
    grdAnomalias->setObjectName(QStringLiteral("grdAnomalias"));
    grdAnomalias->setModel(dsAnomalia);
    grdAnomalias->setReadOnly(true);
    grdAnomalias->horizontalHeader()->setStretchLastSection(true);
    grdAnomalias->setColumnWidth(0, 60);
    grdAnomalias->setColumnWidth(1, 190);   // the motive's title and text, in every language
    grdAnomalias->verticalHeader()->hide();
    ui::linkCursor(grdAnomalias);
    layout->addWidget(grdAnomalias, 1);

    auto* botoes = new QHBoxLayout;
    btnAdicionaAnomalia = new QPushButton(grupo);
    btnAdicionaAnomalia->setObjectName(QStringLiteral("btnAdicionaAnomalia"));
    btnExcluiAnomalia = new QPushButton(grupo);
    btnExcluiAnomalia->setObjectName(QStringLiteral("btnExcluiAnomalia"));
    siLang.add(btnAdicionaAnomalia->objectName(), "text",
               {QStringLiteral("Incluir Anomalia"), QStringLiteral("Agregar Anomalía"), QStringLiteral("Add Anomaly")});
    siLang.add(btnExcluiAnomalia->objectName(), "text",
               {QStringLiteral("Excluir Anomalia"), QStringLiteral("Eliminar Anomalía"), QStringLiteral("Remove Anomaly")});
    botoes->addWidget(btnAdicionaAnomalia);
    botoes->addWidget(btnExcluiAnomalia);
    layout->addLayout(botoes);
    connect(btnAdicionaAnomalia, &QPushButton::clicked, this, [this] { ui::runGuarded([this] { btnAdicionaAnomaliaClick(); }); });
    connect(btnExcluiAnomalia, &QPushButton::clicked, this, [this] { ui::runGuarded([this] { btnExcluiAnomaliaClick(); }); });
}

// Gives the band text under which an anomaly is stored. When the cattle parameter asks for
// downgrading by half, band 1 gives "A" and any other number "B". With the flag at 0, or with no
// parameter row loaded, it is "AB" for the whole carcass, so band 2 gives "B" in the first case
// and "AB" in the second.
QString TF_DigitacaoPHDetalhe::bandaAnomalia(int banda) const
{
    if (Q_ParametroGado->active() && !Q_ParametroGado->isEmpty()
        && Q_ParametroGado->fieldByName(QStringLiteral("utiliza_desclassificacao_banda")).asInteger() != 0)
        return banda == 1 ? QStringLiteral("A") : QStringLiteral("B");
    return QStringLiteral("AB");
}

// Points the anomaly query at the focused half again. The button handlers call it last because
// their loops leave the query bound to whichever half they handled last.
void TF_DigitacaoPHDetalhe::AbreAnomalias()
{
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    Q_HistoricoAnomalia->close();
    const bool temItem = item.active() && !item.isEmpty();
    // With no focused item the id is null. Nothing equals null in SQL, so the query still opens
    // but the grid is empty.
    Q_HistoricoAnomalia->setParam(QStringLiteral("id_registro_abate"),
                                  temItem ? item.fieldByName(kIdRegistro).value() : QVariant());
    Q_HistoricoAnomalia->setParam(QStringLiteral("banda"),
                                  temItem ? bandaAnomalia(item.fieldByName(kBanda).asInteger()) : QString());
    Q_HistoricoAnomalia->open();
}

// The key is drawn from the sequence when the row is created, not when it is saved, so a cancelled
// insert leaves a gap in the numbering.
void TF_DigitacaoPHDetalhe::Q_HistoricoAnomaliaAfterInsert()
{
    Q_HistoricoAnomalia->fieldByName(QStringLiteral("ID_HISTORICO_ANOMALIA"))
        .setValue(ProximoValorSequencia(QStringLiteral("VORTA_PEC.SQ_HISTORICO_ANOMALIA")));
}

// An empty text means the change is allowed. Otherwise the user is told why, and the exception
// stops the post or delete before anything is applied to the database.
void TF_DigitacaoPHDetalhe::Q_HistoricoAnomaliaBeforePost()
{
    const QString recusa = recusaCarcacaBaixada();
    if (recusa.isEmpty()) return;
    ui::warning(recusa);
    throw db::Abort();
}

namespace {
// Records each chosen motive once for the carcass and band text, in the order chosen.
void incluiMotivos(TF_DigitacaoPHDetalhe& tela, const QVariant& idRegistro, const QString& banda,
                   const QStringList& motivos)
{
    db::Query& anomalia = *tela.Q_HistoricoAnomalia;
    const QString ponto = tela.RbPH->isChecked() ? QStringLiteral("PH") : QStringLiteral("CAM");
    for (const QString& motivo : motivos) {
        // Reopened for each motive so that the search below sees current rows, including those
        // posted in earlier turns of this loop.
        anomalia.close();
        anomalia.setParam(QStringLiteral("id_registro_abate"), idRegistro);
        anomalia.setParam(QStringLiteral("banda"), banda);
        anomalia.open();
        // A motive already present is skipped without a message. For "AB" the query returns rows
        // of every band, so a motive recorded only on half "A" also counts as present.
        if (anomalia.locate(kMotivo, motivo)) continue;
        anomalia.append();
        anomalia.fieldByName(kMotivo).setValue(motivo);
        anomalia.fieldByName(QStringLiteral("RESULTADO_CLASSIFICACAO")).setValue(QStringLiteral("NE"));
        anomalia.fieldByName(kBanda).setValue(banda);
        anomalia.fieldByName(QStringLiteral("PONTO_CONTROLE")).setValue(ponto);
        anomalia.fieldByName(kIdRegistro).setValue(idRegistro);
        anomalia.fieldByName(QStringLiteral("MANUAL")).setValue(1);
        try {
            anomalia.post();
        } catch (...) {
            // A failed post can leave the new row in edit state, and cancelling drops it before
            // the query is used again. Motives posted earlier in the loop are not undone here.
            if (anomalia.editing()) anomalia.cancel();
            throw;
        }
    }
}

// Carcass and band of every marked half, in the grid's order.
QVector<QPair<QVariant, int>> meiasMarcadas(const db::Query& item)
{
    // Column positions are looked up once, then cells are read by row number. The cursor does not
    // move, and the result is a separate list that stays valid while callers move the focus.
    const int sel = item.fieldIndex(QStringLiteral("SELECIONADO"));
    const int registro = item.fieldIndex(kIdRegistro), banda = item.fieldIndex(kBanda);
    QVector<QPair<QVariant, int>> meias;
    for (int r = 0; r < item.recordCount(); ++r)
        if (item.value(r, sel).toInt() == 1) meias.append({item.value(r, registro), item.value(r, banda).toInt()});
    return meias;
}
} // namespace

void TF_DigitacaoPHDetalhe::btnAdicionaAnomaliaClick()
{
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    if (!item.active() || item.isEmpty()) return;
    // A pending edit is posted first, so that the marks and fields read below include the user's
    // latest change.
    if (item.editing()) item.post();

    // Only numbers from the database and fixed band texts enter the statement.
    const qlonglong idRegistro = item.fieldByName(kIdRegistro).asInteger();
    const QString banda = bandaAnomalia(item.fieldByName(kBanda).asInteger());
    // The list offers motives that are active (a null flag counts as active), visible at the
    // chosen control point and not yet recorded for the focused carcass under exactly this band
    // text. Other marked carcasses are not consulted here; incluiMotivos checks them one by one.
    // The second arg call fills %2 and %3 in a single pass.
    const QString sql =
        QStringLiteral("SELECT m.sigla \"Motivo\",        m.descricao \"Descrição\"   FROM vorta_pec.motivo_desclassificacao m  WHERE nvl(m.ativo,1) = 1 "
                       " and not exists (select 1 from vorta_pec.historico_anomalia h"
                       " where h.id_registro_abate = %1 and h.banda = '%2' and h.motivo_desclassificacao = m.sigla) %3")
            .arg(idRegistro)
            .arg(banda, RbPH->isChecked() ? QStringLiteral("and m.visib_PH = 1") : QStringLiteral("and m.visib_camara = 1"));

    std::optional<QStringList> motivos;
    {
        // The inner block destroys the dialog before any question or write follows. No value means
        // the selection was abandoned, while an empty list goes on and records nothing.
        TF_PesquisaMultiplaSelecao pesquisa(this);
        pesquisa.Panel2->setVisible(false);
        pesquisa.ToolButton2->setVisible(false);
        motivos = pesquisa.Open(sql, 1, 2, 3);
    }
    if (!motivos) return;

    // Taken before the loop below moves the cursor, so it holds the row the user was on.
    BookMark = item.fieldByName(kItem).value();
    const auto alvos = meiasMarcadas(item);
    try {
        // Bulk work needs at least two marked halves. With none or one, the focused half is used,
        // whichever row carries the mark.
        if (alvos.size() > 1) {
            if (!ui::confirm(QStringLiteral("Deseja inserir esta Anomalia para todos os resgistros selecionados ?")))
                return;
            ProgressoVisivel progresso(ProgressBar1, alvos.size());
            const int porBanda = Q_ParametroGado->active() && !Q_ParametroGado->isEmpty()
                ? int(Q_ParametroGado->fieldByName(QStringLiteral("utiliza_desclassificacao_banda")).asInteger()) : 0;
            // Carcasses already handled in this run. With the flag at 0 and marks on 100/1, 100/2
            // and 200/1, carcasses 100 and 200 are each written once, while the bar still advances
            // three steps.
            QSet<QString> carcacas;
            for (const auto& [registro, bandaItem] : alvos) {
                // The shipped check looks at the focused row, so each half takes the focus.
                item.locate(QStringLiteral("ID_REGISTRO_ABATE;BANDA"), QVariantList{registro, bandaItem});
                if (porBanda == 0) {
                    // Whole carcass: once, whichever of its halves is marked.
                    if (!carcacas.contains(registro.toString())) {
                        carcacas.insert(registro.toString());
                        incluiMotivos(*this, registro, QStringLiteral("AB"), *motivos);
                    }
                } else if (porBanda == 1) {
                    incluiMotivos(*this, registro, bandaItem == 1 ? QStringLiteral("A") : QStringLiteral("B"), *motivos);
                }
                progresso.avanca();
            }
        } else {
            incluiMotivos(*this, idRegistro, banda, *motivos);
        }
        AtualizaItens();
    } catch (...) {
        // The text has to be read while the exception is still being handled. The first failure
        // ends the whole run: later halves are not tried, and earlier ones are not undone here.
        const QString erro = textoDoErro();
        ProgressBar1->hide();
        ui::warning(QStringLiteral("Erro ") + erro);
        AtualizaItens();
    }
    // Reached after success and after failure alike, so the grid shows the focused half again and
    // not the last one processed.
    AbreAnomalias();
}

void TF_DigitacaoPHDetalhe::btnExcluiAnomaliaClick()
{
    db::Query& anomalia = *Q_HistoricoAnomalia;
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    if (!anomalia.active() || anomalia.isEmpty()) return;
    BookMark = item.fieldByName(kItem).value();

    // The band passed on is the one stored in the anomaly row, not one derived from the parameter.
    // Under "AB" the query can return a row stored as "A", and the deletion must name that band.
    auto exclui = [this](const QVariant& idAnomalia, const QVariant& idRegistro, const QString& banda) {
        m_gravacao.excluiAnomalia(idAnomalia, idRegistro, banda);
    };

    const auto alvos = meiasMarcadas(item);
    const bool emLote = alvos.size() > 1;
    if (emLote && !ui::confirm(QStringLiteral("Deseja Excluir esta Anomalia para todos os resgistros selecionados ?")))
        return;
    try {
        if (emLote) {
            ProgressoVisivel progresso(ProgressBar1, alvos.size());
            // Copied before the loop because closing the query below loses the focused anomaly.
            const QString motivo = anomalia.fieldByName(kMotivo).asString();
            for (const auto& [registro, bandaItem] : alvos) {
                item.locate(QStringLiteral("ID_REGISTRO_ABATE;BANDA"), QVariantList{registro, bandaItem});
                const QString banda = bandaAnomalia(bandaItem);
                // The same motive has a different id on each carcass or band, so the query is
                // reopened for each half to find the row to delete.
                anomalia.close();
                anomalia.setParam(QStringLiteral("id_registro_abate"), registro);
                anomalia.setParam(QStringLiteral("banda"), banda);
                anomalia.open();
                // A half without the motive is passed over. If both halves of a carcass are marked
                // and it has one "AB" row, the first pass deletes that row and the second finds
                // nothing. Each pass removes one row at most.
                if (anomalia.locate(kMotivo, motivo))
                    exclui(anomalia.fieldByName(QStringLiteral("ID_HISTORICO_ANOMALIA")).value(), registro,
                           anomalia.fieldByName(kBanda).asString());
                progresso.avanca();
            }
        } else {
            exclui(anomalia.fieldByName(QStringLiteral("ID_HISTORICO_ANOMALIA")).value(),
                   anomalia.fieldByName(kIdRegistro).value(), anomalia.fieldByName(kBanda).asString());
        }
    } catch (...) {
        const QString erro = textoDoErro();
        ProgressBar1->hide();
        ui::warning(QStringLiteral("Erro: ") + erro);
    }
    // Outside the try block, so the items are refreshed even when a bulk deletion stopped halfway
    // with some halves already changed.
    AtualizaItens();
    AbreAnomalias();
}
