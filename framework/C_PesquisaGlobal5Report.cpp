/*
 * Runs the report lookup from the record parametrosPesquisa, which the caller fills before Open.
 * Open opens the wrapped statement, sets up the filter and mark controls, runs a first search and
 * then shows the dialog unless that search already confirmed it. Each search rebuilds the
 * statement through linhasDaPesquisa and condicoesAdicionais, and aposAbrir then lays out the
 * columns. With multiple selection field 0 holds the marks, which shifts the data columns by one;
 * resultado turns the marks or the current row into the returned list.
 */
#include "framework/C_PesquisaGlobal5Report.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QHeaderView>
#include <QLayout>
#include <QRegularExpression>
#include <QTableView>

namespace {
QToolButton* botaoMarca(QWidget* pai, const QString& nome, const QString& legenda)
{
    auto* b = new QToolButton(pai);
    b->setObjectName(nome);
    b->setText(legenda);
    b->setToolTip(legenda);
    b->setAutoRaise(true);
    return b;
}
}

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : TPesquisaPorColuna(QStringLiteral("&Localizar"), operadoresPadrao(), parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    resize(540, 438);

    auto* situacoes = new QHBoxLayout;
    CheckAtivos = new QCheckBox(QStringLiteral("Ativos"), Panel1);
    CheckAtivos->setObjectName(QStringLiteral("CheckAtivos"));
    CheckInativos = new QCheckBox(QStringLiteral("Inativos"), Panel1);
    CheckInativos->setObjectName(QStringLiteral("CheckInativos"));
    situacoes->addWidget(CheckAtivos);
    situacoes->addWidget(CheckInativos);
    situacoes->addStretch();
    Panel1->layout()->addItem(situacoes);
    // The clicked signal comes from the user's clicks and not from setChecked, so the preset boxes
    // in Open start no search.
    for (QCheckBox* c : {CheckAtivos, CheckInativos})
        connect(c, &QCheckBox::clicked, this, [this] { ui::runGuarded([this] { B_LocalizaClick(); }); });

    PanelSelecao = new QWidget(ClientArea);
    PanelSelecao->setObjectName(QStringLiteral("PanelSelecao"));
    auto* barra = new QHBoxLayout(PanelSelecao);
    barra->setContentsMargins(4, 2, 4, 2);
    b_SelecionarTodos = botaoMarca(PanelSelecao, QStringLiteral("b_SelecionarTodos"), QStringLiteral("Selecionar Todos"));
    b_DesmarcarTodos = botaoMarca(PanelSelecao, QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Desmarcar Todos"));
    b_InverterSelecao = botaoMarca(PanelSelecao, QStringLiteral("b_InverterSelecao"), QStringLiteral("Inverter Seleção"));
    barra->addWidget(b_SelecionarTodos);
    barra->addWidget(b_DesmarcarTodos);
    barra->addWidget(b_InverterSelecao);
    barra->addStretch();
    ClientLayout->addWidget(PanelSelecao);
    connect(b_SelecionarTodos, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { b_SelecionarTodosClick(); }); });
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { b_DesmarcarTodosClick(); }); });
    connect(b_InverterSelecao, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { b_InverterSelecaoClick(); }); });

    // A grid view without title ordering.
    DBGrid1->horizontalHeader()->setSectionsClickable(false);
    instalaTeclado();
}

std::optional<QStringList> TF_PesquisaGlobal5Report::Open()
{
    // The record goes back to its defaults on each way out, exceptions included, so no setting
    // reaches the next call. Declared before fecha, it is destroyed after it, when the result has
    // already been built.
    struct Restaura {
        TParametrosPesquisa& p;
        ~Restaura() { p = TParametrosPesquisa{}; }
    } restaura{parametrosPesquisa};

    static const QRegularExpression palavraAtivo(QStringLiteral("\\bATIVO\\b"));
    // A whole-word match: "T.ATIVO" turns the filter on, "INATIVO" and "ID_ATIVO" do not. A name
    // given by the caller is kept.
    if (parametrosPesquisa.nomeCampoAtivo.isEmpty() && palavraAtivo.match(parametrosPesquisa.Sql.toUpper()).hasMatch())
        parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ATIVO");

    Query().setCachedUpdates(true);   // marks stay in the dialog
    // The search on show needs its column even when the panel stays hidden,
    // so the columns are filled as for a visible search.
    const FechaConsulta fecha = abreConsulta(linhasDaPesquisa(),
                                             parametrosPesquisa.DefaultField.toInt() + (multipla() ? 1 : 0),
                                             parametrosPesquisa.DefaultOperator.toInt(), true);
    CheckAtivos->setVisible(filtroAtivo());
    CheckInativos->setVisible(filtroAtivo());
    CheckAtivos->setChecked(true);
    CheckInativos->setChecked(false);
    PanelSelecao->setVisible(multipla());
    // abreConsulta was told to show the search; the requested style decides only now.
    mostraBusca(parametrosPesquisa.Style == pgWordSearch);

    B_LocalizaClick();
    // The first search may already have confirmed a single row, and then no window appears. No
    // list means cancelled; an empty list means confirmed without a value.
    if (!executaModal()) return std::nullopt;
    return resultado();
}

QStringList TF_PesquisaGlobal5Report::resultado()
{
    const db::Query& q = Query();
    // ResultField 1 is index 0, or index 1 when the mark column stands first.
    const int coluna = (multipla() ? 1 : 0) + parametrosPesquisa.ResultField.toInt() - 1;
    if (multipla()) return pesquisa::valoresMarcados(q, 0, coluna);
    if (!q.active() || q.isEmpty()) return {};
    return {q.value(q.recNo(), coluna).toString()};
}

// Built anew from the record for each search, so conditions of an earlier search are not carried
// along.
QStringList TF_PesquisaGlobal5Report::linhasDaPesquisa()
{
    return {QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql, QStringLiteral(") T "),
            QString::fromLatin1(kClausulaWhere), QString::fromLatin1(kClausulaOrderBy)};
}

QStringList TF_PesquisaGlobal5Report::condicoesAdicionais()
{
    // Equal boxes mean no restriction. For a field ATIVO with only "Ativos" ticked the result is "
    // AND ATIVO = 1 "; it starts with AND because it follows the WHERE condition of
    // B_LocalizaClick.
    if (!filtroAtivo() || CheckAtivos->isChecked() == CheckInativos->isChecked()) return {};
    return {QStringLiteral(" AND ") + parametrosPesquisa.nomeCampoAtivo
            + (CheckAtivos->isChecked() ? QStringLiteral(" = 1 ") : QStringLiteral(" = 0 "))};
}

bool TF_PesquisaGlobal5Report::podePesquisar()
{
    if (filtroAtivo() && !CheckAtivos->isChecked() && !CheckInativos->isChecked()) {
        ui::information(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        return false;
    }
    return true;
}

// Keeps these fields out of the search list that preencheColunas fills; the grid skips them by
// index in aposAbrir.
bool TF_PesquisaGlobal5Report::colunaOculta(const QString& campo) const
{
    return campo.compare(pesquisa::kCampoMarca, Qt::CaseInsensitive) == 0
        || (filtroAtivo() && campo.compare(parametrosPesquisa.nomeCampoAtivo, Qt::CaseInsensitive) == 0);
}

int TF_PesquisaGlobal5Report::colunaAtivo()
{
    if (!filtroAtivo()) return -1;
    return Query().fieldIndex(parametrosPesquisa.nomeCampoAtivo);
}

void TF_PesquisaGlobal5Report::aposAbrir()
{
    const auto& defs = Query().fieldDefs();
    const int inicioDados = multipla() ? 1 : 0;
    const int ativo = colunaAtivo();
    QVector<db::GridColumn> colunas;
    if (multipla() && !defs.isEmpty()) colunas.append(pesquisa::colunaMarca(defs[0].name));
    int dados = 0;
    // The limit counts the columns shown, so skipping the active column does not use up a place.
    for (int i = inicioDados; i < defs.size() && dados < pesquisa::kMaxColunasDados; ++i) {
        if (i == ativo) continue;
        colunas.append({defs[i].name, defs[i].name});
        ++dados;
    }
    defineColunas(colunas);

    // The mark column counts: SEL, CODIGO, NOME and ATIVO make 4 - 1 = 3 and stretch, while one
    // more field sizes the columns to their contents.
    const int contadas = int(defs.size()) - (ativo >= 0 ? 1 : 0);
    DBGrid1->horizontalHeader()->setSectionResizeMode(contadas > 3 ? QHeaderView::ResizeToContents
                                                                   : QHeaderView::Stretch);
    if (multipla()) {
        // Set after the general mode, which would otherwise overwrite it for section 0.
        DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
        DBGrid1->setColumnWidth(0, 41);
    }

    // Inactive rows in red while the active filter is shown; the current row keeps its colours.
    db::Query* q = &Query();
    // Set again after each opening, as ativo is an index into the fields of this statement. Any
    // text but "1", an empty one included, counts as inactive.
    modelo()->styler = [q, ativo](int linha, int, int papel) -> QVariant {
        if (papel != Qt::ForegroundRole || ativo < 0 || linha == q->recNo()) return {};
        return q->value(linha, ativo).toString() == QLatin1String("1") ? QVariant() : QVariant(QColor(Qt::red));
    };
}

void TF_PesquisaGlobal5Report::DBGrid1DblClick()
{
    db::Query& q = Query();
    // The double-clicked row is marked first, since with several rows resultado returns only
    // marked ones.
    if (multipla() && q.active() && !q.isEmpty()) {
        q.edit();
        q.field(0).setValue(1);
        q.post();
    }
    B_OKClick();
}

void TF_PesquisaGlobal5Report::marca(pesquisa::Marcacao modo)
{
    if (multipla()) pesquisa::marcaLinhas(Query(), pesquisa::kCampoMarca, modo);
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick() { marca(pesquisa::Marcacao::Marcar); }
void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick() { marca(pesquisa::Marcacao::Desmarcar); }
void TF_PesquisaGlobal5Report::b_InverterSelecaoClick() { marca(pesquisa::Marcacao::Inverter); }
