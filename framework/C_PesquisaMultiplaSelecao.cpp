/*
 * Runs a lookup dialog where the user marks several rows and the caller gets one column of them as
 * texts. Open wraps the caller's SELECT so that a mark column comes first, has the base class open
 * and show it, and reads the marks before the query is closed. Grid, mark buttons and result all
 * work on that one dataset.
 */
#include "framework/C_PesquisaMultiplaSelecao.h"
#include "platform/ui/ErrorHandler.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QHeaderView>
#include <QLayout>
#include <QTableView>

TF_PesquisaMultiplaSelecao::TF_PesquisaMultiplaSelecao(QWidget* parent)
    : TPesquisaPorColuna(QStringLiteral("&Localizar"), operadoresPadrao(), parent)
{
    setObjectName(QStringLiteral("F_PesquisaMultiplaSelecao"));
    resize(516, 368);
    cxGrid1DBTableView1 = DBGrid1;

    // Inserting needs the toolbar's action, not the button, so the action that holds B_Localiza is
    // looked up. Both inserts go before it, giving separator, spacer, search button.
    QAction* localiza = nullptr;
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == B_Localiza) localiza = a;
    ToolButton2 = ToolBar1->insertSeparator(localiza);
    auto* espaco = new QWidget(ToolBar1);
    espaco->setObjectName(QStringLiteral("Panel2"));
    espaco->setFixedWidth(1);
    Panel2 = ToolBar1->insertWidget(localiza, espaco);

    auto* marcas = new QHBoxLayout;
    auto botao = [this](const QString& nome, const QString& dica, const QString& simbolo) {
        auto* b = new QToolButton(Panel1);
        b->setObjectName(nome);
        b->setText(simbolo);
        b->setToolTip(dica);
        b->setAutoRaise(true);
        return b;
    };
    b_SelecionarTodos = botao(QStringLiteral("b_SelecionarTodos"), QStringLiteral("Selecionar Todos"), QStringLiteral("☑"));
    b_DesmarcarTodos = botao(QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Desmarcar Todos"), QStringLiteral("☐"));
    b_InverterSelecao = botao(QStringLiteral("b_InverterSelecao"), QStringLiteral("Inverter Seleção"), QStringLiteral("⇄"));
    marcas->addWidget(b_SelecionarTodos);
    marcas->addWidget(b_DesmarcarTodos);
    marcas->addWidget(b_InverterSelecao);
    marcas->addStretch();
    Panel1->layout()->addItem(marcas);
    connect(b_SelecionarTodos, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { b_SelecionarTodosClick(); }); });
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { b_DesmarcarTodosClick(); }); });
    connect(b_InverterSelecao, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { b_InverterSelecaoClick(); }); });

    DBGrid1->horizontalHeader()->setSectionsClickable(false);
    instalaTeclado();
}

std::optional<QStringList> TF_PesquisaMultiplaSelecao::Open(const QString& SQL, int ResultField, int DefaultField,
                                                            int DefaultOperator, const QString& OrderField)
{
    db::Query& q = QueryConsulta();
    // Every row starts unmarked.
    QStringList linhas{QStringLiteral("SELECT 0 SEL, V.* FROM ("), QStringLiteral("SELECT * FROM ("), SQL,
                       QStringLiteral(") P) V"), QString::fromLatin1(kClausulaWhere), QString::fromLatin1(kClausulaOrderBy)};
    if (!OrderField.trimmed().isEmpty())
        linhas << QStringLiteral("ORDER BY V.") + quotedIdentifier(OrderField.trimmed());
    q.setCachedUpdates(true);   // marks are never written to the database
    // SEL is column 1 of the wrapped statement, so the caller's column 1 is entry 2 of the 1-based
    // list: hence DefaultField + 1. The guard needs a name to live until the function ends; a
    // temporary would close the query at once.
    const FechaConsulta fecha = abreConsulta(linhas, DefaultField + 1, DefaultOperator, true);

    if (!executaModal()) return std::nullopt;
    // Counted from 0 the mark is column 0, so the caller's 1-based ResultField is already the
    // right index: with SEL, A, B a ResultField of 2 gives B. The list is built before the guard
    // closes the query.
    return pesquisa::valoresMarcados(q, 0, ResultField);
}

bool TF_PesquisaMultiplaSelecao::colunaOculta(const QString& campo) const
{
    // Keeps the mark out of the searchable columns; the grid still shows it because aposAbrir adds
    // it without asking here.
    return campo.compare(pesquisa::kCampoMarca, Qt::CaseInsensitive) == 0;
}

void TF_PesquisaMultiplaSelecao::aposAbrir()
{
    const auto& defs = QueryConsulta().fieldDefs();
    QVector<db::GridColumn> colunas;
    if (!defs.isEmpty()) colunas.append(pesquisa::colunaMarca(defs[0].name));
    // With 12 caller columns the grid shows fields 1 to 9; 10 to 12 stay in the query, so
    // ResultField may still point to them.
    for (int i = 1; i < defs.size() && i <= pesquisa::kMaxColunasDados; ++i) colunas.append({defs[i].name, defs[i].name});
    defineColunas(colunas);
    DBGrid1->resizeColumnsToContents();
    // Must follow the resize, which would otherwise replace the mark column's fixed width.
    DBGrid1->setColumnWidth(0, 41);
}

void TF_PesquisaMultiplaSelecao::b_SelecionarTodosClick()
{
    pesquisa::marcaLinhas(QueryConsulta(), pesquisa::kCampoMarca, pesquisa::Marcacao::Marcar);
}

void TF_PesquisaMultiplaSelecao::b_DesmarcarTodosClick()
{
    pesquisa::marcaLinhas(QueryConsulta(), pesquisa::kCampoMarca, pesquisa::Marcacao::Desmarcar);
}

void TF_PesquisaMultiplaSelecao::b_InverterSelecaoClick()
{
    pesquisa::marcaLinhas(QueryConsulta(), pesquisa::kCampoMarca, pesquisa::Marcacao::Inverter);
}
