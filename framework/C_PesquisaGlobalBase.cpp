/*
 * Supplies the machinery shared by the lookup dialogs: a query created on first use and shown in a
 * grid, the confirmation state, key handling and, on top of these, a search by one column. A call
 * runs in a fixed order: abreConsulta opens the statement and prepares the search, executaModal
 * shows the dialog, and the result is read before the query is closed. m_confirmado records
 * acceptance and can be set before the window appears, in which case it is not shown. After each
 * opening aposAbrir rebuilds the grid columns; derived dialogs change the steps through virtual
 * methods.
 */
#include "framework/C_PesquisaGlobalBase.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/WaitCursor.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace pesquisa {

bool ehRowid(const QString& campo) { return campo.compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0; }

db::GridColumn colunaMarca(const QString& campo)
{
    // A blank title: an empty one would show the field's name.
    return {campo, QStringLiteral(" "), true, true, {}, 41};
}

// Walks the dataset itself, so the current record moves; the bookmark brings it back while the
// controls are still disabled, and the grid does not follow the walk.
void marcaLinhas(db::Dataset& ds, const QString& campoMarca, Marcacao modo)
{
    if (!ds.active() || ds.isEmpty()) return;
    const db::Dataset::Bookmark atual = ds.bookmark();
    db::Field& marca = ds.fieldByName(campoMarca);
    ds.disableControls();
    struct Religa {
        db::Dataset& ds;
        ~Religa() { ds.enableControls(); }
    } religa{ds};
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        switch (modo) {
        case Marcacao::Marcar: marca.setValue(1); break;
        case Marcacao::Desmarcar: marca.setValue(0); break;
        // Any value other than 1 counts as unmarked and becomes 1.
        case Marcacao::Inverter: marca.setValue(marca.asInteger() == 1 ? 0 : 1); break;
        }
        ds.post();
    }
    ds.gotoBookmark(atual);
}

QStringList valoresMarcados(const db::Dataset& ds, int colunaMarca, int colunaValor)
{
    QStringList valores;
    if (!ds.active()) return valores;
    // A single row is the answer whether marked or not; with more rows, marks 1, 0, 1 over A, B, C
    // give A and C, and no marks give an empty list.
    if (ds.recordCount() == 1) return {ds.value(0, colunaValor).toString()};
    for (int linha = 0; linha < ds.recordCount(); ++linha)
        if (ds.value(linha, colunaMarca).toDouble() == 1) valores << ds.value(linha, colunaValor).toString();
    return valores;
}

} // namespace pesquisa

// ---------------------------------------------------------------- TPesquisaBase

TPesquisaBase::TPesquisaBase(QWidget* parent) : TF_Global_Form5(parent)
{
    B_OK = addToolButton(QStringLiteral("B_OK"), QStringLiteral("&OK"), QString());
    B_Cancela = addToolButton(QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), QString());
    connect(B_OK, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_OKClick(); }); });
    connect(B_Cancela, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_CancelaClick(); }); });

    // A data grid: its current row and the query's current record follow each other.
    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setWordWrap(false);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    QPalette cores = DBGrid1->palette();
    cores.setColor(QPalette::Highlight, QColor(0x0A, 0x24, 0x6A));
    cores.setColor(QPalette::HighlightedText, Qt::white);
    DBGrid1->setPalette(cores);
    // TituloClick and DBGrid1DblClick are virtual and called at click time, so overrides in
    // derived dialogs are reached although the connection is made in the base constructor.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int coluna) { ui::runGuarded([this, coluna] { TituloClick(coluna); }); });
    connect(DBGrid1, &QTableView::doubleClicked, this,
            [this](const QModelIndex&) { ui::runGuarded([this] { DBGrid1DblClick(); }); });
}

TPesquisaBase::~TPesquisaBase()
{
    // The model watches the query: it goes first.
    delete m_modelo;
    delete m_consulta;
}

// Creates the query and its model on first use and again when db::dataBase() returns another
// connection. The old query goes with its SQL and parameters, so a reference taken before such a
// change must not be kept.
db::Query& TPesquisaBase::consulta()
{
    db::Connection* atual = &db::dataBase();
    if (!m_consulta || m_conexao != atual) {
        delete m_modelo;
        m_modelo = nullptr;
        delete m_consulta;
        m_consulta = new db::Query(atual, this);
        m_conexao = atual;
        m_modelo = new db::DatasetModel(m_consulta, {}, this);
        DBGrid1->setModel(m_modelo);
    }
    return *m_consulta;
}

void TPesquisaBase::defineColunas(QVector<db::GridColumn> colunas)
{
    consulta();
    m_modelo->setColumns(std::move(colunas));
    // The grid's current cell is put back on the query's current record; recNo counts rows from 0.
    const int linha = m_consulta->active() ? m_consulta->recNo() : -1;
    if (linha >= 0 && m_modelo->columnCount() > 0) DBGrid1->setCurrentIndex(m_modelo->index(linha, 0));
}

// An empty name stands for no such column, and the title handlers then do nothing.
QString TPesquisaBase::campoDaColuna(int coluna) const
{
    if (!m_modelo || coluna < 0 || coluna >= m_modelo->columns().size()) return {};
    return m_modelo->columns()[coluna].field;
}

// The dialog object can be opened several times; without this an earlier confirmation would make
// executaModal return true at once.
void TPesquisaBase::iniciaUso()
{
    m_confirmado = false;
    setResult(QDialog::Rejected);
}

bool TPesquisaBase::executaModal()
{
    // True when a search run before the window was shown has found a single row and confirmed it.
    if (m_confirmado) return true;
    return ui::interaction().runModal(this) == QDialog::Accepted;
}

void TPesquisaBase::B_OKClick()
{
    m_confirmado = true;
    accept();
}

void TPesquisaBase::B_CancelaClick()
{
    m_confirmado = false;
    reject();
}

void TPesquisaBase::DBGrid1DblClick() { B_OKClick(); }

void TPesquisaBase::TituloClick(int) {}

void TPesquisaBase::focaGrade() { DBGrid1->setFocus(); }

void TPesquisaBase::mostraComando(QToolButton* botao, bool visivel)
{
    // A widget in a QToolBar is shown and hidden through its action; setVisible on the button
    // itself does not work there.
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == botao) a->setVisible(visivel);
}

void TPesquisaBase::teclaEnter(QWidget*) { B_OKClick(); }

void TPesquisaBase::instalaTeclado()
{
    // Reaches only the children that exist now, at any depth, so constructors call it after
    // creating their last control.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// Returns true for Enter, Esc and F3 even when the handler finds nothing to do, so through
// eventFilter the focused control does not see these keys. origem is null when the key reached the
// dialog itself.
bool TPesquisaBase::trataTecla(QWidget* origem, QKeyEvent* evento)
{
    switch (evento->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ui::runGuarded([&] { teclaEnter(origem); });
        return true;
    case Qt::Key_Escape:
        ui::runGuarded([&] { B_CancelaClick(); });
        return true;
    case Qt::Key_F3:
        ui::runGuarded([&] { teclaF3(); });
        return true;
    default:
        return false;
    }
}

bool TPesquisaBase::eventFilter(QObject* objeto, QEvent* evento)
{
    if (evento->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(objeto);
        // Keys of pop-ups (an open drop-down list) stay theirs.
        if (w && w->window() == this && trataTecla(w, static_cast<QKeyEvent*>(evento))) return true;
    }
    return TF_Global_Form5::eventFilter(objeto, evento);
}

void TPesquisaBase::keyPressEvent(QKeyEvent* evento)
{
    // No control is known here, so Enter counts as pressed outside the search controls and
    // confirms.
    if (!trataTecla(nullptr, evento)) TF_Global_Form5::keyPressEvent(evento);
}

// ---------------------------------------------------------------- TPesquisaPorColuna

QStringList TPesquisaPorColuna::operadoresPadrao()
{
    // Positions matter: DefaultOperator counts from 1 in this list, and Predicado takes the
    // entries from index 3 on as plain comparison operators.
    return {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
            QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
            QStringLiteral(">="), QStringLiteral("<>")};
}

TPesquisaPorColuna::TPesquisaPorColuna(const QString& legendaBusca, const QStringList& operadores, QWidget* parent)
    : TPesquisaBase(parent)
{
    setWindowTitle(QStringLiteral("Pesquisa "));
    B_Localiza = addToolButton(QStringLiteral("B_Localiza"), legendaBusca, QStringLiteral("Localiza um registro"));
    connect(B_Localiza, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_LocalizaClick(); }); });

    PopupMenu1 = new QMenu(this);
    Localizar1 = PopupMenu1->addAction(QStringLiteral("&Localizar\tF3"));
    connect(Localizar1, &QAction::triggered, this, [this] { ui::runGuarded([this] { B_LocalizaClick(); }); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });

    Panel1 = new QWidget(ClientArea);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* painel = new QVBoxLayout(Panel1);
    painel->setContentsMargins(4, 4, 4, 4);
    auto* linha1 = new QHBoxLayout;
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(operadores);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    linha1->addWidget(ComboBox1, 2);
    linha1->addWidget(ComboBox2, 1);
    linha1->addWidget(Word_Search, 3);
    auto* linha2 = new QHBoxLayout;
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMaiuscula->setChecked(true);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    linha2->addWidget(RadioMaiuscula);
    linha2->addWidget(RadioMinuscula);
    linha2->addWidget(RadioIdentico);
    linha2->addStretch();
    painel->addLayout(linha1);
    painel->addLayout(linha2);
    ClientLayout->addWidget(Panel1);
    ClientLayout->addWidget(DBGrid1, 1);

    // buscaExigeTexto is asked at each change, so a derived class's answer counts; a direct call
    // in this constructor would not reach the override.
    connect(Word_Search, &QLineEdit::textChanged, this, [this](const QString& texto) {
        if (buscaExigeTexto()) B_Localiza->setEnabled(!texto.isEmpty());
    });
    B_Localiza->setEnabled(false);
}

void TPesquisaPorColuna::mostraBusca(bool visivel)
{
    mostraComando(B_Localiza, visivel);
    Panel1->setVisible(visivel);
    Localizar1->setEnabled(visivel);
    B_Localiza->setEnabled(!buscaExigeTexto() || !Word_Search->text().isEmpty());
    // Kept for showEvent, which sets the focus again once the window appears; abreConsulta calls
    // this method before that.
    m_focoNaBusca = visivel;
    if (visivel) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        focaGrade();
    }
}

void TPesquisaPorColuna::showEvent(QShowEvent* evento)
{
    TPesquisaBase::showEvent(evento);
    if (m_focoNaBusca) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        focaGrade();
    }
}

void TPesquisaPorColuna::preencheColunas(int padrao, const std::function<bool(const QString&)>& excluida)
{
    ComboBox1->clear();
    const auto& defs = consulta().fieldDefs();
    for (const auto& d : defs) ComboBox1->addItem(d.name);
    // padrao counts all columns of the statement, so it is applied before the excluded ones go.
    // With SEL, CODIGO, NOME and padrao 3, NOME is chosen at index 2 and stays chosen at index 1
    // once SEL is removed.
    ComboBox1->setCurrentIndex(padrao - 1);
    // Backwards, so that a removal does not shift the items still to be checked.
    for (int i = ComboBox1->count() - 1; i >= 0; --i)
        if (excluida(ComboBox1->itemText(i))) ComboBox1->removeItem(i);
    // A default beyond the statement's columns would leave the search without a column.
    if (ComboBox1->currentIndex() < 0 && ComboBox1->count() > 0) ComboBox1->setCurrentIndex(0);
}

void TPesquisaPorColuna::selecionaOperador(int padrao)
{
    // Counts from 1: 3 selects index 2, and a number outside the list falls back to the first
    // operator.
    ComboBox2->setCurrentIndex(padrao >= 1 && padrao <= ComboBox2->count() ? padrao - 1 : 0);
}

namespace {
bool operadorLike(const QString& operador)
{
    return operador == QLatin1String("Contendo") || operador == QLatin1String("Iniciado")
        || operador == QLatin1String("Finalizado");
}
}

// Returns the right-hand side of the condition and, as a side effect, binds the value: "Iniciado"
// with " ab " gives LIKE and the parameter, bound to "ab%". The typed text does not become part of
// the SQL.
QString TPesquisaPorColuna::Predicado(const QString& operador, const QString& valor)
{
    const QString texto = valor.trimmed();
    const QString parametro = ':' + pesquisa::kParametroValor;
    QString comparado = texto;
    QString condicao;
    if (operador == QLatin1String("Contendo")) {
        comparado = '%' + texto + '%';
        condicao = QStringLiteral("LIKE ") + parametro;
    } else if (operador == QLatin1String("Iniciado")) {
        comparado = texto + '%';
        condicao = QStringLiteral("LIKE ") + parametro;
    } else if (operador == QLatin1String("Finalizado")) {
        comparado = '%' + texto;
        condicao = QStringLiteral("LIKE ") + parametro;
    } else if (TPesquisaPorColuna::operadoresPadrao().mid(3).contains(operador)) {
        // The operator goes into the SQL as text, so only the six listed comparisons get here.
        condicao = operador + ' ' + parametro;
    } else {
        // Thrown before setParam, so the query still holds its previous value.
        throw db::DbError(QStringLiteral("Operador de pesquisa desconhecido: %1").arg(operador));
    }
    consulta().setParam(pesquisa::kParametroValor, comparado);
    return condicao;
}

// The column is compared as the grid shows it: a date as "01/12/2026", a
// number as "250,5". Only a text column compared "&Idêntico" with an operator
// other than LIKE keeps its own type.
QString TPesquisaPorColuna::expressaoColuna(const QString& coluna, const QString& operador)
{
    const int campo = consulta().fieldIndex(coluna);
    const db::FieldType tipo = campo < 0 ? db::FieldType::String : consulta().fieldDefs()[campo].type;
    const QString comoExibido = db::DatasetModel::displayTextSql(quotedIdentifier(coluna), tipo);
    if (RadioMaiuscula->isChecked()) return QStringLiteral("Upper(%1)").arg(comoExibido);
    if (RadioMinuscula->isChecked()) return QStringLiteral("Lower(%1)").arg(comoExibido);
    return operadorLike(operador) || tipo != db::FieldType::String ? comoExibido : quotedIdentifier(coluna);
}

// Must follow the same options as expressaoColuna: with Upper() on the column, "ab" has to be
// sought as "AB" or nothing would match.
QString TPesquisaPorColuna::textoComCaixa(const QString& texto) const
{
    if (RadioMaiuscula->isChecked()) return texto.toUpper();
    if (RadioMinuscula->isChecked()) return texto.toLower();
    return texto;
}

void TPesquisaPorColuna::aposAbrir()
{
    QVector<db::GridColumn> colunas;
    for (const auto& d : consulta().fieldDefs())
        if (!colunaOculta(d.name)) colunas.append({d.name, d.name});
    defineColunas(colunas);
    DBGrid1->resizeColumnsToContents();
}

// Opens before filling the search list, which is read from the opened query's fields. The caller
// keeps the returned FechaConsulta for as long as it reads the query.
TPesquisaPorColuna::FechaConsulta TPesquisaPorColuna::abreConsulta(const QStringList& linhas, int DefaultField,
                                                                  int DefaultOperator, bool comBusca)
{
    db::Query& q = consulta();
    q.setSql(linhas);
    try {
        iniciaUso();
        Word_Search->clear();
        q.open();
        aposAbrir();
        if (comBusca) {
            preencheColunas(DefaultField, [this](const QString& c) { return colunaOculta(c); });
            selecionaOperador(DefaultOperator);
        }
        mostraBusca(comBusca);
    } catch (...) {
        // The caller has no FechaConsulta yet when something throws here, so the query is closed
        // directly.
        q.close();
        throw;
    }
    return FechaConsulta{q};
}

QVariant TPesquisaPorColuna::abreParaValor(const QStringList& linhas, int ResultField, int DefaultField,
                                           int DefaultOperator, pgStyle Style)
{
    const FechaConsulta fecha = abreConsulta(linhas, DefaultField, DefaultOperator, Style == pgWordSearch);
    db::Query& q = fecha.q;
    if (!executaModal() || !q.active() || q.isEmpty()) return {};
    // ResultField counts from 1 over all fields, hidden ones included.
    return q.field(ResultField - 1).value();
}

// The starting lines of a search; a dialog that builds its statement from other data overrides
// this.
QStringList TPesquisaPorColuna::linhasDaPesquisa() { return consulta().sql(); }

void TPesquisaPorColuna::B_LocalizaClick()
{
    if (!podePesquisar()) return;
    ui::WaitCursor espera;
    db::Query& q = consulta();
    const QString coluna = ComboBox1->currentText();
    const QString operador = ComboBox2->currentText();
    // Saved before Predicado overwrites the parameter, so that the old statement and its value can
    // be put back together.
    const QStringList anteriores = q.sql();
    const QVariant valorAnterior = q.param(pesquisa::kParametroValor);
    QStringList condicao{QStringLiteral("WHERE ") + expressaoColuna(coluna, operador) + ' '
                         + Predicado(operador, textoComCaixa(Word_Search->text()))};
    condicao += condicoesAdicionais();
    q.setSql(conditionedStatement(linhasDaPesquisa(), condicao));
    try {
        // Its scope ends before the handler starts, so the old statement is opened after the
        // savepoint object is gone; release is reached only when the new statement has opened.
        db::Savepoint savepoint(*q.connection());
        q.open();
        savepoint.release();
    } catch (...) {
        // The rows of the last statement that worked stay on the grid; the
        // search's own error is the one reported.
        try {
            q.setSql(anteriores);
            q.setParam(pesquisa::kParametroValor, valorAnterior);
            q.open();
            aposAbrir();
        } catch (const std::exception&) {
        }
        throw;
    }
    aposAbrir();
    // No rows leave the dialog open with an empty grid, a single one may confirm it, and several
    // put the cursor on the first.
    if (q.recordCount() == 1 && confirmaLinhaUnica())
        B_OKClick();
    else if (q.recordCount() > 1)
        q.first();
}

void TPesquisaPorColuna::ordenaPorColuna(int coluna)
{
    const QString campo = campoDaColuna(coluna);
    if (campo.isEmpty()) return;
    ui::WaitCursor espera;
    db::Query& q = consulta();
    q.setSql(orderedStatement(q.sql(), campo, QString(), WhereMarkerRule::Never));
    q.open();
    aposAbrir();
}

bool TPesquisaPorColuna::temTextoBusca() const { return !Word_Search->text().trimmed().isEmpty(); }

void TPesquisaPorColuna::teclaEnter(QWidget* origem)
{
    if (origem == Word_Search) {
        if (temTextoBusca()) B_LocalizaClick();
        // A search that confirmed a single row has already accepted the dialog; otherwise the
        // focus goes to the grid, where the next Enter confirms.
        if (!confirmado()) focaGrade();
    } else {
        B_OKClick();
    }
}

void TPesquisaPorColuna::teclaF3()
{
    // mostraBusca disables Localizar1 together with hiding the panel, so F3 does nothing while the
    // search is hidden or its text is blank.
    if (Localizar1->isEnabled() && temTextoBusca()) B_LocalizaClick();
}
