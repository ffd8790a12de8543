#pragma once
#include "framework/C_Form5.h"
#include "framework/ClausulasSql.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Query.h"
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>

class QAction;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTableView;

// pgSingle: the user only picks a row; pgWordSearch: the search panel is shown.
enum pgStyle { pgSingle, pgWordSearch };

// Helpers shared by the lookups (the statement markers are in ClausulasSql.h).
namespace pesquisa {

// Bound parameter that carries the search value.
inline const QString kParametroValor = QStringLiteral("PESQUISA_VALOR");

// A column named ROWID (any case) is the row's identity: never shown, never searched.
bool ehRowid(const QString& campo);

// Column of the 1/0 row marks of the multiple-selection lookups.
inline const QString kCampoMarca = QStringLiteral("SEL");
// Grid data columns a multiple-selection lookup shows at most.
inline constexpr int kMaxColunasDados = 9;
// The mark column of a grid: a check box without title, 41 pixels wide, the
// only editable column.
db::GridColumn colunaMarca(const QString& campo);

enum class Marcacao { Marcar, Desmarcar, Inverter };
// Sets the 1/0 mark of every row, in the dataset's order, and comes back to the
// row that was current. Nothing happens on an empty dataset.
void marcaLinhas(db::Dataset& ds, const QString& campoMarca, Marcacao modo);
// Result of a confirmed multiple selection: with exactly one row, that row's
// value, marked or not; otherwise the value of every marked row, in row order
// (an empty list when none is marked). Values as text.
QStringList valoresMarcados(const db::Dataset& ds, int colunaMarca, int colunaValor);

} // namespace pesquisa

// Shared frame of the lookup dialogs: toolbar "&OK" / "&Cancela", a read-only
// grid over the lookup's query, keyboard handling for the whole dialog, and
// the confirmation state read by Open.
class TPesquisaBase : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TPesquisaBase(QWidget* parent = nullptr);
    ~TPesquisaBase() override;

    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QTableView* DBGrid1 = nullptr;

    db::DatasetModel* modelo() const { return m_modelo; }
    // Name of the field shown in a grid column.
    QString campoDaColuna(int coluna) const;

public slots:
    virtual void B_OKClick();
    virtual void B_CancelaClick();
    virtual void DBGrid1DblClick();
    virtual void TituloClick(int coluna);

protected:
    // The lookup's query, on the module's connection of the moment. The dialogs
    // live as long as the module, so the query follows the Data_Base alias.
    db::Query& consulta();
    void defineColunas(QVector<db::GridColumn> colunas);
    // Runs at the start of each Open: nothing confirmed yet.
    void iniciaUso();
    // Shows the dialog modally unless a search already confirmed it.
    bool executaModal();
    bool confirmado() const { return m_confirmado; }
    void focaGrade();
    // Shows or hides a toolbar command (the toolbar owns its buttons' visibility).
    void mostraComando(QToolButton* botao, bool visivel);
    // Key handling of every control of the dialog passes here (the dialog sees
    // each key before the control does).
    void instalaTeclado();
    virtual void teclaEnter(QWidget* origem);
    virtual void teclaF3() {}

    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    bool trataTecla(QWidget* origem, QKeyEvent* evento);

    QPointer<db::Connection> m_conexao;
    db::Query* m_consulta = nullptr;
    db::DatasetModel* m_modelo = nullptr;
    bool m_confirmado = false;
};

// The lookups that search one column chosen from a list, with an operator and
// a case option: the search panel, Predicado and the search itself.
class TPesquisaPorColuna : public TPesquisaBase {
    Q_OBJECT
public:
    QToolButton* B_Localiza = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Localizar1 = nullptr;
    QWidget* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;   // columns
    QComboBox* ComboBox2 = nullptr;   // operators
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;

    // Condition for one column: the operator and a bound parameter carrying
    // the trimmed search value (with the LIKE wildcards the operator asks for).
    QString Predicado(const QString& operador, const QString& valor);

    static QStringList operadoresPadrao();   // "Iniciado" first

public slots:
    virtual void B_LocalizaClick();

protected:
    TPesquisaPorColuna(const QString& legendaBusca, const QStringList& operadores, QWidget* parent);

    // Statement lines the search starts from (the current statement by default).
    virtual QStringList linhasDaPesquisa();
    // Lines added after the search condition.
    virtual QStringList condicoesAdicionais() { return {}; }
    // False stops the search before it runs (the dialog already told the user why).
    virtual bool podePesquisar() { return true; }
    virtual bool confirmaLinhaUnica() const { return true; }
    // Grid columns after each opening: every column that is not hidden.
    virtual void aposAbrir();
    // A column neither shown nor searchable.
    virtual bool colunaOculta(const QString&) const { return false; }
    // Whether the search button follows the search text.
    virtual bool buscaExigeTexto() const { return true; }

    // Fills the column list with every column, preselects entry `padrao`
    // (1-based), then drops the excluded ones.
    void preencheColunas(int padrao, const std::function<bool(const QString&)>& excluida);
    void selecionaOperador(int padrao);
    void mostraBusca(bool visivel);
    // Ascending order on the clicked column, keeping the search condition.
    void ordenaPorColuna(int coluna);

    // Closes the lookup's query when one use of the dialog ends.
    struct FechaConsulta {
        db::Query& q;
        ~FechaConsulta() { q.close(); }
    };
    // Opens the statement for one use with the search box ready (columns and
    // operator preselected when the search shows); the guard closes it again.
    [[nodiscard]] FechaConsulta abreConsulta(const QStringList& linhas, int DefaultField, int DefaultOperator,
                                             bool comBusca);

    // Open of the single-value lookups: shows the framed statement and returns
    // column ResultField (1-based) of the chosen row, or null when cancelled.
    QVariant abreParaValor(const QStringList& linhas, int ResultField, int DefaultField, int DefaultOperator,
                           pgStyle Style);

    void teclaEnter(QWidget* origem) override;
    void teclaF3() override;
    void showEvent(QShowEvent* evento) override;

private:
    QString expressaoColuna(const QString& coluna, const QString& operador);
    // Enter and F3 search only with a search text: an empty one would empty the grid.
    bool temTextoBusca() const;
    QString textoComCaixa(const QString& texto) const;
    bool m_focoNaBusca = true;
};
