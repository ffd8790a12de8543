/*
 * Runs a lookup over a statement that the caller writes into Query() beforehand. Open either runs
 * it through B_LocalizaClick, which binds the typed text as a pattern with % wildcards, or opens
 * it as it stands, and then shows the dialog modally. B_LocalizaClick and TituloClick refill the
 * same query and rebuild the grid columns once it is open. The confirmed row is copied to
 * m_resultados because the query is closed when Open returns; GetResults reads that copy.
 */
#include "framework/C_PesquisaGlobal.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/WaitCursor.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString kParametroBusca = QStringLiteral("WordSearch");
}

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent) : TPesquisaBase(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(540, 438);
    B_Localiza = addToolButton(QStringLiteral("B_Localiza"), QStringLiteral("&Pesquisar"),
                               QStringLiteral("Localiza um registro"));
    connect(B_Localiza, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_LocalizaClick(); }); });

    Panel1 = new QWidget(ClientArea);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* painel = new QVBoxLayout(Panel1);
    painel->setContentsMargins(4, 4, 4, 4);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    auto* opcoes = new QHBoxLayout;
    RadioConteudo = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
    RadioConteudo->setObjectName(QStringLiteral("RadioConteudo"));
    RadioConteudo->setChecked(true);
    RadioIniciado = new QRadioButton(QStringLiteral("Iniciado por"), Panel1);
    RadioIniciado->setObjectName(QStringLiteral("RadioIniciado"));
    RadioFinalizado = new QRadioButton(QStringLiteral("Finalizado por"), Panel1);
    RadioFinalizado->setObjectName(QStringLiteral("RadioFinalizado"));
    opcoes->addWidget(RadioConteudo);
    opcoes->addWidget(RadioIniciado);
    opcoes->addWidget(RadioFinalizado);
    opcoes->addStretch();
    painel->addWidget(Word_Search);
    painel->addLayout(opcoes);
    ClientLayout->addWidget(Panel1);
    ClientLayout->addWidget(DBGrid1, 1);
    instalaTeclado();
}

QVariant TF_PesquisaGlobal::Open()
{
    db::Query& q = Query();
    // Closes the query on each way out of Open, a cancelled dialog or an exception included.
    struct Fecha {
        db::Query& q;
        ~Fecha() { q.close(); }
    } fecha{q};

    iniciaUso();
    // Emptied first, so that after a cancelled Open GetResults gives null values and not those of
    // an earlier row.
    m_resultados.clear();
    q.close();
    mostraComando(B_Localiza, WordSearch);
    Panel1->setVisible(WordSearch);
    if (WordSearch) {
        // An empty search shows every row.
        Word_Search->clear();
        B_LocalizaClick();
        Word_Search->setFocus();
    } else {
        q.open();
        mostraColunas();
        focaGrade();
    }

    if (!executaModal() || !q.active() || q.isEmpty()) return {};
    // Copied while the query is still open; fecha closes it on return. ResultField 1 reads index
    // 0, and a number outside the row gives a null value.
    m_resultados = q.currentValues();
    return m_resultados.value(ResultField - 1);
}

QVariant TF_PesquisaGlobal::GetResults(int index) const { return m_resultados.value(index - 1); }

void TF_PesquisaGlobal::showEvent(QShowEvent* evento)
{
    TPesquisaBase::showEvent(evento);
    if (WordSearch)
        Word_Search->setFocus();
    else
        focaGrade();
}

void TF_PesquisaGlobal::mostraColunas()
{
    QVector<db::GridColumn> colunas;
    for (const auto& d : Query().fieldDefs()) colunas.append({d.name, d.name});
    defineColunas(colunas);
    DBGrid1->resizeColumnsToContents();
}

// For "ana" the pattern is "%ANA%", "ANA%" or "%ANA", depending on the chosen option. Only the
// typed text is turned to upper case; how the column is compared is up to the caller's statement.
void TF_PesquisaGlobal::B_LocalizaClick()
{
    ui::WaitCursor espera;
    const QString texto = Word_Search->text().trimmed().toUpper();
    QString padrao = '%' + texto + '%';
    if (RadioIniciado->isChecked()) padrao = texto + '%';
    if (RadioFinalizado->isChecked()) padrao = '%' + texto;
    db::Query& q = Query();
    q.close();
    q.setParam(kParametroBusca, padrao);
    q.open();
    mostraColunas();
}

// Cuts the text at the first "where" and the first "order by", in any letter case, then joins
// base, condition and new order again. The 5 and 8 below are the lengths of those two keywords.
QString TF_PesquisaGlobal::reordena(const QString& sql, const QString& campo)
{
    const QString minusculo = sql.toLower();
    const int onde = minusculo.indexOf(QLatin1String("where"));
    const int ordem = minusculo.indexOf(QLatin1String("order by"));
    const int fimDaBase = onde >= 0 ? onde : (ordem >= 0 ? ordem : int(sql.size()));
    QString novo = sql.left(fimDaBase);
    while (!novo.isEmpty() && novo.back().isSpace()) novo.chop(1);   // blanks would pile up click after click
    if (onde >= 0) {
        const int fimCondicao = ordem > onde ? ordem : int(sql.size());
        novo += QStringLiteral(" where ") + sql.mid(onde + 5, fimCondicao - onde - 5).trimmed();
    }
    const QString ordemAnterior = ordem >= 0 ? sql.mid(ordem + 8).trimmed() : QString();
    const QString campoEntreAspas = quotedIdentifier(campo);
    // With Q as the quoted field: no order or another field's order gives Q ASC with its marker, a
    // second click finds exactly that text and gives DESC, and a third gives ASC again. Only an
    // order that is the bare Q is dropped.
    if (ordemAnterior != campoEntreAspas) {
        const bool eraAscendente = ordemAnterior == campoEntreAspas + QStringLiteral(" ASC /* ORDER ASC */");
        novo += QStringLiteral(" order by ") + campoEntreAspas
              + (eraAscendente ? QStringLiteral(" DESC /* ORDER DESC */") : QStringLiteral(" ASC /* ORDER ASC */"));
    }
    return novo;
}

void TF_PesquisaGlobal::TituloClick(int coluna)
{
    const QString campo = campoDaColuna(coluna);
    if (campo.isEmpty()) return;
    ui::WaitCursor espera;
    db::Query& q = Query();
    const QStringList anterior = q.sql();
    q.setSql(reordena(q.sqlText(), campo));
    try {
        q.open();
    } catch (const db::Abort&) {
        throw;
    } catch (const std::exception&) {
        ui::interaction().message(ui::MessageKind::Error, QStringLiteral("Erro"), QStringLiteral("Erro no filtro!"));
        // The statement that worked before is opened again, so the grid does not stay without
        // rows.
        q.setSql(anterior);
        q.open();
        mostraColunas();
        return;
    }
    mostraColunas();
}

// After a search the focus goes to the grid, so a second Enter confirms the row. A null origin
// counts as outside the panel.
void TF_PesquisaGlobal::teclaEnter(QWidget* origem)
{
    if (origem && Panel1->isAncestorOf(origem)) {
        B_LocalizaClick();
        focaGrade();
    } else {
        B_OKClick();
    }
}

void TF_PesquisaGlobal::teclaF3()
{
    if (WordSearch) B_LocalizaClick();
}
