/*
 * Runs the detail window of one chamber session: a header form over MainTable, a grid of the
 * session's carcass halves, and the serial channels of a label reader and a pH meter. A typed pH
 * or temperature goes from a grid delegate to the screen, through the item model into a query with
 * cached updates, whose post hooks check the row, save a changed header and send the update.
 * Shared flags tell those hooks whether a post is a mere tick and whether to re-read the rows, and
 * BookMark holds the row to return to. FormShow has to load the company parameters, the items and
 * the device settings first, since the row rules read them.
 */
#include "ph/U_DigitacaoPHDetalhe.h"
#include "framework/C_PesquisaGlobal5.h"
#include "module/Library.h"
#include "module/U_VORTA.h"
#include "ph/U_DigitacaoPH.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/io/ComLed.h"
#include "platform/io/ComPort.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/SoundPlayer.h"
#include "platform/ui/TypedQuantity.h"
#include "platform/ui/WaitCursor.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The item model compares column names with these constants case-sensitively, so the grid columns
// must be declared through them, as criaItens does; gridColumn is the lookup that ignores case.
const QString kValorPh = QStringLiteral("VALOR_PH");
const QString kSelecionado = QStringLiteral("SELECIONADO");
const QString kConferir = QStringLiteral("CONFERIR_PESAGEM");
const QString kTemperatura = QStringLiteral("TEMPERATURA_PH");
// These decimals go to the reader of typed quantities and to its message. The display formats
// "0.0" and "0.00" in criaItens are written separately and have to change together with them,
// because an edit box opens with the formatted text.
constexpr int kCasasTemperatura = 1;
constexpr int kCasasPh = 2;

// Returns a query on the Data_Base alias that is still closed: the caller sets the parameters and
// opens it. The parent is handed to the query as its owner, so the screen keeps plain pointers and
// deletes none of them.
db::Query* novaConsulta(QObject* parent, const char* name, const QStringList& sql)
{
    auto* q = new db::Query(db::findAlias(QStringLiteral("Data_Base")), parent);
    q->setObjectName(QString::fromLatin1(name));
    q->setSql(sql);
    return q;
}

// The null flags are compared besides the values, so a field going from null to a value, or back
// to null, counts as changed even if the two variants should compare equal.
bool alterou(const db::Field& f)
{
    return f.value() != f.oldValue() || f.value().isNull() != f.oldValue().isNull();
}

// The item list: the pH cell can be typed only where the station allows it
// and on rows whose "..." is ticked; ticking "..." or "Conferir" runs the
// screen's rules first.
class ItemModel : public db::DatasetModel {
public:
    // The column list is passed empty because criaItens fills it afterwards through defineColunas.
    // The screen is both the parent of the model and the object that answers its questions about
    // what may be typed.
    ItemModel(TF_DigitacaoPHDetalhe* tela, db::Dataset* ds) : db::DatasetModel(ds, {}, tela), m_tela(tela) {}

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The base flags are the starting point for every cell. Only pH and temperature depend on
        // the row and the station; the other columns return on the early exit with whatever the
        // base decided.
        Qt::ItemFlags f = db::DatasetModel::flags(index);
        if (!index.isValid()) return f;
        const QString& field = columns()[index.column()].field;
        if (field != kValorPh && field != kTemperatura) return f;
        // A dataset without the tick field gives index -1, which counts as an unticked row, so the
        // cell stays locked and no value is read from a column that does not exist.
        const int sel = dataset()->fieldIndex(kSelecionado);
        const bool marcada = sel >= 0 && dataset()->value(index.row(), sel).toInt() == 1;
        // The two columns follow different station rules: pH asks the flag set by
        // setPhColumnEditable, temperature asks temperaturaDigitada, which also allows typing
        // where the meter sends no temperature. A station may therefore have the temperature open
        // while the pH is locked.
        const bool editavel = field == kValorPh ? m_tela->phColumnEditable() : m_tela->temperaturaDigitada();
        if (editavel && marcada) return f | Qt::ItemIsEditable;
        // The flag is taken off explicitly because the base model may already have granted it for
        // a column declared as editable.
        return f & ~Qt::ItemIsEditable;
    }

    // The screen's rule for "Conferir" has to pass before the base model writes the tick. aceito
    // becomes true only after the rule has returned, so a rule that throws leaves it false and the
    // cell keeps its old state.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid()) return false;
        const QString& field = columns()[index.column()].field;
        if (field == kConferir && role == Qt::CheckStateRole) {
            bool aceito = false;
            ui::runGuarded([&] {
                // ValidaConferirPesagem looks at the dataset's current record and not at a model
                // index, so the cursor must stand on the clicked row first; otherwise another
                // carcass would be checked.
                if (dataset()->recNo() != index.row()) dataset()->moveTo(index.row());
                m_tela->ValidaConferirPesagem();
                aceito = true;
            });
            if (!aceito) return false;
        }
        // Raised before the write because the post's AfterPost step reads it: a tick then causes
        // no re-read of the rows. AfterPost lowers it again, so it covers a single post.
        if (field == kSelecionado && role == Qt::CheckStateRole) m_tela->SelecionandoRegistro = true;
        return db::DatasetModel::setData(index, value, role);
    }

private:
    TF_DigitacaoPHDetalhe* m_tela;
};

// A typed quantity of the grid in a plain text box (comma or point), read as every typed
// quantity of the module; Enter confirms it (a value out of form keeps the row as it was).
class QuantidadeDelegate : public QStyledItemDelegate {
public:
    QuantidadeDelegate(TF_DigitacaoPHDetalhe* tela, const char* nomeEditor, int casas)
        : QStyledItemDelegate(tela), m_tela(tela), m_nomeEditor(QLatin1String(nomeEditor)), m_casas(casas)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The box gets the object name given by the subclass, which tells the pH editor from the
        // temperature editor when a widget is looked up by name.
        auto* e = new QLineEdit(parent);
        e->setObjectName(m_nomeEditor);
        return e;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The box opens with the cell's display text. setModelData compares against the same role
        // later, which is how it tells a box left untouched from one the operator changed.
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::DisplayRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // Spaces around the text are dropped first. An empty text is offered to apaga; where that
        // returns false, as it does for pH, the empty text goes on to the reader like any other.
        const QString texto = static_cast<QLineEdit*>(editor)->text().trimmed();
        if (texto.isEmpty() && apaga(index.row())) return;
        const ui::TypedQuantity lido = ui::readTypedQuantity(texto, m_casas);
        if (!lido.value) {
            // Text that gives no value is reported only if it differs from what the cell shows.
            // Opening a cell and confirming it unchanged therefore stays quiet, and in both cases
            // nothing is written.
            if (texto != index.data(Qt::DisplayRole).toString())
                MensagemPadrao(ui::typedQuantityMessage(lido.error, m_casas), 27, true);
            return;
        }
        // The value goes through the screen and not through the model argument, so that the
        // screen's own steps come first: the re-read of an equal pH, or the range check of a
        // temperature.
        grava(index.row(), *lido.value);
    }

protected:
    // Const because setModelData is const in Qt's delegate interface; the change itself happens in
    // the screen behind m_tela.
    virtual void grava(int linha, double valor) const = 0;
    // An empty box: true when it clears the value.
    virtual bool apaga(int) const { return false; }
    // Runs after the editor was told to close, whether or not the value was taken. It gets the key
    // event so that a subclass can hand it to the screen.
    virtual void confirmado(QKeyEvent*) const {}

    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The order matters: commitData makes the view call setModelData, which reads the
                // text from the editor, so it has to come before closeEditor. NoHint keeps the
                // view from moving to another cell by itself, and confirmado comes last, when the
                // value has already been dealt with. Returning true stops the key here, so the
                // base delegate does not handle it a second time.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                confirmado(key);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    TF_DigitacaoPHDetalhe* m_tela;

private:
    QString m_nomeEditor;
    int m_casas;
};

// Typed pH: the window and the row's rules follow on post; Enter moves on as the screen says.
class PhDelegate : public QuantidadeDelegate {
public:
    PhDelegate(TF_DigitacaoPHDetalhe* tela) : QuantidadeDelegate(tela, "edtValorPH", kCasasPh) {}

protected:
    void grava(int linha, double valor) const override { m_tela->DigitaPH(linha, valor); }
    // The move to the next row is left to the screen, which knows whether labels, the meter or the
    // keyboard lead the work.
    void confirmado(QKeyEvent* key) const override { m_tela->cxGrid1DBTableView1EditKeyDown(key); }
};

// Typed temperature of the half; an empty box clears it.
class TemperaturaDelegate : public QuantidadeDelegate {
public:
    TemperaturaDelegate(TF_DigitacaoPHDetalhe* tela) : QuantidadeDelegate(tela, "edtTemperaturaPH", kCasasTemperatura) {}

protected:
    void grava(int linha, double valor) const override { m_tela->DigitaTemperatura(linha, valor); }
    // Sends a null through the same entry as a typed value, where the range check lets nulls pass.
    // It returns true so that setModelData stops there and the empty text does not reach the
    // reader, which would report it.
    bool apaga(int linha) const override
    {
        m_tela->DigitaTemperatura(linha, QVariant());
        return true;
    }
};

// A date-time box: what does not read as a date becomes empty.
class DBDataHora : public ui::DBEdit {
public:
    using ui::DBEdit::DBEdit;

protected:
    void focusOutEvent(QFocusEvent* event) override
    {
        const QString t = text().trimmed();
        // The text is judged before the base class handles the loss of focus, so the base finds
        // either a readable date or an empty box. For example, "31/02/2024 10:00" fits the second
        // pattern but is no calendar day, so the box is emptied.
        if (!t.isEmpty() && !valida(t)) setText(QString());
        ui::DBEdit::focusOutEvent(event);
    }

private:
    static bool valida(const QString& t)
    {
        // The text must match one of the three patterns as a whole: seconds may be missing, or the
        // time altogether, but a date followed by only an hour matches none and is refused.
        for (const char* fmt : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy"})
            if (QDateTime::fromString(t, QLatin1String(fmt)).isValid()) return true;
        return false;
    }
};

} // namespace

// The halves of one session (parameter :id_historico_abertura_camara), as the
// detail's grid lists them.
QStringList SqlItensSessaoPH()
{
    // One select per band: band B takes its own final origin, else A's.
    auto parte = [](int banda) {
        const QString procedencia = banda == 1 ? QStringLiteral("r.procedencia_final")
                                               : QStringLiteral("coalesce(r.procedencia_final_b, r.procedencia_final)");
        // The tick comes as a constant 0 because it exists only in this station's rows: it is not
        // among the columns the update writes, so a re-read would lose it unless it is restored.
        // For the limit, the downgrade mark and the abbreviation, the final origin (dr) wins over
        // the half's own destination (dt). The session parameter appears twice in each select
        // under one name, so it is set once.
        return QStringList{
            QStringLiteral("select /*PRG# 8011*/ h.id_hist_abertura_camara_item, h.id_historico_abertura_camara,"),
            QStringLiteral("       h.id_registro_abate, h.id_destino_abate, h.valor_ph, h.banda, h.resultado_classificacao,"),
            QStringLiteral("       h.desclassificado_ph, h.peso_bruto, h.peso_liquido, h.tara, h.id_tabela_pcp_tendal,"),
            QStringLiteral("       h.usuario_pesagem, h.tipo_pesagem, h.quebra_manual, h.usuario_baixa, h.data_baixa,"),
            QStringLiteral("       substr(h.justificativa, 1, 500) justificativa,"),
            QStringLiteral("       to_char(l.sequencia,'00') || '-' || to_char(r.sequencia_abate,'0000') || '-' || h.banda lote_seq_banda,"),
            QStringLiteral("       d.numero_dia, dt.sigla status, r.resultado_classificacao resultado_classificacao_abate,"),
            QStringLiteral("       coalesce(dr.desclassifica_ph, dt.desclassifica_ph) desclassifica_ph,"),
            QStringLiteral("       coalesce(dr.limite_ph, dt.limite_ph) limite_ph, coalesce(dr.sigla, dt.sigla) sigla_destino,"),
            QStringLiteral("       r.data_abate, r.codigo_empresa, r.cracha, r.id_carcaca_pesagem, 0 selecionado,"),
            QStringLiteral("       case h.banda when 1 then cp.peso1 else cp.peso2 end peso_abate, h.nome_terminal,"),
            QStringLiteral("       coalesce(h.conferir_pesagem, 0) conferir_pesagem, h.temperatura_ph, h.data_leitura_ph,"),
            QStringLiteral("       h.horas_pos_abate, h.maturada, cm.situacao situacao_maturacao,"),
            // the half's maturation compliance as the server decides it (maturation sessions)
            QStringLiteral("       case cm.situacao when 'C' then 'Conforme' when 'N' then 'Não conforme: ' || cm.motivo"),
            QStringLiteral("            when 'I' then 'Sem decisão: ' || cm.motivo end conformidade_maturacao"),
            QStringLiteral("  from vorta_pec.historico_abertura_camara_item h"),
            QStringLiteral("  join vorta_pec.registro_abate r on h.id_registro_abate = r.id_registro_abate"),
            QStringLiteral("  join vorta_pec.lote_abate l on r.id_lote_abate = l.id_lote_abate"),
            QStringLiteral("  left join vorta_pec.dia d on r.id_dia = d.id_dia"),
            QStringLiteral("  left join vorta_pec.destino_abate dt on h.id_destino_abate = dt.id_destino_abate"),
            QStringLiteral("  left join vorta_pec.carcaca_pesagem cp on cp.id_carcaca_pesagem = r.id_carcaca_pesagem"),
            QStringLiteral("  left join vorta_pec.destino_abate dr on ") + procedencia + QStringLiteral(" = dr.id_destino_abate"),
            QStringLiteral("  left join vorta_pec.conformidade_maturacao(:id_historico_abertura_camara) cm"),
            QStringLiteral("    on cm.id_hist_abertura_camara_item = h.id_hist_abertura_camara_item"),
            QStringLiteral(" where h.banda = %1").arg(banda),
            QStringLiteral("   and h.id_historico_abertura_camara = :id_historico_abertura_camara")};
    };
    // A half has a single band, so the two selects cannot return the same row and union all needs
    // no removal of duplicates. The sort key is text, but to_char pads the lot to two digits and
    // the sequence to four, so within those widths lot 2 ("02") sorts before lot 10 as a number
    // would.
    return parte(1) + QStringList{QStringLiteral("union all")} + parte(2)
        + QStringList{QStringLiteral("order by lote_seq_banda, status")};
}

// ---------------------------------------------------------------- construction

TF_DigitacaoPHDetalhe::TF_DigitacaoPHDetalhe(QWidget* parent) : TF_DetailGrid5(parent)
{
    setObjectName(QStringLiteral("F_DigitacaoPHDetalhe"));
    siLang.add({}, "windowTitle", {QStringLiteral("Detalhes da Digitação de PH"), QStringLiteral("Detalles del Registro de pH"),
                                   QStringLiteral("pH Entry Details")});
    resize(1180, 760);
    programa = 8011;

    Q_Historico_Abertura_Camara_Item = novaConsulta(this, "Q_Historico_Abertura_Camara_Item", SqlItensSessaoPH());
    // A posted row stays in the local cache until AfterPost calls applyUpdates. That gap is what
    // allows a refused change to be dropped again with cancelUpdates or a re-read.
    Q_Historico_Abertura_Camara_Item->setCachedUpdates(true);
    // Registered before the handler that follows, because handlers of one signal run in the order
    // they were connected.
    releAposReconexao(this, *Q_Historico_Abertura_Camara_Item, QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"), kSelecionado);
    // After the re-read above: the rows are the database's when the operator is told.
    connect(&db::dataBase(), &db::Connection::reconnected, this, [this] { ui::runGuarded([this] { confereEscritaIncerta(); }); });
    // Upd_Historico_Abertura_Camara_Item. A column this station did not
    // change keeps what the server holds, so a save never undoes a weighing,
    // a write-off or a pH recorded meanwhile by another station.
    Q_Historico_Abertura_Camara_Item->updateSql.modifySql = db::changedColumnsUpdate(
        QStringLiteral("update /*PRG# 8011*/ vorta_pec.Historico_Abertura_Camara_Item set"),
        {{QStringLiteral("VALOR_PH"), QStringLiteral("numeric")},
         {QStringLiteral("ID_TABELA_PCP_TENDAL"), QStringLiteral("numeric")},
         {QStringLiteral("USUARIO_PESAGEM"), QStringLiteral("varchar")},
         {QStringLiteral("TIPO_PESAGEM"), QStringLiteral("varchar")},
         {QStringLiteral("QUEBRA_MANUAL"), QStringLiteral("numeric")},
         {QStringLiteral("USUARIO_BAIXA"), QStringLiteral("varchar")},
         {QStringLiteral("DATA_BAIXA"), QStringLiteral("timestamp")},
         {QStringLiteral("NOME_TERMINAL"), QStringLiteral("varchar")},
         {QStringLiteral("CONFERIR_PESAGEM"), QStringLiteral("numeric")},
         {kTemperatura, QStringLiteral("numeric")}},
        QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"));
    // Both hooks work on the query's current record, so code that posts must have moved the cursor
    // to the row it means.
    Q_Historico_Abertura_Camara_Item->beforePost = [this](db::Dataset&) { Q_Historico_Abertura_Camara_ItemBeforePost(); };
    Q_Historico_Abertura_Camara_Item->afterPost = [this](db::Dataset&) { Q_Historico_Abertura_Camara_ItemAfterPost(); };
    connect(Q_Historico_Abertura_Camara_Item, &db::Dataset::currentChanged, this, [this] {
        // Bulk marking moves the cursor over many rows, and each move would otherwise run the
        // anomaly query. Moves before the window is visible are skipped as well; FormShow makes
        // the call itself once the items are loaded.
        if (!v_selecionando_registros && isVisible()) ui::runGuarded([this] { AbreAnomalias(); });
    });

    // One row of settings for the company, opened by FormShow. A label quantity that is null or 0
    // arrives as 1, so code using it always has at least one label to print unless the stored
    // number is negative.
    Q_ParametroGado = novaConsulta(this, "Q_ParametroGado", {
        QStringLiteral("select /*PRG# 7184*/ p.exibir_media_pesagem_carcaca Media, p.tara_pesagem_carcaca,"),
        QStringLiteral("       p.codigo_almoxarifado_padrao, p.codigo_tipo_movimentacao, p.utiliza_end_class_final,"),
        QStringLiteral("       p.grava_dados_porta, p.imprime_romaneio_final, p.aguarda_estabilizacao,"),
        QStringLiteral("       p.etq_abate_sem_rastreabilidade, p.porta_impressao_etq_abate, p.id_layout_etq_abate,"),
        QStringLiteral("       p.quando_imp_etq_carcaca_abate, p.perc_desconto_acerto_preco, p.utiliza_desconto_default_preco,"),
        QStringLiteral("       case when coalesce(p.quantidade_etiquetas, 0) = 0 then 1 else p.quantidade_etiquetas end QUANTIDADE_ETIQUETAS,"),
        QStringLiteral("       p.LAYOUT_ETIQUETA_CLASSIFICACAO, p.utiliza_desclassificacao_banda, p.local_imp_etq_rastreabilidade,"),
        QStringLiteral("       coalesce(l.novo_layout, 0) novo_layout, p.digita_ph_coletor, p.ph_minimo_leitura, p.ph_maximo_leitura,"),
        QStringLiteral("       p.peso_minimo_pesagem, p.temperatura_ph_obrigatoria"),
        QStringLiteral("  from vorta_pec.parametros p"),
        QStringLiteral("  left join vorta_ven.layout_exp l on l.id_layout_exp = p.layout_etiqueta_classificacao"),
        QStringLiteral(" where p.codigo_empresa = :codigo_empresa")});
    // Gives one row with the value 1 for each quartering not reversed and for each checked
    // weighing of the carcass, and no row when there is neither. The same parameter serves both
    // halves of the union.
    Q_ValidaCarcacaQuarteada = novaConsulta(this, "Q_ValidaCarcacaQuarteada", {
        QStringLiteral("select /*PRG# 8011*/ 1 possui_quarteio"),
        QStringLiteral("  from vorta_pcp.quarteio q"),
        QStringLiteral(" where q.id_registro_abate = :id_registro_abate"),
        QStringLiteral("   and q.data_estorno is null"),
        QStringLiteral("union all"),
        QStringLiteral("select 1 possui_quarteio"),
        QStringLiteral("  from vorta_pec.carcaca_pesagem_conferencia"),
        QStringLiteral(" where id_registro_abate = :id_registro_abate")});

    // The header, barcode and item builders each append to ClientLayout, so their order here is
    // their order on screen from top to bottom. HabilitaPesagem(false) comes after all the
    // builders, when the controls exist; FormShow calls it again with the value that follows from
    // the stock setting.
    criaBarraFerramentas();
    criaCabecalho();
    criaCodigoBarras();
    criaItens();
    CriaPesagem();
    CriaSegundaVia();
    CriaAnomalias();
    HabilitaPesagem(false);
}

TF_DigitacaoPHDetalhe::~TF_DigitacaoPHDetalhe()
{
    // FormClose closes the channels only when the window really closes, so a window destroyed by
    // another path still has them released here, before the items are closed.
    FechaDispositivos();
    Q_Historico_Abertura_Camara_Item->close();
}

TF_DigitacaoPH* TF_DigitacaoPHDetalhe::listaSessoes() const
{
    // The list window set on this screen wins over the global one. The result can be null when
    // neither exists, so a caller must test it before reading its queries.
    return m_lista ? m_lista : F_DigitacaoPH.data();
}

// Creates the button with its Portuguese texts and registers the three languages under the
// button's name. An empty caption or hint is not registered, which leaves that text to other code:
// the F1 caption changes with the weighing's state, and a language change must not overwrite it.
QToolButton* TF_DigitacaoPHDetalhe::comando(const char* name, const ui::Texts& caption, const ui::Texts& hint)
{
    QToolButton* b = addToolButton(QString::fromLatin1(name), caption.portuguese, hint.portuguese);
    larguraDoTexto(b);
    if (!caption.portuguese.isEmpty()) siLang.add(b->objectName(), "text", caption);
    if (!hint.portuguese.isEmpty()) siLang.add(b->objectName(), "toolTip", hint);
    return b;
}

void TF_DigitacaoPHDetalhe::criaBarraFerramentas()
{
    // Session headers are made by the server: the editor never inserts one.
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == B_Novo) a->setVisible(false);
    // The menu entry is switched off as well as hidden, so its shortcut cannot start an insertion
    // either.
    Novo1->setEnabled(false);
    Novo1->setVisible(false);
    // The base leaves "&Grava" to the screens that show it.
    const ui::Texts grava{QStringLiteral("&Grava"), QStringLiteral("&Graba"), QStringLiteral("&Save")};
    // The toolbar button and the menu entry share one set of texts, so both change together with
    // the language.
    siLang.add(QStringLiteral("B_Grava"), "text", grava);
    siLang.add(QStringLiteral("Grava1"), "text", grava);
    siLang.add(QStringLiteral("B_Grava"), "toolTip",
               {QStringLiteral("Gravar e fechar a tela"), QStringLiteral("Grabar y cerrar la pantalla"),
                QStringLiteral("Save and close the screen")});

    addToolSeparator(5);
    // F1 reads "open" or "close" by the weighing's state (MostraTextosPesagem).
    btnAbrirPesagem = comando("btnAbrirPesagem", {},
                              {QStringLiteral("Inicia Leitura de Pesos da Balança"),
                               QStringLiteral("Inicia la lectura de pesos de la balanza"),
                               QStringLiteral("Starts reading weights from the scale")});
    // The function key in a caption is only text. FormKeyDown links the key to the button, so a
    // new key has to be changed in both places and in all three languages.
    btnEstorno = comando("btnEstorno",
                         {QStringLiteral("F2-&E&storno"), QStringLiteral("F2-A&nulación"), QStringLiteral("F2-&Reversal")},
                         {QStringLiteral("Estorna última Pesagem"), QStringLiteral("Anula el último pesaje"),
                          QStringLiteral("Reverses the last weighing")});
    // Its hint comes with the reprint (CriaSegundaVia).
    btnSegundaVia = comando("btnSegundaVia",
                            {QStringLiteral("F3-2a &Via Etq. Garrão"), QStringLiteral("F3-&Reimpr. Etq. Garrón"),
                             QStringLiteral("F3-Hock Label Re&print")},
                            {});
    btnBaixarCarcaca = comando("btnBaixarCarcaca",
                               {QStringLiteral("F4-Baixar &Carcaça"), QStringLiteral("F4-&Baja de Canal"),
                                QStringLiteral("F4-&Write Off Carcass")},
                               {QStringLiteral("Baixar Carcaça"), QStringLiteral("Baja manual de la canal"),
                                QStringLiteral("Manual carcass write-off")});
    btnBalanca = comando("btnBalanca", {QStringLiteral("F6-Balança"), QStringLiteral("F6-Balanza"), QStringLiteral("F6-Scale")},
                         {QStringLiteral("Balança"), QStringLiteral("Balanza"), QStringLiteral("Scale")});
    btnCalibracao = comando("btnCalibracao",
                            {QStringLiteral("F7-Calibrar pH"), QStringLiteral("F7-Calibración pH"), QStringLiteral("F7-Calibrate pH")},
                            {QStringLiteral("Calibração do medidor de pH com tampões"),
                             QStringLiteral("Calibración del medidor de pH con tampones"),
                             QStringLiteral("pH meter calibration with buffers")});
    btnHistorico = comando("btnHistorico",
                           {QStringLiteral("F9-Histórico"), QStringLiteral("F9-Historial"), QStringLiteral("F9-History")},
                           {QStringLiteral("Histórico de alterações da meia carcaça"),
                            QStringLiteral("Historial de cambios de la media canal"),
                            QStringLiteral("Change history of the half carcass")});
    connect(btnHistorico, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnHistoricoClick(); }); });
    btnTemperaturaCamara = comando("btnTemperaturaCamara",
                                   {QStringLiteral("F11-Temp. Câmara"), QStringLiteral("F11-Temp. Cámara"),
                                    QStringLiteral("F11-Chamber Temp.")},
                                   {QStringLiteral("Temperaturas da câmara durante a maturação (digitar ou importar)"),
                                    QStringLiteral("Temperaturas de la cámara durante la maduración (digitar o importar)"),
                                    QStringLiteral("Chamber temperatures during maturation (type or import)")});
    connect(btnTemperaturaCamara, &QToolButton::clicked, this,
            [this] { ui::runGuarded([this] { btnTemperaturaCamaraClick(); }); });
    btnMarcaMaturadas = comando("btnMarcaMaturadas",
                                {QStringLiteral("F12-Marcar Maturadas"), QStringLiteral("F12-Marcar Maduradas"),
                                 QStringLiteral("F12-Mark Matured")},
                                {QStringLiteral("Marca as meias selecionadas como maturadas"),
                                 QStringLiteral("Marca las medias seleccionadas como maduradas"),
                                 QStringLiteral("Marks the selected halves as matured")});
    connect(btnMarcaMaturadas, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnMarcaMaturadasClick(); }); });
}

// A widget in a toolbar is shown and hidden through the QAction that wraps it, so that action is
// asked first. A button outside the toolbar falls back to isVisibleTo, which answers for the
// button and its parents up to this window, even while the window itself is not shown.
bool TF_DigitacaoPHDetalhe::commandVisible(QToolButton* button) const
{
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == button) return a->isVisible();
    return button->isVisibleTo(const_cast<TF_DigitacaoPHDetalhe*>(this));
}

// Calling setVisible on a toolbar's widget does not last, because the toolbar lays its contents
// out by their actions. The action is therefore changed when there is one, and the widget only
// when the button stands elsewhere.
void TF_DigitacaoPHDetalhe::setCommandVisible(QToolButton* button, bool visible)
{
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == button) {
            a->setVisible(visible);
            return;
        }
    button->setVisible(visible);
}

void TF_DigitacaoPHDetalhe::criaCabecalho()
{
    // The boxes are created here without a data source, since MainTable may not be set yet;
    // ligaCabecalho binds them to their fields on show. The variable linha is the current grid row
    // and grows after each finished line, so a new line can be put in without renumbering the
    // rest.
    auto* grupo = new QGroupBox(ClientArea);
    grupo->setObjectName(QStringLiteral("grbCabecalho"));
    auto* g = new QGridLayout(grupo);
    g->setContentsMargins(6, 4, 6, 4);
    int linha = 0;
    auto rotulo = [&](const char* name, const ui::Texts& texto, int row, int col) {
        auto* l = new QLabel(texto.portuguese, grupo);
        l->setObjectName(QString::fromLatin1(name));
        siLang.add(l->objectName(), "text", texto);
        g->addWidget(l, row, col);
        return l;
    };
    const ui::Texts textoAgora{QStringLiteral("Agora"), QStringLiteral("Ahora"), QStringLiteral("Now")};
    const ui::Texts textoLimpar{QStringLiteral("Limpar"), QStringLiteral("Limpiar"), QStringLiteral("Clear")};
    auto edit = [&](const char* name, bool dataHora = false) -> ui::DBEdit* {
        ui::DBEdit* e = dataHora ? new DBDataHora(grupo) : new ui::DBEdit(grupo);
        e->setObjectName(QString::fromLatin1(name));
        // A date and time shows whole beside its buttons, whatever their captions' language.
        if (dataHora) e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + 16);
        return e;
    };
    // Puts a date box and its two buttons in one cell. The loop makes "Limpar" first and "Agora"
    // second, and each click handler keeps its own copy of the field name and of the choice,
    // because the locals are gone by the time of the click.
    auto comLimparAgora = [&](ui::DBEdit* e, const char* campo) {
        auto* w = new QWidget(grupo);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        h->addWidget(e, 1);
        const QString field = QString::fromLatin1(campo);
        for (bool agora : {false, true}) {
            auto* b = new QToolButton(w);
            // Named after its box: "cxDBDateEditFechamentoAgora".
            b->setObjectName(e->objectName() + (agora ? QStringLiteral("Agora") : QStringLiteral("Limpar")));
            siLang.add(b->objectName(), "text", agora ? textoAgora : textoLimpar);
            // The buttons take no focus, so a click leaves the cursor in the box it was in and
            // does not set off that box's exit step.
            b->setFocusPolicy(Qt::NoFocus);
            connect(b, &QToolButton::clicked, this, [this, field, agora] {
                ui::runGuarded([&] {
                    // A click with no open header does nothing. Otherwise the table enters edit
                    // mode before the field is written, and "Agora" uses the server's clock, so
                    // stations with different clocks record comparable times.
                    if (!MainTable || !MainTable->active()) return;
                    if (!MainTable->editing()) MainTable->edit();
                    MainTable->fieldByName(field).setValue(agora ? QVariant(DataHoraServidor()) : QVariant());
                });
            });
            h->addWidget(b);
        }
        return w;
    };

    rotulo("lblLinhaProducao",
           {QStringLiteral("Linha de Produção"), QStringLiteral("Línea de Producción"), QStringLiteral("Production Line")},
           linha, 0);
    edtDescricaoLinha = edit("edtDescricaoLinha");
    edtDescricaoLinha->setReadOnly(true);
    g->addWidget(edtDescricaoLinha, linha, 1, 1, 3);
    rotulo("lblDataAbate",
           {QStringLiteral("Data Abate"), QStringLiteral("Fecha Faena"), QStringLiteral("Slaughter Date")},
           linha, 4);
    edtDataAbate = edit("edtDataAbate");
    edtDataAbate->setReadOnly(true);
    g->addWidget(edtDataAbate, linha, 5);
    ++linha;

    lblCamara = rotulo("lblCamara", {QStringLiteral("Câmara"), QStringLiteral("Cámara"), QStringLiteral("Chamber")}, linha, 0);
    DBEdit1 = edit("DBEdit1");
    btnCamara = new QToolButton(grupo);
    btnCamara->setObjectName(QStringLiteral("btnCamara"));
    btnCamara->setText(QStringLiteral("..."));
    edtDescricaoCamara = edit("edtDescricaoCamara");
    edtDescricaoCamara->setReadOnly(true);
    g->addWidget(DBEdit1, linha, 1);
    g->addWidget(btnCamara, linha, 2);
    g->addWidget(edtDescricaoCamara, linha, 3, 1, 3);
    connect(btnCamara, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnCamaraClick(); }); });
    // Typing a code and choosing one in the lookup end in this same step: pesquisaCodigo calls
    // OnExit itself after it has stored the choice.
    DBEdit1->OnExit = [this](QObject*) {
        preencheDescricao(QStringLiteral("CODIGO_CAMARA"), QStringLiteral("VORTA_MAT.CAMARA"), QStringLiteral("DESCRICAO"),
                          QStringLiteral("DESCRICAO_CAMARA"));
    };
    ++linha;

    rotulo("lblFechamento",
           {QStringLiteral("Data/Hora Fechamento"), QStringLiteral("Fecha/Hora Cierre"), QStringLiteral("Closing Date/Time")},
           linha, 0);
    cxDBDateEditFechamento = edit("cxDBDateEditFechamento", true);
    g->addWidget(comLimparAgora(cxDBDateEditFechamento, "DATA_FECHAMENTO_CAMARA"), linha, 1, 1, 3);
    rotulo("lblSequenciaFechamento",
           {QStringLiteral("Sequência Fechamento"), QStringLiteral("Secuencia Cierre"), QStringLiteral("Closing Sequence")},
           linha, 4);
    DBEditSequenciaFechamento = edit("DBEditSequenciaFechamento");
    g->addWidget(DBEditSequenciaFechamento, linha, 5);
    ++linha;

    rotulo("lblAbertura",
           {QStringLiteral("Data/Hora Abertura"), QStringLiteral("Fecha/Hora Apertura"), QStringLiteral("Opening Date/Time")},
           linha, 0);
    cxDBDateEditAbertura = edit("cxDBDateEditAbertura", true);
    g->addWidget(cxDBDateEditAbertura, linha, 1, 1, 3);
    rotulo("lblSequenciaAbertura",
           {QStringLiteral("Sequência Abertura"), QStringLiteral("Secuencia Apertura"), QStringLiteral("Opening Sequence")},
           linha, 4);
    DBEditSequenciaAbertura = edit("DBEditSequenciaAbertura");
    g->addWidget(DBEditSequenciaAbertura, linha, 5);
    ++linha;

    rotulo("lblInicioColeta",
           {QStringLiteral("Data Início Coleta"), QStringLiteral("Fecha Inicio Colecta"), QStringLiteral("Collection Start")},
           linha, 0);
    cxDBDateEditInicioColeta = edit("cxDBDateEditInicioColeta", true);
    g->addWidget(comLimparAgora(cxDBDateEditInicioColeta, "DATA_INICIO_COLETA"), linha, 1, 1, 3);
    rotulo("lblFimColeta",
           {QStringLiteral("Data Final Coleta"), QStringLiteral("Fecha Final Colecta"), QStringLiteral("Collection End")},
           linha, 4);
    cxDBDateEditFimColeta = edit("cxDBDateEditFimColeta", true);
    g->addWidget(comLimparAgora(cxDBDateEditFimColeta, "DATA_FIM_COLETA"), linha, 5);
    // Leaving the last collection date goes to the item grid and passes over the inspector box, so
    // the readings can start at once. A disabled grid leaves the normal focus order alone.
    cxDBDateEditFimColeta->OnExit = [this](QObject*) {
        if (cxGrid1DBTableView1->isEnabled()) cxGrid1DBTableView1->setFocus();
    };
    ++linha;

    rotulo("lblInspetor",
           {QStringLiteral("Inspetor de Qualidade"), QStringLiteral("Inspector de Calidad"), QStringLiteral("Quality Inspector")},
           linha, 0);
    DBEdit2 = edit("DBEdit2");
    SpeedButton2 = new QToolButton(grupo);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("..."));
    edtNomeEntidade = edit("edtNomeEntidade");
    edtNomeEntidade->setReadOnly(true);
    g->addWidget(DBEdit2, linha, 1);
    g->addWidget(SpeedButton2, linha, 2);
    g->addWidget(edtNomeEntidade, linha, 3);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { SpeedButton2Click(); }); });
    DBEdit2->OnExit = [this](QObject*) {
        preencheDescricao(QStringLiteral("CODIGO_ENTIDADE"), QStringLiteral("VORTA_VEN.ENTIDADE"), QStringLiteral("NOME"),
                          QStringLiteral("NOME_ENTIDADE"));
    };
    chkMaturacao = new QCheckBox(grupo);
    chkMaturacao->setObjectName(QStringLiteral("chkMaturacao"));
    siLang.add(chkMaturacao->objectName(), "text",
               {QStringLiteral("Maturação"), QStringLiteral("Maduración"), QStringLiteral("Maturation")});
    g->addWidget(chkMaturacao, linha, 5);
    // Connected to clicked, which fires for the operator but not for setChecked. With toggled,
    // merely showing a record through ligaCabecalho could put the header into edit mode.
    connect(chkMaturacao, &QCheckBox::clicked, this, [this](bool marcado) {
        ui::runGuarded([&] {
            if (!MainTable || !MainTable->active()) return;
            if (!MainTable->editing()) MainTable->edit();
            MainTable->fieldByName(QStringLiteral("MATURACAO")).setValue(marcado ? 1 : 0);
        });
    });
    g->setColumnStretch(3, 1);
    ClientLayout->addWidget(grupo);
    FirstTabField = cxDBDateEditFechamento;
}

void TF_DigitacaoPHDetalhe::preencheDescricao(const QString& campoCodigo, const QString& tabela, const QString& coluna,
                                              const QString& campoDescricao)
{
    // campoCodigo names both the header field and the column searched in the lookup table, so the
    // two must be called the same. With no open header, no record or no code there is nothing to
    // look up, and the header is not put into edit mode.
    if (!MainTable || !MainTable->active() || MainTable->isEmpty()) return;
    db::Field& codigo = MainTable->fieldByName(campoCodigo);
    if (codigo.isNull()) return;
    QVariant descricao;
    BuscaCampo(tabela, coluna, campoCodigo, descricao, codigo.value());
    if (!MainTable->editing()) MainTable->edit();
    MainTable->fieldByName(campoDescricao).setValue(descricao);
}

void TF_DigitacaoPHDetalhe::ligaCabecalho()
{
    const struct { ui::DBEdit* edit; const char* campo; } campos[] = {
        {edtDescricaoLinha, "DESCRICAO_LINHA"}, {edtDataAbate, "DATA_ABATE"}, {DBEdit1, "CODIGO_CAMARA"},
        {edtDescricaoCamara, "DESCRICAO_CAMARA"}, {cxDBDateEditFechamento, "DATA_FECHAMENTO_CAMARA"},
        {DBEditSequenciaFechamento, "SEQUENCIA_FECHAMENTO"}, {cxDBDateEditAbertura, "DATA_ABERTURA_CAMARA"},
        {DBEditSequenciaAbertura, "SEQUENCIA_ABERTURA"}, {cxDBDateEditInicioColeta, "DATA_INICIO_COLETA"},
        {cxDBDateEditFimColeta, "DATA_FIM_COLETA"}, {DBEdit2, "CODIGO_ENTIDADE"}, {edtNomeEntidade, "NOME_ENTIDADE"}};
    // This is the single place that ties a header box to its column. pesquisaCodigo reads the
    // column name back from the box, so the lookups follow a change made here.
    for (const auto& c : campos) c.edit->setDataField(MainTable, QString::fromLatin1(c.campo));
    auto mostraMaturacao = [this] {
        // The check box is not a data-aware control, so it is brought up to date by hand. A closed
        // or empty header, a missing field, a null or any number other than 1 shows it unticked.
        db::Field* f = MainTable && MainTable->active() && !MainTable->isEmpty()
            ? MainTable->findField(QStringLiteral("MATURACAO")) : nullptr;
        chkMaturacao->setChecked(f && f->asInteger() == 1);
    };
    // FormShow runs this method at every opening, so the earlier connections are removed before
    // new ones are made; otherwise they would pile up. Naming chkMaturacao as the receiver limits
    // the removal to these connections and leaves the other listeners of MainTable in place.
    disconnect(MainTable, nullptr, chkMaturacao, nullptr);
    for (auto sinal : {&db::Dataset::reset, &db::Dataset::stateChanged})
        connect(MainTable, sinal, chkMaturacao, mostraMaturacao);
    connect(MainTable, &db::Dataset::bufferChanged, chkMaturacao, mostraMaturacao);
    mostraMaturacao();
}

void TF_DigitacaoPHDetalhe::criaCodigoBarras()
{
    auto* faixa = new QWidget(ClientArea);
    auto* h = new QHBoxLayout(faixa);
    h->setContentsMargins(4, 0, 4, 0);
    // The label box has a panel of its own so that it can be hidden without the connection lights
    // beside it. FormShow hides it before it configures the devices.
    pnlCodigoBarra = new QWidget(faixa);
    pnlCodigoBarra->setObjectName(QStringLiteral("pnlCodigoBarra"));
    auto* hp = new QHBoxLayout(pnlCodigoBarra);
    hp->setContentsMargins(0, 0, 0, 0);
    // The weighing sets this caption again when it opens or closes.
    siLang.addText(IDS_CodigoBarras, {QStringLiteral("Código Barras"), QStringLiteral("Código de Barras"),
                                      QStringLiteral("Barcode")});
    siLang.addText(IDS_TemperaturaObrigatoria,
                   {QStringLiteral("Informe a temperatura da meia carcaça: a empresa exige a temperatura com cada leitura de pH."),
                    QStringLiteral("Informe la temperatura de la media canal: la empresa exige la temperatura con cada lectura de pH."),
                    QStringLiteral("Enter the half carcass temperature: the company requires the temperature with every pH reading.")});
    siLang.addText(IDS_NenhumaMeiaMarcada,
                   {QStringLiteral("Selecione (\"...\") as meias a marcar como maturadas."),
                    QStringLiteral("Seleccione (\"...\") las medias a marcar como maduradas."),
                    QStringLiteral("Tick (\"...\") the halves to mark as matured.")});
    siLang.addText(IDS_MeiasMaturadas,
                   {QStringLiteral("Meias marcadas como maturadas: %1. Recusadas: %2."),
                    QStringLiteral("Medias marcadas como maduradas: %1. Rechazadas: %2."),
                    QStringLiteral("Halves marked matured: %1. Refused: %2.")});
    siLang.addText(IDS_MeiaNaoMaturada, {QStringLiteral("Meia %1: %2"), QStringLiteral("Media %1: %2"),
                                         QStringLiteral("Half %1: %2")});
    // The limits in these texts are written by hand, while the test itself is in
    // TemperaturaAceita, so a new range has to be entered in both.
    siLang.addText(IDS_TemperaturaInvalida,
                   {QStringLiteral("Temperatura inválida (de -5,0 a 50,0 °C): %1"),
                    QStringLiteral("Temperatura inválida (de -5,0 a 50,0 °C): %1"),
                    QStringLiteral("Invalid temperature (-5.0 to 50.0 °C): %1")});
    Label28 = new QLabel(siLang.text(IDS_CodigoBarras), pnlCodigoBarra);
    Label28->setObjectName(QStringLiteral("Label28"));
    edtCodBar = new QLineEdit(pnlCodigoBarra);
    edtCodBar->setObjectName(QStringLiteral("edtCodBar"));
    edtCodBar->setMaxLength(40);
    edtCodBar->setMinimumWidth(220);
    QFont grande = edtCodBar->font();
    grande.setPointSize(14);
    grande.setBold(true);
    edtCodBar->setFont(grande);
    hp->addWidget(Label28);
    hp->addWidget(edtCodBar);
    h->addWidget(pnlCodigoBarra);
    h->addStretch(1);
    // Leaving the box (Tab, Enter, a click elsewhere) delivers the typed label.
    connect(edtCodBar, &QLineEdit::editingFinished, this, [this] { ui::runGuarded([this] { edtCodBarExit(); }); });

    // The ports and their packet readers are only created and wired here. Being children of the
    // screen, they live as long as it does, and the beforeOpen handlers get their turn ahead of
    // each opening.
    ComPortLeitor = new io::ComPort(this);
    ComPortLeitor->setObjectName(QStringLiteral("ComPortLeitor"));
    DataPacketLeitor = new io::ComDataPacket(this);
    DataPacketLeitor->setObjectName(QStringLiteral("DataPacketLeitor"));
    ComPortLeitorPH = new io::ComPort(this);
    ComPortLeitorPH->setObjectName(QStringLiteral("ComPortLeitorPH"));
    DataPacketLeitorPH = new io::ComDataPacket(this);
    DataPacketLeitorPH->setObjectName(QStringLiteral("DataPacketLeitorPH"));
    connect(ComPortLeitor, &io::ComPort::beforeOpen, this, [this] { ComPortLeitorBeforeOpen(); });
    connect(ComPortLeitorPH, &io::ComPort::beforeOpen, this, [this] { ComPortLeitorPHBeforeOpen(); });
    using Dispositivo = TCicloEstacao::Dispositivo;
    for (auto [porta, dispositivo] : {std::pair{ComPortLeitor, Dispositivo::Leitor}, std::pair{ComPortLeitorPH, Dispositivo::Medidor}}) {
        // The device is copied to a plain variable because a structured binding cannot be captured
        // by a lambda before C++20. Each handler then carries its own device, which lets one pair
        // of methods serve both ports.
        const Dispositivo d = dispositivo;
        connect(porta, &io::ComPort::deviceLost, this, [this, d] { ui::runGuarded([&] { DispositivoPerdido(d); }); });
        connect(porta, &io::ComPort::afterOpen, this, [this, d] { DispositivoVoltou(d); });
    }
    connect(DataPacketLeitor, &io::ComDataPacket::packet, this, [this](const QString& s) {
        ui::runGuarded([&] { DataPacketLeitorPacket(DataPacketLeitor, s); });
    });
    connect(DataPacketLeitorPH, &io::ComDataPacket::packet, this, [this](const QString& s) {
        ui::runGuarded([&] { DataPacketLeitorPHPacket(DataPacketLeitorPH, s); });
    });

    // led and rotulo are references to the screen's members, so the call fills them in. The light
    // is tied to its port through follow, and no other code here has to switch it.
    auto luz = [&](io::ComLed*& led, QLabel*& rotulo, const char* nome, const char* nomeRotulo, const ui::Texts& texto,
                   io::ComPort* porta) {
        led = new io::ComLed(faixa);
        led->setObjectName(QString::fromLatin1(nome));
        led->follow(porta);
        rotulo = new QLabel(texto.portuguese, faixa);
        rotulo->setObjectName(QString::fromLatin1(nomeRotulo));
        siLang.add(rotulo->objectName(), "text", texto);
        h->addWidget(led);
        h->addWidget(rotulo);
        h->addSpacing(12);
    };
    luz(ComLed3, lblLedLeitor, "ComLed3", "lblLedLeitor",
        {QStringLiteral("Status Conexão Leitor Código Barra"), QStringLiteral("Estado Conexión Lector Código de Barras"),
         QStringLiteral("Barcode Reader Connection")},
        ComPortLeitor);
    luz(ComLedPH, lblLedPH, "ComLedPH", "lblLedPH",
        {QStringLiteral("Status Conexão Leitor PH"), QStringLiteral("Estado Conexión Lector pH"),
         QStringLiteral("pH Meter Connection")},
        ComPortLeitorPH);
    CriaCalibracao(faixa, h);

    PlayerOK1 = new ui::SoundPlayer(QStringLiteral("C:\\Work\\Ok.wav"), this);
    PlayerOK1->setObjectName(QStringLiteral("PlayerOK1"));
    PlayerOK2 = new ui::SoundPlayer(QStringLiteral("c:\\work\\chimes.wav"), this);
    PlayerOK2->setObjectName(QStringLiteral("PlayerOK2"));
    ClientLayout->addWidget(faixa);
}

void TF_DigitacaoPHDetalhe::criaItens()
{
    auto* meio = new QWidget(ClientArea);
    auto* h = new QHBoxLayout(meio);
    h->setContentsMargins(0, 0, 0, 0);

    auto* itens = new QGroupBox(meio);
    itens->setObjectName(QStringLiteral("grbItens"));
    siLang.add(itens->objectName(), "title", {QStringLiteral("Itens"), QStringLiteral("Ítems"), QStringLiteral("Items")});
    auto* v = new QVBoxLayout(itens);
    auto* marcas = new QHBoxLayout;
    auto marca = [&](const char* name, const ui::Texts& caption) {
        auto* b = new QToolButton(itens);
        b->setObjectName(QString::fromLatin1(name));
        siLang.add(b->objectName(), "text", caption);
        marcas->addWidget(b);
        return b;
    };
    btnMarcarTodos = marca("btnMarcarTodos", {QStringLiteral("Selecionar Todos"), QStringLiteral("Seleccionar Todos"),
                                              QStringLiteral("Select All")});
    btnDesmarcarTodos = marca("btnDesmarcarTodos", {QStringLiteral("Desmarcar Todos"), QStringLiteral("Deseleccionar Todos"),
                                                    QStringLiteral("Unselect All")});
    btnInverterTodos = marca("btnInverterTodos", {QStringLiteral("Inverter Seleção"), QStringLiteral("Invertir Selección"),
                                                  QStringLiteral("Invert Selection")});
    marcas->addStretch(1);
    connect(btnMarcarTodos, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnMarcarTodosClick(); }); });
    connect(btnDesmarcarTodos, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnDesmarcarTodosClick(); }); });
    connect(btnInverterTodos, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnInverterTodosClick(); }); });

    // The model and its columns must exist before the grid is set up: the delegates, the column
    // widths and the hidden columns below are all found through this column list.
    DS_Historico_Abertura_Camara_Item = new ItemModel(this, Q_Historico_Abertura_Camara_Item);
    DS_Historico_Abertura_Camara_Item->setObjectName(QStringLiteral("DS_Historico_Abertura_Camara_Item"));
    defineColunas(siLang, DS_Historico_Abertura_Camara_Item, {
        {kSelecionado, {QStringLiteral("...")}, true, true, {}, 34},
        {QStringLiteral("LOTE_SEQ_BANDA"),
         {QStringLiteral("Lote/Sequência/Banda"), QStringLiteral("Lote/Secuencia/Banda"), QStringLiteral("Lot/Sequence/Half")},
         false, false, {}, 150},
        {QStringLiteral("NUMERO_DIA"), {QStringLiteral("Nº D.I.A."), QStringLiteral("Nº D.I.A."), QStringLiteral("D.I.A. No.")},
         false, false, {}, 90},
        {kValorPh, {QStringLiteral("pH")}, true, false, QStringLiteral("0.00"), 70},
        {kTemperatura, {QStringLiteral("Temp. (°C)"), QStringLiteral("Temp. (°C)"), QStringLiteral("Temp. (°C)")},
         true, false, QStringLiteral("0.0"), 80},
        {QStringLiteral("DATA_LEITURA_PH"),
         {QStringLiteral("Hora da Leitura"), QStringLiteral("Hora de Lectura"), QStringLiteral("Reading Time")},
         false, false, QStringLiteral("dd/MM/yyyy HH:mm"), 130},
        {QStringLiteral("HORAS_POS_ABATE"),
         {QStringLiteral("Horas Após Abate"), QStringLiteral("Horas Tras Faena"), QStringLiteral("Hours Since Slaughter")},
         false, false, QStringLiteral("0.0"), 110},
        {QStringLiteral("RESULTADO_CLASSIFICACAO"),
         {QStringLiteral("Status"), QStringLiteral("Estado"), QStringLiteral("Status")}, false, false, {}, 60},
        {QStringLiteral("SIGLA_DESTINO"),
         {QStringLiteral("Procedência"), QStringLiteral("Procedencia"), QStringLiteral("Origin")}, false, false, {}, 90},
        {QStringLiteral("PESO_LIQUIDO"),
         {QStringLiteral("Peso Resfriado"), QStringLiteral("Peso Enfriado"), QStringLiteral("Chilled Weight")},
         false, false, QStringLiteral("#,##0.0"), 110},
        {kConferir, {QStringLiteral("Conferir"), QStringLiteral("Verificar"), QStringLiteral("Check")}, true, true, {}, 70},
        {QStringLiteral("CONFORMIDADE_MATURACAO"),
         {QStringLiteral("Maturação"), QStringLiteral("Maduración"), QStringLiteral("Maturation")}, false, false, {}, 260},
        {QStringLiteral("MATURADA"), {QStringLiteral("Maturada"), QStringLiteral("Madurada"), QStringLiteral("Matured")},
         false, true, {}, 70},
        {QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"), {QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM")}, false, false, {}, 0},
        {QStringLiteral("ID_REGISTRO_ABATE"), {QStringLiteral("ID_REGISTRO_ABATE")}, false, false, {}, 0},
        {QStringLiteral("BANDA"), {QStringLiteral("BANDA")}, false, false, {}, 0}});
    cxGrid1DBTableView1 = new ui::DBGrid(itens);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setModel(DS_Historico_Abertura_Camara_Item);
    cxGrid1DBTableView1->verticalHeader()->hide();
    cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectItems);
    // These triggers open an editor by double click, by typing, by the edit key or by clicking a
    // cell already selected, but Qt asks ItemModel::flags first, so an unticked or locked row does
    // not react.
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed
                                         | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    cxGrid1DBTableView1->setItemDelegateForColumn(gridColumn(kValorPh), new PhDelegate(this));
    cxGrid1DBTableView1->setItemDelegateForColumn(gridColumn(kTemperatura), new TemperaturaDelegate(this));
    for (int c = 0; c < DS_Historico_Abertura_Camara_Item->columns().size(); ++c)
        cxGrid1DBTableView1->setColumnWidth(c, DS_Historico_Abertura_Camara_Item->columns()[c].width);
    // These columns remain in the model and are only hidden in the grid. They are hidden by name,
    // so their place in the list may change freely.
    for (const char* oculto : {"ID_HIST_ABERTURA_CAMARA_ITEM", "ID_REGISTRO_ABATE", "BANDA"})
        setColumnVisible(QString::fromLatin1(oculto), false);
    routeTitleClicks(cxGrid1DBTableView1);
    // Where labels are typed, the row the operator picks is the half the meter reads; the
    // cursor moved by the program (a re-read, a label) picks nothing.
    connect(cxGrid1DBTableView1, &QAbstractItemView::pressed, this, [this] { escolhaManual(); });
    // Mouse picks arrive through pressed; this signal also fires when the program moves the
    // cursor, so the flag raised in eventFilter lets just the operator's key moves through.
    // setModel creates the selection model, so the connection must come after it, and a later
    // setModel would leave it on the old one.
    connect(cxGrid1DBTableView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (m_teclaNaGrade) escolhaManual();
    });
    // The filter sees a key before the grid does, which is what allows eventFilter to raise its
    // flag before the cursor moves.
    cxGrid1DBTableView1->installEventFilter(this);
    v->addLayout(marcas);
    v->addWidget(cxGrid1DBTableView1, 1);
    h->addWidget(itens, 3);

    auto* lado = new QWidget(meio);
    auto* lv = new QVBoxLayout(lado);
    lv->setContentsMargins(0, 0, 0, 0);
    grbPesagem = new QGroupBox(lado);
    grbPesagem->setObjectName(QStringLiteral("grbPesagem"));
    siLang.add(grbPesagem->objectName(), "title",
               {QStringLiteral("Pesagem"), QStringLiteral("Pesaje"), QStringLiteral("Weighing")});
    auto* gp = new QGridLayout(grbPesagem);
    auto* lblTaraF8 = new QLabel(grbPesagem);
    lblTaraF8->setObjectName(QStringLiteral("lblTaraF8"));
    siLang.add(lblTaraF8->objectName(), "text",
               {QStringLiteral("Tara <F8>:"), QStringLiteral("Tara <F8>:"), QStringLiteral("Tare <F8>:")});
    edtTara = new QLineEdit(grbPesagem);
    edtTara->setObjectName(QStringLiteral("edtTara"));
    edtTara->setAlignment(Qt::AlignRight);
    gp->addWidget(lblTaraF8, 0, 0);
    gp->addWidget(edtTara, 0, 1);
    btnConfirma = new QToolButton(grbPesagem);
    btnConfirma->setObjectName(QStringLiteral("btnConfirma"));
    siLang.add(btnConfirma->objectName(), "text",
               {QStringLiteral("<F5> - &Confirma"), QStringLiteral("<F5> - &Confirmar"), QStringLiteral("<F5> - Con&firm")});
    gp->addWidget(btnConfirma, 1, 0, 1, 2);
    lv->addWidget(grbPesagem);
    lv->addWidget(CriaResumo(lado));
    grbDesclassificacao = new QGroupBox(lado);
    grbDesclassificacao->setObjectName(QStringLiteral("grbDesclassificacao"));
    siLang.add(grbDesclassificacao->objectName(), "title",
               {QStringLiteral("Desclassificação"), QStringLiteral("Desclasificación"), QStringLiteral("Downgrade")});
    // A layout built on a widget installs itself there and belongs to it, so no pointer has to be
    // kept.
    new QVBoxLayout(grbDesclassificacao);
    lv->addWidget(grbDesclassificacao, 1);
    h->addWidget(lado, 2);
    ClientLayout->addWidget(meio, 1);

    ProgressBar1 = new QProgressBar(ClientArea);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->hide();
    ClientLayout->addWidget(ProgressBar1);

    // The reading messages themselves stay as they are; only the caption
    // the box shows before the first one follows the language.
    const ui::Texts mensagemLeitura{QStringLiteral("Mensagem de Leitura"), QStringLiteral("Mensaje de Lectura"),
                                    QStringLiteral("Reading Message")};
    lblMensagem = new QLabel(mensagemLeitura.in(ui::languageDispatcher().activeLanguage()), ClientArea);
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    // The start caption is recognised by comparing the label with its three translations; any
    // other text is a reading message and stays. The QPointer covers a language change that
    // arrives after the label has been destroyed.
    aoTrocarIdioma(siLang, [rotulo = QPointer<QLabel>(lblMensagem), mensagemLeitura](int language) {
        if (!rotulo) return;
        const QString t = rotulo->text();
        if (t == mensagemLeitura.portuguese || t == mensagemLeitura.spanish || t == mensagemLeitura.english)
            rotulo->setText(mensagemLeitura.in(language));
    });
    lblMensagem->setAutoFillBackground(true);
    lblMensagem->setStyleSheet(QStringLiteral("background: black; color: yellow; font-weight: bold; font-size: 20px;"
                                              " padding: 4px;"));
    lblMensagem->setMinimumHeight(36);
    ClientLayout->addWidget(lblMensagem);
}

int TF_DigitacaoPHDetalhe::gridColumn(const QString& field) const
{
    // Returns the position in the model's column list, or -1 when the field is not there, so a
    // caller that needs a real column has to test the result.
    const auto& cols = DS_Historico_Abertura_Camara_Item->columns();
    for (int c = 0; c < cols.size(); ++c)
        if (cols[c].field.compare(field, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

void TF_DigitacaoPHDetalhe::setColumnVisible(const QString& field, bool visible)
{
    const int c = gridColumn(field);
    // A field that has no column is passed over silently.
    if (c >= 0) cxGrid1DBTableView1->setColumnHidden(c, !visible);
}

void TF_DigitacaoPHDetalhe::setPhColumnEditable(bool editable)
{
    // Only the flag changes here. ItemModel::flags consults the screen whenever the grid asks
    // about a cell, so the setting applies without rebuilding the columns; temperaturaDigitada
    // reads it too, so opening the pH also opens the temperature.
    m_phEditable = editable;
}

// ---------------------------------------------------------------- show and close

void TF_DigitacaoPHDetalhe::FormShow(QObject* Sender)
{
    // The boxes are bound before the base class runs its own show step, so that step already finds
    // them attached to the header.
    if (MainTable) ligaCabecalho();
    TF_DetailGrid5::FormShow(Sender);
    SelecionandoRegistro = false;
    TF_DigitacaoPH* lista = listaSessoes();
    const QVariant empresa = lista ? lista->Q_LinhaProducao->fieldByName(QStringLiteral("CODIGO_EMPRESA")).value()
                                   : QVariant();
    // The query is closed and opened again at each show, because the session may belong to another
    // company than the last one. Without a list window the company is null, an equality with null
    // matches no row in SQL, and the defaults below apply: 20 for the smallest weighing and 0 for
    // the collector mode.
    Q_ParametroGado->close();
    Q_ParametroGado->setParam(QStringLiteral("codigo_empresa"), empresa);
    Q_ParametroGado->open();
    setColumnVisible(kConferir, lista
                     && lista->Q_LinhaProducao->fieldByName(QStringLiteral("BLOQUEIA_QUARTEIO_PESAGEM_CONF")).asInteger() == 2);
    // Both flags return to their resting state, in which a changed pH causes a re-read and the
    // post hooks do their full work.
    atualizandoPH = true;
    v_selecionando_registros = false;
    QVariant config;
    LeConfiguracao(QStringLiteral("UTILIZA_PESO_ABATE_QUARTEIO"), config);
    v_utiliza_peso_abate_quarteio = config.toDouble();
    // The variable is emptied between the two reads, so a setting that is not found cannot pass on
    // the value of the previous one.
    config.clear();
    LeConfiguracao(QStringLiteral("GERAR_ESTOQUE_ABATE"), config);
    v_gerar_estoque_abate = config.toString();
    // The company's smallest weighing arms the scale; the server refuses below it too.
    const bool comParametros = Q_ParametroGado->active() && !Q_ParametroGado->isEmpty()
        && !Q_ParametroGado->fieldByName(QStringLiteral("peso_minimo_pesagem")).isNull();
    m_ciclo.setPesoMinimo(comParametros ? Q_ParametroGado->fieldByName(QStringLiteral("peso_minimo_pesagem")).asFloat() : 20);
    // The chamber is shown but locked at each opening: neither its box nor its lookup button
    // reacts.
    for (QWidget* w : {static_cast<QWidget*>(lblCamara), static_cast<QWidget*>(DBEdit1),
                       static_cast<QWidget*>(btnCamara), static_cast<QWidget*>(edtDescricaoCamara)})
        w->setEnabled(false);

    // The parameter is the session's id, so the query must be closed and opened again for the rows
    // to be those of the session now in the header.
    Q_Historico_Abertura_Camara_Item->close();
    Q_Historico_Abertura_Camara_Item->setParam(QStringLiteral("id_historico_abertura_camara"),
                                               MainTable ? MainTable->fieldByName(QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA")).value()
                                                         : QVariant());
    // A failed open is reported and the window still comes up with an inactive query, which is why
    // first() is guarded below and the row checks test active().
    try {
        Q_Historico_Abertura_Camara_Item->open();
    } catch (const std::exception& e) {
        ui::handleError(e);
    }
    if (Q_Historico_Abertura_Camara_Item->active()) Q_Historico_Abertura_Camara_Item->first();

    pnlCodigoBarra->hide();
    // The terminal's name has to be known first because it selects the peripheral settings.
    // ConfiguraDispositivos follows them, and temperaturaDigitada later reads the same settings to
    // learn whether the meter sends a temperature. Without a list window the company passed is 0.
    ObtemNomeTerminal(nomeTerminal);
    parametroPeriferico = CarregaParametrizacaoPeriferico(lista ? lista->empresaLinha.toInt() : 0, nomeTerminal, 0);
    ConfiguraDispositivos();
    // Where labels are typed the row the screen opens on counts as picked, as any row the operator picks.
    escolhaManual();

    HabilitaPesagem(v_gerar_estoque_abate == QLatin1String("A"));
    // With the slaughter weight in use the scale is not shown.
    if (v_utiliza_peso_abate_quarteio != 0) grbPesagem->hide();
    // Called outright because the cursor signal loads the anomalies only for a visible window, and
    // the rows were opened while the window was still being shown.
    AbreAnomalias();
    vFuncionamentoColetorPH = Q_ParametroGado->active() && !Q_ParametroGado->isEmpty()
        ? Q_ParametroGado->fieldByName(QStringLiteral("digita_ph_coletor")).asFloat() : 0;
    AtualizaCalibracao();
    CarregaLimitesResumo();
}

void TF_DigitacaoPHDetalhe::FormClose(bool& Fecha)
{
    // A row still in edit is posted first and so goes through the same checks as any other. If one
    // of them refuses it, the exception leaves this method before the base class closes anything.
    if (Q_Historico_Abertura_Camara_Item->editing()) Q_Historico_Abertura_Camara_Item->post();
    // Moving the focus makes the box being edited run its exit step, so its value is in the header
    // before the base class decides about closing. A disabled box could not take the focus, hence
    // the test.
    if (cxDBDateEditFechamento->isEnabled()) cxDBDateEditFechamento->setFocus();
    TF_DetailGrid5::FormClose(Fecha);
    // The channels close only once the window really closes.
    if (Fecha) {
        FechaDispositivos();
        FechaPortasBalanca();
    }
}

void TF_DigitacaoPHDetalhe::B_GravaClick()
{
    // A tool button does not take the focus when clicked, so the box being typed in would keep its
    // text to itself. Moving the focus delivers that text to the header before the save.
    cxDBDateEditFechamento->setFocus();
    TF_DetailGrid5::B_GravaClick();
}

// ---------------------------------------------------------------- keys

bool TF_DigitacaoPHDetalhe::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cxGrid1DBTableView1 && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
            // The filter runs before the grid handles the key, so the row change that follows
            // finds the flag raised. The zero timer lowers it once control is back in the event
            // loop; left up, the next cursor move made by the program would pass for a choice of
            // the operator.
            m_teclaNaGrade = true;
            // The grid moves its cursor while it handles the key; that move is the operator's.
            QTimer::singleShot(0, this, [this] { m_teclaNaGrade = false; });
            break;
        default:
            break;
        }
    }
    return TF_DetailGrid5::eventFilter(watched, event);
}

bool TF_DigitacaoPHDetalhe::FormKeyPress(QKeyEvent* event)
{
    // The screen's function keys come first. A key whose button is disabled or hidden returns
    // false here and still reaches the base class, which may have its own use for it.
    if (FormKeyDown(event)) return true;
    return TF_DetailGrid5::FormKeyPress(event);
}

bool TF_DigitacaoPHDetalhe::FormKeyDown(QKeyEvent* event)
{
    // Goes through click(), so the key runs exactly what the mouse would. It returns false when
    // the button cannot be used, and the caller then treats the key as not handled.
    auto aciona = [this](QToolButton* b) {
        if (!b->isEnabled() || !commandVisible(b)) return false;
        b->click();
        return true;
    };
    switch (event->key()) {
    case Qt::Key_F1: return aciona(btnAbrirPesagem);
    case Qt::Key_F2: return aciona(btnEstorno);
    case Qt::Key_F3: {
        // F3 in the inspector box also opens its lookup, after the reprint.
        const bool noInspetor = focusWidget() == DBEdit2;
        // The focus was examined before this call because the reprint could move it. When the
        // cursor was in the inspector box the key counts as handled even if the reprint button was
        // not available.
        const bool acionou = aciona(btnSegundaVia);
        if (noInspetor) {
            SpeedButton2Click();
            return true;
        }
        return acionou;
    }
    case Qt::Key_F5:
        // The weight group may be hidden (slaughter weights): an armed confirmation still takes F5.
        if (!btnConfirma->isEnabled()) return false;
        btnConfirma->click();
        return true;
    case Qt::Key_F6: return aciona(btnBalanca);
    case Qt::Key_F8:
        // The tare box is no command button, so aciona cannot serve it. isVisibleTo also turns
        // false when the whole weighing group is hidden, as FormShow does where slaughter weights
        // are used.
        if (!edtTara->isVisibleTo(this) || !edtTara->isEnabled()) return false;
        edtTara->setFocus();
        return true;
    case Qt::Key_F7: return aciona(btnCalibracao);
    case Qt::Key_F9: return aciona(btnHistorico);
    case Qt::Key_F11: return aciona(btnTemperaturaCamara);
    case Qt::Key_F12: return aciona(btnMarcaMaturadas);
    default:
        return false;
    }
}

// ---------------------------------------------------------------- header lookups

namespace {

// Opens the pH screens' lookup on a statement; the chosen code goes into a
// header field, whose exit step then fills its description.
void pesquisaCodigo(db::Query* cabecalho, ui::DBEdit* edit, const QString& sql)
{
    // The focus goes to the code box first, so the operator is there again when the lookup closes.
    // A lookup left without a choice returns null, and the header is then not even put into edit
    // mode.
    edit->setFocus();
    if (!F_PesquisaGlobal5 || !cabecalho || !cabecalho->active()) return;
    const QVariant escolhido = F_PesquisaGlobal5->Open(sql, 1, 2, 3, pgWordSearch);
    if (escolhido.isNull()) return;
    if (!cabecalho->editing()) cabecalho->edit();
    // The column comes from the box's own binding. The value is stored in the table directly,
    // without typing, so the exit step that fills the description has to be called by hand.
    cabecalho->fieldByName(edit->dataField()).setValue(escolhido);
    if (edit->OnExit) edit->OnExit(edit);
}

} // namespace

void TF_DigitacaoPHDetalhe::btnCamaraClick()
{
    pesquisaCodigo(MainTable, DBEdit1,
                   QStringLiteral(" SELECT /*PRG# 8011*/ c.codigo_camara \"Código\", c.descricao \"Descrição\" FROM vorta_mat.camara c "));
}

void TF_DigitacaoPHDetalhe::SpeedButton2Click()
{
    // The join with the employee table limits the list to entities that are employees, while the
    // code stored in the header is still the entity's.
    pesquisaCodigo(MainTable, DBEdit2,
                   QStringLiteral("  SELECT /*PRG# 8011*/ c.codigo_entidade \"Código\", c.nome \"Funcionario\" FROM vorta_ven.entidade c,"
                                  " vorta_rh.funcionario f   WHERE c.id_entidade = f.Id_Entidade "));
}

// ---------------------------------------------------------------- item rules

void TF_DigitacaoPHDetalhe::Q_Historico_Abertura_Camara_ItemBeforePost()
{
    // Bulk marks post one row after another and change nothing but the local tick, so the header
    // save and the row checks would be wasted work for them.
    if (v_selecionando_registros) return;
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    // The header is saved along with the row only when it is in edit and really changed. The
    // collection dates set further down leave it changed, so they are stored by the next row's
    // post or by the screen's own save.
    if (MainTable && MainTable->state() == db::DatasetState::Edit && RegistroAlterado(MainTable)) {
        // A header the server refused (another user changed it) stops this save too: the
        // row must not keep showing a value that was not stored.
        try {
            Grava();
        } catch (...) {
            item.cancel();
            throw;
        }
        Altera();
    }
    // The id is kept, and not the row number, because AtualizaItens reopens the query and the row
    // may then stand at another position.
    BookMark = item.fieldByName(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM")).value();

    db::Field& ph = item.fieldByName(kValorPh);
    // Typed values meet the same window as the meter's, and the calibration rule for typed pH.
    if (alterou(ph) && !ph.isNull()) {
        // The checks run in a fixed order: reading window, missing temperature, calibration. Each
        // later one is asked only while the text is still empty, so the operator gets a single
        // reason. An empty text means the value is accepted, and a pH that was cleared skips all
        // three.
        QString foraDaFaixa = recusaFaixaPH(ph.asFloat());
        if (foraDaFaixa.isEmpty()) foraDaFaixa = recusaSemTemperatura(item.fieldByName(kTemperatura).value());
        if (foraDaFaixa.isEmpty()) foraDaFaixa = recusaCalibracao(true);
        if (!foraDaFaixa.isEmpty()) {
            MensagemPadrao(foraDaFaixa, 27, true);
            item.cancel();
            throw db::Abort();
        }
    }
    // The dates move only when a half gets its first pH. With readings at 08:00 and 08:05, the
    // first sets start and end to 08:00 and the second moves the end to 08:05. Correcting the pH
    // of a half that already had one changes neither, because its old value is not null.
    const bool editando = item.state() == db::DatasetState::Edit;
    if (editando && ph.oldValue().isNull() && !ph.isNull() && MainTable && MainTable->active()) {
        if (!MainTable->editing()) MainTable->edit();
        // The server's clock is read once and used for both dates, so the first reading of a
        // session gives an equal start and end.
        const QDateTime agora = DataHoraServidor();
        if (MainTable->fieldByName(QStringLiteral("DATA_INICIO_COLETA")).isNull())
            MainTable->fieldByName(QStringLiteral("DATA_INICIO_COLETA")).setValue(agora);
        MainTable->fieldByName(QStringLiteral("DATA_FIM_COLETA")).setValue(agora);
    }

    // When the net weight changes and the pH does not, the pH is fetched again, because another
    // station may have stored one after this row was read. If the screen holds no pH and the
    // server holds 5.60, the row takes 5.60. The field then counts as changed and goes through the
    // check below, which is why that check comes afterwards.
    if (alterou(item.fieldByName(QStringLiteral("PESO_LIQUIDO"))) && !alterou(ph)) {
        db::Query q(&db::dataBase());
        q.setSql({QStringLiteral("SELECT valor_ph"), QStringLiteral("  FROM vorta_pec.historico_abertura_camara_item "),
                  QStringLiteral(" WHERE id_registro_abate = :id_registro_abate   "), QStringLiteral("   AND banda = :banda")});
        q.setParam(QStringLiteral("id_registro_abate"), item.fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).value());
        q.setParam(QStringLiteral("banda"), item.fieldByName(QStringLiteral("BANDA")).value());
        q.open();
        if (!q.isEmpty()) ph.setValue(q.fieldByName(QStringLiteral("valor_ph")).value());
    }

    if (alterou(ph)) {
        // A pH that changes in any way, being cleared included, is refused when the half has
        // already left. The row is put back before Abort stops the post, so the grid does not keep
        // the refused value.
        const QString recusa = recusaCarcacaBaixada();
        if (!recusa.isEmpty()) {
            ui::warning(recusa);
            item.cancel();
            throw db::Abort();
        }
    }

    // The mark belongs to the whole carcass, not to one half. This row's own mark travels with the
    // cached update, while the other band is written here by a direct statement: ticking band 1
    // also sets band 2 of the same slaughter record.
    if (alterou(item.fieldByName(kConferir))) {
        db::Query q(&db::dataBase());
        q.setSql({QStringLiteral("update  vorta_pec.historico_abertura_camara_item set CONFERIR_PESAGEM = :CONFERIR_PESAGEM "),
                  QStringLiteral(" WHERE id_registro_abate = :id_registro_abate   "), QStringLiteral("   AND banda <> :banda")});
        q.setParam(QStringLiteral("CONFERIR_PESAGEM"), item.fieldByName(kConferir).value());
        q.setParam(QStringLiteral("id_registro_abate"), item.fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).value());
        q.setParam(QStringLiteral("banda"), item.fieldByName(QStringLiteral("BANDA")).value());
        q.execSql();
    }
}

void TF_DigitacaoPHDetalhe::Q_Historico_Abertura_Camara_ItemAfterPost()
{
    if (v_selecionando_registros) return;
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    // Read before applyUpdates and commitUpdates, after which the new value becomes the old one
    // and the change could no longer be seen. A null counts as 0 here.
    const double anterior = item.fieldByName(kValorPh).oldValue().toDouble();
    try {
        item.applyUpdates();
    } catch (...) {
        // A refused change must not stay cached (every later save would retry it first) nor
        // on screen: the rows come back as the server holds them, and the reason is shown.
        // Inside a transaction nothing can be read until its owner rolls it back (and re-reads):
        // the row's anomalies wait for that re-read too.
        if (item.connection()->inTransaction()) {
            // The raised flag keeps the cursor signal from querying the anomalies while the cached
            // change is dropped. The rollback object restores the former value when the branch
            // ends, even if cancelUpdates throws.
            const QScopedValueRollback<bool> selecionando(v_selecionando_registros, true);
            item.cancelUpdates();
        } else {
            AtualizaItens();
        }
        // Thrown on after the rows have been put right, so the caller learns that nothing was
        // saved and the reason reaches the operator.
        throw;
    }
    // The cache is emptied only now that the server has accepted the change, which makes the saved
    // values the old values of the next edit.
    item.commitUpdates();
    const double novo = item.fieldByName(kValorPh).asFloat();
    // A new pH also affects columns this screen reads but does not write, such as the status and
    // the reading time, so the rows are fetched again. A half going from null to 5.60 compares 0
    // with 5.60 and re-reads; a post that changed only the temperature does not.
    if (novo != anterior && atualizandoPH && !SelecionandoRegistro) AtualizaItens();
    SelecionandoRegistro = false;
}

void TF_DigitacaoPHDetalhe::DigitaPH(int linha, double valor)
{
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    const int coluna = gridColumn(kValorPh);
    // The origin is reported before the write, so it is already in place when the row is posted.
    InformaOrigemPH(QLatin1Char('D'));
    // The re-read inside this call can move the half to another row, so the position it returns
    // replaces the one passed in. A negative result means the half is no longer in the session,
    // and nothing is written.
    linha = linhaAtualParaPH(linha, valor);
    if (linha < 0) return;
    DS_Historico_Abertura_Camara_Item->setData(DS_Historico_Abertura_Camara_Item->index(linha, coluna), valor, Qt::EditRole);
}

int TF_DigitacaoPHDetalhe::linhaAtualParaPH(int linha, double valor)
{
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    // Returns the row to write to. With 5.60 on screen and 5.80 typed the difference is 0.20,
    // above the 0.0005 tolerance, so the row is returned as it is. With 5.60 typed again the rows
    // are re-read: if another station has stored 5.80 meanwhile, 5.60 is now a real change and
    // will be saved. The tolerance absorbs the rounding of binary fractions and is far below the
    // 0.01 step of a typed pH.
    const QVariant mostrado = item.value(linha, item.fieldIndex(kValorPh));
    if (mostrado.isNull() || std::fabs(mostrado.toDouble() - valor) >= 0.0005) return linha;
    // The same value again would be saved as no change, leaving another station's value
    // under the one shown: the row is read again first.
    BookMark = item.value(linha, item.fieldIndex(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM")));
    AtualizaItens();
    // The half is found again by its id, since rows may have come or gone with the re-read; -1
    // tells the caller that it is not there any more.
    return item.locate(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"), BookMark) ? item.recNo() : -1;
}

void TF_DigitacaoPHDetalhe::DigitaTemperatura(int linha, const QVariant& valor)
{
    // A null passes without a range check, because that is how an emptied box clears the
    // temperature. A value out of range is reported and the row is left as it was.
    if (!valor.isNull() && !TemperaturaAceita(valor.toDouble())) {
        MensagemPadrao(siLang.text(IDS_TemperaturaInvalida).arg(valor.toString()), 27, true);
        return;
    }
    DS_Historico_Abertura_Camara_Item->setData(DS_Historico_Abertura_Camara_Item->index(linha, gridColumn(kTemperatura)),
                                               valor, Qt::EditRole);
}

bool TF_DigitacaoPHDetalhe::temperaturaDigitada() const
{
    // The temperature stays locked only where the pH comes from the meter and that meter also
    // sends the temperature; in the other cases somebody has to type it.
    return m_phEditable || !MedidorEnviaTemperatura(parametroPeriferico);
}

QString TF_DigitacaoPHDetalhe::recusaSemTemperatura(const QVariant& temperatura) const
{
    // An empty result means there is no objection. Without company parameters the temperature is
    // not required, and a measured 0 °C is a value like any other, because the test is for null
    // and not for zero.
    if (!temperatura.isNull() || !Q_ParametroGado->active() || Q_ParametroGado->isEmpty()) return {};
    if (Q_ParametroGado->fieldByName(QStringLiteral("temperatura_ph_obrigatoria")).asInteger() != 1) return {};
    return siLang.text(IDS_TemperaturaObrigatoria);
}

void TF_DigitacaoPHDetalhe::AtualizaItens()
{
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    // Ticks outlive the re-read, so values can be typed down the ticked rows.
    reabreMantendoMarcas(item, QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"), kSelecionado);
    // Goes back to the half that was last posted or looked up. With no BookMark yet, the cursor
    // stays where the re-read left it.
    if (!BookMark.isNull()) item.locate(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"), BookMark);
}

QString TF_DigitacaoPHDetalhe::recusaCarcacaBaixada() const
{
    TF_DigitacaoPH* lista = listaSessoes();
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    // An empty text means the pH may change. Without a list window, whose query does the lookup,
    // or without a current row there is nothing to ask, and the answer is empty too.
    if (!lista || !item.active() || item.isEmpty()) return {};
    // The lookup runs at each call, for the current half, so a half that left after the rows were
    // read is still noticed.
    lista->abreValidaRegistroExpedidos(item.fieldByName(QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA")).value(),
                                       item.fieldByName(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM")).value());
    return RecusaMeiaQueSaiu(*lista->Q_ValidaRegistroExpedidos);
}

void TF_DigitacaoPHDetalhe::ValidaConferirPesagem()
{
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    // Closed before the parameter is set, so the answer belongs to the current carcass and not to
    // the one checked before. The caller must have placed the cursor on the right row.
    Q_ValidaCarcacaQuarteada->close();
    Q_ValidaCarcacaQuarteada->setParam(QStringLiteral("id_registro_abate"),
                                       item.fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).value());
    Q_ValidaCarcacaQuarteada->open();
    if (!Q_ValidaCarcacaQuarteada->isEmpty()
        && Q_ValidaCarcacaQuarteada->fieldByName(QStringLiteral("possui_quarteio")).asInteger() == 1) {
        ui::warning(QStringLiteral("Operação não permitida! Carcaça já foi quarteada ou conferida a pesagem!"));
        // An edit in progress is undone before Abort is thrown, so the row is not left open with a
        // tick that was refused.
        if (item.editing()) item.cancel();
        throw db::Abort();
    }
}

// ---------------------------------------------------------------- bulk marks

void TF_DigitacaoPHDetalhe::marcaItens(int modo)
{
    db::Query& item = *Q_Historico_Abertura_Camara_Item;
    // The destructor gives back the controls and resets both flags on every way out: the early
    // return, the normal end and an exception from a post. Without it, one failed row would leave
    // the grid frozen and the post hooks switched off.
    struct Fim {
        TF_DigitacaoPHDetalhe* tela;
        db::Query& item;
        ~Fim()
        {
            item.enableControls();
            tela->atualizandoPH = true;
            tela->v_selecionando_registros = false;
        }
    };
    // Raised before the cursor moves or a row is posted, so that both the post hooks and the
    // anomaly handler already see it. Disabling the controls keeps the grid from repainting for
    // each row.
    v_selecionando_registros = true;
    item.disableControls();
    Fim fim{this, item};
    if (!item.active()) return;
    if (item.editing()) item.post();
    atualizandoPH = false;
    const int volta = item.recNo();
    const int sel = item.fieldIndex(kSelecionado);
    // Rows in the grid's order, which is the list's.
    for (int r = 0; r < item.recordCount(); ++r) {
        const int atual = item.value(r, sel).toInt();
        // Mode 0 ticks, mode 1 clears and any other mode inverts. With ticks 1, 0, 1, inverting
        // gives 0, 1, 0, while mode 0 changes just the middle row.
        const int novo = modo == 0 ? 1 : modo == 1 ? 0 : (atual == 1 ? 0 : 1);
        // Rows that already have the wanted tick are passed over without moving the cursor, which
        // keeps the loop short on long sessions.
        if (novo == atual) continue;
        item.moveTo(r);
        item.edit();
        item.field(sel).setValue(novo);
        item.post();
    }
    // The loop leaves the cursor on the last row it changed, so it is put back where the operator
    // had it. The test skips the move when there was no current row.
    if (volta >= 0 && volta < item.recordCount()) item.moveTo(volta);
}

void TF_DigitacaoPHDetalhe::btnMarcarTodosClick() { marcaItens(0); }
void TF_DigitacaoPHDetalhe::btnDesmarcarTodosClick() { marcaItens(1); }
void TF_DigitacaoPHDetalhe::btnInverterTodosClick() { marcaItens(2); }
