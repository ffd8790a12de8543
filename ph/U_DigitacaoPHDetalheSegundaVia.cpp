// Second copy of the hock label ("Etiqueta Garrão") of ticked carcass halves.
#include "ph/U_DigitacaoPHDetalhe.h"
#include "framework/C_Form5.h"
#include "framework/U_VerificaSenha.h"
#include "labels/U_EtiquetaZPL.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/U_LayoutExportacao.h"
#include "labels/U_MensagemEtiqueta.h"
#include "module/U_VORTA.h"
#include "ph/U_DigitacaoPH.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlText.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/WaitCursor.h"

#include <QComboBox>
#include <QToolButton>
#include <memory>

namespace {
const QString kSelecionado = QStringLiteral("SELECIONADO");

// Stops the print silently: its message has been shown already.
struct ImpressaoInterrompida : std::exception {};

// Binds the label statement's parameters from the current item row.
void ligaParametrosEtiqueta(db::Query& q, db::Dataset& item, bool porPesagem)
{
    // Both modes bind only the calendar day of DATA_ABATE; its time of day is dropped.
    const QDateTime abate = item.fieldByName(QStringLiteral("DATA_ABATE")).asDateTime();
    if (porPesagem) {
        // A null weighing id is bound as null and does not pass through asFloat as a number.
        q.setParam(QStringLiteral("ID_CARCACA_PESAGEM"), item.fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).isNull()
                                                           ? QVariant() : QVariant(item.fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asFloat()));
        q.setParam(QStringLiteral("DATA_ABATE"), QVariant(abate.date()));
    } else {
        q.setParam(QStringLiteral("CRACHA"), item.fieldByName(QStringLiteral("CRACHA")).asString());
        q.setParam(QStringLiteral("DATA_ABATE"), QVariant(abate.date()));
        q.setParam(QStringLiteral("EMPRESA"), item.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat());
    }
}

// The pieces or halves ticked in the port dialog (rows of vorta.clausula_in
// under the key), as a list for "IN (...)". A label handed to a worker is
// printed later: it must carry the ticks of its own dialog, not read those a
// later dialog stores.
QString marcadosNoDialogo(int chave, bool letras)
{
    db::Query q(&db::dataBase());
    // Letters are read from CARACTER and numbers from NUMERO, so the caller must pair the key with
    // the right kind. The sort makes the list text the same for the same ticks.
    q.setSql(letras ? QStringLiteral("SELECT CARACTER FROM VORTA.CLAUSULA_IN WHERE CHAVE = :CHAVE ORDER BY 1")
                    : QStringLiteral("SELECT NUMERO FROM VORTA.CLAUSULA_IN WHERE CHAVE = :CHAVE ORDER BY 1"));
    q.setParam(QStringLiteral("CHAVE"), chave);
    q.open();
    QStringList itens;
    // Letters go through LiteralSql because they become part of the statement text. Numbers are
    // written with 17 significant digits, enough to keep a double exact, and whole ones stay
    // plain: rows 3 and 1 give "1, 3".
    for (q.first(); !q.eof(); q.next())
        itens << (letras ? LiteralSql(q.field(0).asString()) : QString::number(q.field(0).asFloat(), 'g', 17));
    // Nothing ticked matches nothing, as the empty list of the dialog did.
    return itens.isEmpty() ? QStringLiteral("NULL") : itens.join(QStringLiteral(", "));
}

// The statement must declare exactly the parameters the screen binds.
void confereParametros(const db::Query& q, bool porPesagem)
{
    // These two lists must stay in step with the names ligaParametrosEtiqueta sets. Adding a
    // parameter there without adding it here makes a layout that declares it fail the check below.
    const QStringList ligados = porPesagem ? QStringList{"ID_CARCACA_PESAGEM", "DATA_ABATE"}
                                           : QStringList{"CRACHA", "DATA_ABATE", "EMPRESA"};
    const QStringList declarados = db::parseNamedParameters(q.sqlText()).names;
    // The check runs both ways: first a name the screen binds but the layout's SQL lacks, then a
    // name the SQL declares but the screen would leave without a value.
    for (const QString& nome : ligados)
        if (!declarados.contains(nome)) throw db::DbError(QStringLiteral("Parameter '%1' not found").arg(nome));
    for (const QString& nome : declarados)
        if (!ligados.contains(nome)) throw db::DbError(QStringLiteral("No value for parameter '%1'").arg(nome));
}
}

// Prepares the second-copy button. The form is the parent of both queries, so they are freed with
// it. Call it once, before any printing: a second call would connect the button again and each
// click would print twice.
void TF_DigitacaoPHDetalhe::CriaSegundaVia()
{
    Q_Sql = new db::Query(&db::dataBase(), this);
    Q_Sql->setObjectName(QStringLiteral("Q_Sql"));
    Q_Campos = new db::Query(&db::dataBase(), this);
    Q_Campos->setObjectName(QStringLiteral("Q_Campos"));
    // The field list has a fixed text, so printing only changes its layout parameter. Q_Sql gets
    // its text from the chosen layout for each label.
    Q_Campos->setSql(SqlCamposLayout());
    siLang.add(btnSegundaVia->objectName(), "toolTip",
               {QStringLiteral("Imprime Segunda Via Etiqueta Garrão"), QStringLiteral("Reimprime la etiqueta de garrón"),
                QStringLiteral("Reprints the hock label")});
    connect(btnSegundaVia, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnSegundaViaClick(); }); });
}

// Permission is granted only by a stored 1. A user name with no employee row is refused, and the
// emptiness test comes first so that no field is read without a row.
bool TF_DigitacaoPHDetalhe::PermiteSegundaVia(const QString& usuario)
{
    db::Query q(&db::dataBase());
    q.setSql(QStringLiteral("SELECT PERMITE_IMPRESSAO_2_VIA FROM vorta_rh.funcionario WHERE USERNAME = :USUARIO"));
    q.setParam(QStringLiteral("USUARIO"), usuario);
    q.open();
    return !q.isEmpty() && q.field(0).asInteger() == 1;
}

// Asks for a login, checks that user's permission, lets the operator choose port and pieces, then
// prints one ticked row after another through ImprimeEtiquetaClassificacao. The permission belongs
// to whoever typed the name in the password dialog, not to the user of the screen.
void TF_DigitacaoPHDetalhe::btnSegundaViaClick()
{
    db::Dataset& item = *Q_Historico_Abertura_Camara_Item;
    // Leaves before the reader port or the dialog state is touched, so there is nothing to restore
    // yet.
    if (!item.active() || item.recNo() < 0) return;
    const bool leitorSerial = parametroPeriferico.TipoLeitor == QLatin1String("S");
    if (leitorSerial) FechaPorta(ComPortLeitor);
    InicioDialogo();

    auto senha = std::make_unique<TF_VerificaSenha>();
    // Puts the reader and the screen back on every way out from here: login given up, permission
    // refused, port dialog cancelled, or printing finished. It is declared after senha, so it runs
    // while that dialog still exists.
    struct Restaura {
        TF_DigitacaoPHDetalhe* tela;
        bool serial;
        ~Restaura()
        {
            // An exception leaving a destructor would end the program, so errors are shown here
            // instead.
            try {
                if (serial) {
                    AbrePortaLeitor(tela->ComPortLeitor, tela->DataPacketLeitor, tela->parametroPeriferico);
                    tela->pnlCodigoBarra->hide();
                } else {
                    tela->pnlCodigoBarra->show();
                }
                tela->m_ciclo.dialogoFechado();
                tela->LimpaPesagem();
            } catch (const std::exception& e) {
                ui::handleError(e);
            }
        }
    } restaura{this, leitorSerial};

    ui::interaction().runModal(senha.get());
    if (!senha->Conectou) return;
    if (!PermiteSegundaVia(senha->Usuario->text())) {
        MensagemPadrao(QStringLiteral("Usuário sem permissão para emitir segunda via de etiqueta! Verifique as permissões no "
                                      "cadastro de funcionário!"), 27, true);
        return;
    }
    {
        TF_MensagemEtiqueta dialogo(this);
        dialogo.Panel1->setText(QStringLiteral("Selecione a porta da Impressora                 "));
        dialogo.ComboBox1->setVisible(true);
        dialogo.p_DigitacaoPH = true;
        // The dialog receives the address of the form's porta, the same member the print code
        // reads later to choose its output.
        dialogo.p_Porta = &porta;
        if (ui::interaction().runModal(&dialogo) != QDialog::Accepted) return;
    }

    // Printing moves the cursor of the item grid, so the current row's id is kept to return to it
    // afterwards.
    const QVariant volta = item.fieldByName(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM")).value();
    bool impresso = false;
    try {
        const int sel = item.fieldIndex(kSelecionado);
        const int chave = item.fieldIndex(QStringLiteral("LOTE_SEQ_BANDA"));
        // The keys are gathered by row index, without moving the cursor, before the first label is
        // printed. The list therefore does not depend on the moves made by the loop that follows.
        QStringList marcados;
        for (int r = 0; r < item.recordCount(); ++r)
            if (item.value(r, sel).toInt() == 1) marcados << item.value(r, chave).toString();
        for (const QString& loteSeqBanda : marcados) {
            // ImprimeEtiquetaClassificacao takes its values from the current row, so the cursor
            // must be on the ticked half before the call.
            item.locate(QStringLiteral("LOTE_SEQ_BANDA"), loteSeqBanda);
            ImprimeEtiquetaClassificacao();
            impresso = true;
        }
        item.locate(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"), volta);
    } catch (const std::exception&) {
        MensagemPadrao(QStringLiteral("Erro na Impressão da Etiqueta!"), 27, true);
    }
    if (impresso) {
        MensagemPadrao(QStringLiteral("Etiqueta Gerada com Sucesso!"), 27, true);
    } else {
        MensagemPadrao(QStringLiteral("É Necessário Selecionar uma etiqueta para a Impressão da Segunda Via!"), 27, true);
    }
}

// Prints the label of the current item row. The parameters give layout, copies and key mode; the
// layout's SQL is checked, bound, opened and narrowed to the ticks. It then goes either to
// TGeraEtiquetaTesteira or, field by field, into a text sent to the printer. The port dialog must
// have been accepted first, since porta and the stored ticks come from it.
void TF_DigitacaoPHDetalhe::ImprimeEtiquetaClassificacao()
{
    db::Dataset& item = *Q_Historico_Abertura_Camara_Item;
    // The parameters are opened once and stay open for the following labels. The company comes
    // from the session list, or is null when there is no list.
    if (!Q_ParametroGado->active()) {
        TF_DigitacaoPH* lista = listaSessoes();
        Q_ParametroGado->setParam(QStringLiteral("codigo_empresa"),
                                  lista ? lista->Q_LinhaProducao->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger() : QVariant());
        Q_ParametroGado->open();
    }
    // With no parameter row each value is a null variant, which converts to 0, so the layout test
    // below stops the print.
    const auto parametro = [this](const char* nome) {
        return Q_ParametroGado->isEmpty() ? QVariant() : Q_ParametroGado->fieldByName(QLatin1String(nome)).value();
    };
    if (parametro("LAYOUT_ETIQUETA_CLASSIFICACAO").toDouble() == 0) {
        ui::warning(QStringLiteral("É necessário informar o layout e quantidade de etiquetas a ser impressa no programa "
                                   "\"Parâmetros Compra de Gado\" !"));
        throw ImpressaoInterrompida();
    }
    const int copias = parametro("QUANTIDADE_ETIQUETAS").toInt();
    const int layout = parametro("LAYOUT_ETIQUETA_CLASSIFICACAO").toInt();
    // Nonzero selects the row by weighing id and slaughter date; zero selects it by CRACHA,
    // slaughter date and company.
    const bool porPesagem = parametro("local_imp_etq_rastreabilidade").toDouble() != 0;
    const bool novoLayout = parametro("novo_layout").toInt() != 0;

    QVariant sqlLayout;
    BuscaCampo(QStringLiteral("VORTA_VEN.LAYOUT_EXP"), QStringLiteral("SQL"), QStringLiteral("ID_LAYOUT_EXP"), sqlLayout,
               QString::number(layout));
    QString sql = sqlLayout.toString();

    ui::WaitCursor espera;
    // The same query object serves every label, so the previous result and parameters are dropped
    // before the new text is set. The check must precede binding, and binding must precede
    // opening.
    Q_Sql->close();
    Q_Sql->clearParams();
    Q_Sql->setSql(sql);
    confereParametros(*Q_Sql, porPesagem);
    ligaParametrosEtiqueta(*Q_Sql, item, porPesagem);
    Q_Sql->open();

    // Narrow the label to the pieces and halves ticked in the port dialog.
    db::Field* banda = Q_Sql->findField(QStringLiteral("BANDA"));
    // BANDA and ORIGEM are optional columns of a layout. The first row decides: if the column is
    // missing or null there, or the result is empty, it brings no filter.
    db::Field* origem = Q_Sql->findField(QStringLiteral("ORIGEM"));
    const bool temBanda = banda && !Q_Sql->isEmpty() && !banda->isNull();
    const bool temOrigem = origem && !Q_Sql->isEmpty() && !origem->isNull();
    if (temBanda || temOrigem) {
        // The layout's SQL becomes a subquery so its output columns can be filtered whatever its
        // own form. "1 = 1" lets each condition begin with AND.
        QString filtro = QStringLiteral("SELECT T.*\n  FROM (") + sql + QStringLiteral(" ) T\n WHERE 1 = 1 \n");
        if (temBanda) {
            const QString texto = banda->asString();
            // A first letter A or B means the ticks are letters under key 2; otherwise they are
            // numbers under key 3. With BANDA "1" and ticks 1 and 2, the added text is AND BANDA
            // IN (1, 2).
            const bool letras = texto.startsWith('A') || texto.startsWith('B');
            filtro += QStringLiteral(" AND BANDA  IN (%1) \n").arg(marcadosNoDialogo(letras ? 2 : 3, letras));
            if (temOrigem) filtro += QStringLiteral(" AND ORIGEM IN (%1)   ").arg(marcadosNoDialogo(1, false));
        }
        sql = filtro;
    }

    if (novoLayout) {
        // The label carries the narrowed SQL text and its own key values, the same set that was
        // bound to Q_Sql for this mode.
        TEtiqueta etq;
        etq.imprimeTesteira = true;
        etq.qtdEtiquetas = copias;
        etq.sqlFixaImpressao = sql;
        etq.portaImpressora = porta;
        etq.idLayoutImpressao = layout;
        if (porPesagem) {
            etq.idCarcacaPesagem = item.fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).value();
            etq.dataAbate = QDateTime(item.fieldByName(QStringLiteral("DATA_ABATE")).asDateTime().date(), QTime(0, 0));
        } else {
            etq.cracha = item.fieldByName(QStringLiteral("CRACHA")).asString();
            etq.dataAbate = QDateTime(item.fieldByName(QStringLiteral("DATA_ABATE")).asDateTime().date(), QTime(0, 0));
            etq.codigoEmpresa = item.fieldByName(QStringLiteral("CODIGO_EMPRESA")).value();
        }
        TGeraEtiquetaTesteira::CriarEtq(etq, false);
        return;
    }

    // TempSQL is a member to which MontaCampoExportacao appends. Clearing it on every exit,
    // failures included, keeps one label's columns out of the next.
    struct Fim {
        TF_DigitacaoPHDetalhe* tela;
        int layout;
        ~Fim()
        {
            tela->TempSQL.clear();
            try {
                MarcaUsoLayout(QStringLiteral("Data_Base"), layout);
            } catch (const std::exception& e) {
                ui::handleError(e);
            }
        }
    } fim{this, layout};
    Q_Campos->close();
    Q_Campos->setParam(QStringLiteral("ID_LAYOUT_EXP"), layout);
    Q_Campos->open();
    QVector<CampoLayout> campos;
    QVector<bool> deValor;
    for (Q_Campos->first(); !Q_Campos->eof(); Q_Campos->next()) {
        const CampoLayout campo = CampoDoRegistro(*Q_Campos, false);
        // A layout field may add no column. Comparing the size before and after keeps deValor at
        // one entry per column: if the second of three fields adds none, campos has three entries
        // and deValor two.
        const qsizetype antes = TempSQL.size();
        try {
            MontaCampoExportacao();
        } catch (const ErroEtiqueta& e) {
            ui::warning(e.mensagem());
            throw ImpressaoInterrompida();
        }
        campos << campo;
        if (TempSQL.size() != antes) deValor << CampoDeValor(campo);
    }
    // Up to here TempSQL held only columns; now it becomes the whole statement over the narrowed
    // SQL.
    TempSQL = SqlExportacao(TempSQL, sql);
    QVariantMap valores;
    // The ticks were written in as literals, so the names found are still those bound to Q_Sql,
    // and their values are taken from there.
    for (const QString& nome : db::parseNamedParameters(sql).names) valores.insert(nome, Q_Sql->param(nome));
    const LinhasExportacao linhas = ExecutaExportacao(db::dataBase(), TempSQL, valores);
    const LinguagemLayout linguagem = LinguagemDoLayout(campos);
    QStringList texto;
    // The whole set is repeated for each copy: two copies of rows 1 and 2 come out as 1, 2, 1, 2.
    for (int c = 0; c < copias; ++c)
        for (const QStringList& linha : linhas.linhas) texto += LinhasDoRegistro(linhas.nomes, linha, deValor, linguagem);
    const QByteArray dados = TextoLinhas8Bits(texto);
    if (porta == QLatin1String("TSPRN")) ImprimeTextoImpressoraAtual(dados, porta);
    else EscrevePortaImpressora(dados, porta);
}

// Adds the column for the field on which Q_Campos stands. The caller must have opened Q_Sql and
// moved Q_Campos to that field, and it handles the ErroEtiqueta raised for a bad one.
void TF_DigitacaoPHDetalhe::MontaCampoExportacao()
{
    AcrescentaColuna(TempSQL, MontarCampoLayout(CampoDoRegistro(*Q_Campos, false), *Q_Sql));
}
