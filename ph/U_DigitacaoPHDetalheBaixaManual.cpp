/*
 * Writes off the marked halves of the detail screen one by one, using a single shrink percentage,
 * tare and justification for the whole batch. btnConfirmarClick checks the inputs, takes the
 * marked keys and hands each located row to baixaItem, which sends it to the database. A refused
 * row goes through releItens, which re-reads the items and puts the marks back, so the loop can go
 * on by key. A lost connection ends the loop instead and leaves confereBaixasInterrompidas to sort
 * the keys later. They all share the detail screen's item query, its cursor and its SELECIONADO
 * column.
 */
#include "ph/U_DigitacaoPHDetalheBaixaManual.h"
#include "module/U_Erro.h"
#include "module/U_VORTA.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/TypedQuantity.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QToolBar>

namespace {

constexpr int kFonteMensagem = 27;
// Goes both to the parser and to its error message, so the limit enforced and the limit shown to
// the operator stay the same.
constexpr int kCasasQuebra = 2;
const QString kChave = QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM");
const QString kSelecionado = QStringLiteral("SELECIONADO");

// Keys of the rows marked for the write-off, in dataset order.
QVariantList marcados(db::Query& item)
{
    QVariantList chaves;
    // Column positions are looked up once, and rows are read by index rather than by moving the
    // cursor.
    const int sel = item.fieldIndex(kSelecionado);
    const int chave = item.fieldIndex(kChave);
    for (int r = 0; r < item.recordCount(); ++r)
        if (item.value(r, sel).toInt() == 1) chaves << item.value(r, chave);
    return chaves;
}

} // namespace

QString MensagemErroOperador(const QString& tecnica)
{
    // Replaces whatever the operator had copied before; without a clipboard the message is still
    // returned.
    if (QClipboard* area = QGuiApplication::clipboard()) area->setText(tecnica);
    return TF_Erro::mensagemUsuario(tecnica);
}

bool PermiteBaixaManual(const QString& usuario)
{
    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("SELECT /*PRG #7843*/ PERMITE_BAIXA_CARCACA_MANUAL"),
              QStringLiteral("  FROM vorta_rh.funcionario"),
              QStringLiteral(" WHERE USERNAME = :USUARIO")});
    q.setParam(QStringLiteral("USUARIO"), usuario);
    q.open();
    // An unknown user name gives no row and counts as no permission, as does a value other than 1.
    // The empty test comes first so that no field is read from an empty result.
    return !q.isEmpty() && q.fieldByName(QStringLiteral("PERMITE_BAIXA_CARCACA_MANUAL")).asInteger() == 1;
}

TF_DigitacaoPHDetalheBaixaManual::TF_DigitacaoPHDetalheBaixaManual(TF_DigitacaoPHDetalhe* detalhe)
    : TF_Single_Form5(detalhe), m_detalhe(detalhe)
{
    // Names are set before the siLang.add calls that use them as keys; the empty key carries the
    // text of the form itself.
    setObjectName(QStringLiteral("F_DigitacaoPHDetalheBaixaManual"));
    siLang.add({}, "windowTitle", {QStringLiteral("Baixa de Carcaça Manual"), QStringLiteral("Baja Manual de Canal"),
                                   QStringLiteral("Manual Carcass Write-off")});
    auto* corpo = new QWidget(ClientArea);
    auto* g = new QGridLayout(corpo);
    lblFxCamara = new QLabel(corpo);
    lblFxCamara->setObjectName(QStringLiteral("lblFxCamara"));
    edtPercQuebra = new QLineEdit(corpo);
    edtPercQuebra->setObjectName(QStringLiteral("edtPercQuebra"));
    edtPercQuebra->setAlignment(Qt::AlignRight);
    // Starts at zero, which the range check accepts, so confirming without touching the field
    // means no shrink.
    edtPercQuebra->setText(QStringLiteral("0,00"));
    Label1 = new QLabel(corpo);
    Label1->setObjectName(QStringLiteral("Label1"));
    edtJustificativa = new QPlainTextEdit(corpo);
    edtJustificativa->setObjectName(QStringLiteral("edtJustificativa"));
    siLang.add(lblFxCamara->objectName(), "text",
               {QStringLiteral("% Quebra"), QStringLiteral("% Merma"), QStringLiteral("% Shrink")});
    siLang.add(Label1->objectName(), "text",
               {QStringLiteral("Justificativa"), QStringLiteral("Justificación"), QStringLiteral("Justification")});
    g->addWidget(lblFxCamara, 0, 0);
    g->addWidget(edtPercQuebra, 0, 1);
    g->addWidget(Label1, 1, 0, Qt::AlignTop);
    g->addWidget(edtJustificativa, 1, 1);
    ClientLayout->addWidget(corpo);

    // "&Ok" first, "&Cancelar" after it.
    btnConfirmar = addToolButton(QStringLiteral("btnConfirmar"), QStringLiteral("&Ok"), QStringLiteral("Confirmar"));
    siLang.add(btnConfirmar->objectName(), "text", {QStringLiteral("&Ok"), QStringLiteral("&Ok"), QStringLiteral("&Ok")});
    siLang.add(btnConfirmar->objectName(), "toolTip",
               {QStringLiteral("Confirmar"), QStringLiteral("Confirmar"), QStringLiteral("Confirm")});
    // In place of the base's "&Sair".
    siLang.add(B_Sair->objectName(), "text",
               {QStringLiteral("&Cancelar"), QStringLiteral("&Cancelar"), QStringLiteral("&Cancel")});
    // A toolbar orders its widgets through their actions, so the action that holds B_Sair is taken
    // off and appended again, which puts it behind btnConfirmar.
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == B_Sair) {
            ToolBar1->removeAction(a);
            ToolBar1->addAction(a);
            break;
        }
    // An exception from the click, such as the ConnectionLost it rethrows, reaches runGuarded
    // instead of escaping into Qt's event loop.
    connect(btnConfirmar, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnConfirmarClick(); }); });
    FormCreate();
}

// No half is written before the question, the justification, the percentage and the tare have all
// passed; failing one of them returns with the dialog still open. Past that point the dialog
// closes even when nothing was marked or some rows were refused, unless an exception leaves the
// method.
void TF_DigitacaoPHDetalheBaixaManual::btnConfirmarClick()
{
    if (!ui::confirm(QStringLiteral("Confirma a atualização dos Pesos Resfriados das carcaças selecionadas?"))) return;
    const QString justificativa = edtJustificativa->toPlainText();
    // Only the test is trimmed: blanks alone are refused, but an accepted text is passed on as
    // typed.
    if (justificativa.trimmed().isEmpty()) {
        MensagemPadrao(QStringLiteral("É Necessário Informar uma Justificativa!"), kFonteMensagem, true);
        edtJustificativa->setFocus();
        return;
    }
    const ui::TypedQuantity quebra = ui::readTypedQuantity(edtPercQuebra->text(), kCasasQuebra);
    const bool formaRecusada = quebra.error == ui::TypedQuantityError::ThousandsSeparator
        || quebra.error == ui::TypedQuantityError::TooManyDecimals;
    // A thousands separator or too many decimals gets the parser's own message; other unreadable
    // input shares the range message. The missing value is tested before the dereferences. Both
    // limits are included: 0 and 90 pass, 90.01 does not.
    if (formaRecusada || !quebra.value || *quebra.value < 0 || *quebra.value > 90) {
        MensagemPadrao(formaRecusada ? ui::typedQuantityMessage(quebra.error, kCasasQuebra)
                                     : QStringLiteral("É Necessário Informar a Quebra entre os percentuais de 0 a 90!"),
                       kFonteMensagem, true);
        edtPercQuebra->setFocus();
        return;
    }
    const double percentual = *quebra.value;
    double tara = 0;
    // A tare that does not read would write the halves off overstated by it.
    if (!m_detalhe->LeTara(tara)) return;

    db::Query& item = *m_detalhe->Q_Historico_Abertura_Camara_Item;
    const QVariant volta = item.fieldByName(kChave).value();
    // A pending edit is posted before the loop starts moving the cursor.
    if (item.editing()) item.post();
    QWidget* grade = m_detalhe->cxGrid1DBTableView1;
    grade->setUpdatesEnabled(false);
    // Undoes the frozen grid and the moved cursor on every way out, including the rethrown
    // ConnectionLost. The active test matters because releItens closes the query, and a failed
    // reopening would leave nothing to locate in.
    struct Retoma {
        QWidget* grade;
        db::Query& item;
        QVariant volta;
        ~Retoma()
        {
            grade->setUpdatesEnabled(true);
            if (item.active()) item.locate(kChave, volta);
        }
    } retoma{grade, item, volta};

    // By key: a failed row re-reads the items, so positions do not survive it.
    const QVariantList selecionados = marcados(item);
    // The list is a snapshot, so marks cleared or restored during the loop do not change which
    // keys are visited. A key that a re-read no longer returns is skipped.
    for (const QVariant& chave : selecionados) {
        if (!item.locate(kChave, chave)) continue;
        if (item.fieldByName(QStringLiteral("PESO_LIQUIDO")).asFloat() > 0
            && item.fieldByName(QStringLiteral("TIPO_PESAGEM")).asString() == QLatin1String("B")) {
            MensagemPadrao(QStringLiteral("Operação não permitida! Existem registros já baixados selecionados!"),
                           kFonteMensagem, true);
            // Leaves the loop, not the method: halves handled earlier stay written off, later ones
            // are not tried, and the refresh and close below still run.
            break;
        }
        try {
            baixaItem(percentual, tara, justificativa);
        } catch (const db::ConnectionLost&) {
            // Once the session is back the detail names what was written off; the rest stays marked.
            TF_DigitacaoPHDetalhe* detalhe = m_detalhe;
            // Captures the detail screen and a copy of the keys rather than this dialog, so the
            // callback does not depend on the dialog still existing. The full list goes along,
            // because the half in flight may or may not have been written.
            detalhe->aguardaConferencia([detalhe, selecionados] { detalhe->confereBaixasInterrompidas(selecionados); });
            throw;
        }
    }
    if (selecionados.isEmpty())
        MensagemPadrao(QStringLiteral("É Necessário Selecionar os Registros para a Baixa!"), kFonteMensagem, true);
    else
        m_detalhe->AtualizaItens();
    close();
}

// Works on the row the caller has located. A refused statement is reported and returns normally,
// so the caller goes on to the next key; a lost connection propagates and stops the loop.
void TF_DigitacaoPHDetalheBaixaManual::baixaItem(double percentual, double tara, const QString& justificativa)
{
    db::Query& item = *m_detalhe->Q_Historico_Abertura_Camara_Item;
    auto campo = [&item](const char* nome) -> db::Field& { return item.fieldByName(QLatin1String(nome)); };
    const QVariant chave = item.fieldByName(kChave).value();
    // The ConnectionLost handler stands before the general one, since handlers are tried in order
    // and the general one would report a refusal and re-read over a dead session.
    try {
        m_detalhe->gravacao().gravaBaixa({chave, qlonglong(campo("ID_REGISTRO_ABATE").asFloat()), int(campo("BANDA").asInteger()),
                                          campo("PESO_ABATE").asFloat()},
                                         percentual, tara, justificativa, m_detalhe->id_tabela_pcp, m_detalhe->nomeTerminal);
    } catch (const db::ConnectionLost&) {
        // Not a refusal: whether it landed is looked up once the session is back.
        throw;
    } catch (const std::exception& e) {
        MensagemPadrao(QStringLiteral("Erro: ") + MensagemErroOperador(QString::fromUtf8(e.what())), 16, true);
        releItens(chave);
        return;
    }
    // Written off: the half leaves the marks; its row shows the server's values after the loop.
    item.setMark(item.recNo(), item.fieldIndex(kSelecionado), 0);
}

void TF_DigitacaoPHDetalheBaixaManual::releItens(const QVariant& falhou)
{
    // The rolled-back write-off left nothing on the server, and another station
    // may have weighed or written the half off meanwhile: the rows show the
    // server's values again. Writing "before" values back would send them as
    // changes and erase that station's work. The marks live only here; the
    // failed row keeps its own.
    db::Query& item = *m_detalhe->Q_Historico_Abertura_Camara_Item;
    // Read before the close, which drops the marks. With A, B and C marked, A written and B
    // refused, A's mark is already cleared, so B and C are collected and marked again while A is
    // not.
    QVariantList chaves = marcados(item);
    if (!chaves.contains(falhou)) chaves << falhou;
    item.close();
    item.open();
    // Stays raised while the marks are written and gets its former value back on every exit,
    // exceptions included.
    const QScopedValueRollback<bool> selecionando(m_detalhe->v_selecionando_registros, true);
    for (const QVariant& chave : chaves) {
        if (!item.locate(kChave, chave)) continue;
        item.edit();
        item.fieldByName(kSelecionado).setValue(1);
        item.post();
    }
    item.locate(kChave, falhou);
}

// Sorts the interrupted batch by what the re-read rows say, not by how far the loop got. Written
// halves lose their mark and the others keep or regain it, so a new confirmation takes up just the
// rest.
void TF_DigitacaoPHDetalhe::confereBaixasInterrompidas(const QVariantList& chaves)
{
    // The rows were just re-read with the marks they had when the session fell.
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    QStringList baixadas, restantes;
    const QScopedValueRollback<bool> selecionando(v_selecionando_registros, true);
    const int marca = item.fieldIndex(kSelecionado);
    for (const QVariant& chave : chaves) {
        if (!item.locate(kChave, chave)) continue;
        const QString nome = item.fieldByName(QStringLiteral("LOTE_SEQ_BANDA")).asString();
        // Both conditions are needed: type M without a write-off date still counts as pending.
        const bool baixada = item.fieldByName(QStringLiteral("TIPO_PESAGEM")).asString() == QLatin1String("M")
                             && !item.fieldByName(QStringLiteral("DATA_BAIXA")).isNull();
        item.setMark(item.recNo(), marca, baixada ? 0 : 1);
        (baixada ? baixadas : restantes) << nome;
    }
    // The written line is always shown, with "nenhuma" when empty, while the pending line appears
    // only when something is left. Of X, Y and Z with X written, the text lists X as done and Y, Z
    // as still marked.
    QString texto = QStringLiteral("A baixa foi interrompida pela perda da conexão.");
    texto += QStringLiteral("\rBaixadas: ") + (baixadas.isEmpty() ? QStringLiteral("nenhuma") : baixadas.join(QStringLiteral(", ")));
    if (!restantes.isEmpty()) texto += QStringLiteral("\rSeguem marcadas para baixar: ") + restantes.join(QStringLiteral(", "));
    MensagemPadrao(texto, kFonteMensagem, !restantes.isEmpty());
}

void TF_DigitacaoPHDetalheBaixaManual::B_SairClick()
{
    TF_Single_Form5::B_SairClick();
    db::Query& item = *m_detalhe->Q_Historico_Abertura_Camara_Item;
    // Cancel drops the unposted changes of the current row, and edit puts the query back in the
    // editing state it was found in.
    if (item.editing()) {
        item.cancel();
        item.edit();
    }
}
