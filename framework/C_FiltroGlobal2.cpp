/*
 * Lets the user compose filter conditions row by row in a memory table and turns them into the
 * WHERE block of a query. Filtro() drives the sequence: it records the query's columns and
 * parameter values, runs the dialog modally, and on acceptance calls rebuild(), then check(), then
 * apply(). The first two leave the caller's query alone, so a rejected criterion changes nothing
 * in it. Q_Criterio is the shared state: the grid edits it through CriterioDelegate, field
 * handlers keep its values consistent, and rebuild() reads it. A Statement carries the text and
 * parameters between the three steps.
 */
#include "framework/C_FiltroGlobal2.h"
#include "framework/C_EntryGrid5.h"
#include "platform/db/SqlText.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/WaitCursor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

const QStringList TF_FiltroGlobal2::Conectores = {QStringLiteral("E"), QStringLiteral("OU")};
// rebuild() compares against these exact texts, so an operator added here without a branch there
// makes the whole criterion fail as invalid. A new text must also fit the 15 characters of the
// operador column.
const QStringList TF_FiltroGlobal2::Operadores = {
    QStringLiteral("CONTENDO"), QStringLiteral("DENTRO"),      QStringLiteral("DIFERENTE"),
    QStringLiteral("ENTRE"),    QStringLiteral("FINALIZADO"),  QStringLiteral("IGUAL"),
    QStringLiteral("INICIADO"), QStringLiteral("MAIOR"),       QStringLiteral("MAIOR IGUAL"),
    QStringLiteral("MENOR"),    QStringLiteral("MENOR IGUAL"), QStringLiteral("NULO")};

namespace {

// The numbers serve as field positions in the criteria table and as column positions in the grid,
// so this order, the layout in newCriteriaTable() and the column list of DS_Criterio have to
// change together.
enum Coluna { Conector, Campo, Operador, Valor1, Valor2 };

const QString kErroCriterio = QStringLiteral("Erro no Critério de Seleção!");
const QString kDataInvalida = QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA");

// Stops the build of the statement: the criterion cannot be used.
struct CriterioInvalido {};
// Stops the build: a date value is not DD/MM/AAAA.
struct DataInvalida {};

// Trimming undoes the blank padding of the stored columns. Without it "NULO" followed by eleven
// blanks would not equal "NULO" in the comparisons below.
QString textAt(const db::Dataset& t, int row, Coluna c) { return t.value(row, c).toString().trimmed(); }

void showError(const QString& text)
{
    ui::interaction().message(ui::MessageKind::Error, QStringLiteral("Erro"), text, QMessageBox::Ok,
                              QMessageBox::Ok);
}

// The parameter value of a typed text for a column of the given type.
QVariant parameterValue(db::FieldType type, const QString& text)
{
    // Values for columns of other types are bound as the text that was typed, with no check here.
    if (type != db::FieldType::DateTime) return text;
    // The second format admits days and months without a leading zero: "5/3/2024" fails the first
    // pattern, matches the second and becomes 5 March 2024.
    for (const char* format : {"dd/MM/yyyy", "d/M/yyyy"}) {
        const QDate d = QDate::fromString(text, QLatin1String(format));
        // The value is the first moment of that day, so a column that also holds a time is
        // compared with midnight and not with the whole day.
        if (d.isValid()) return d.startOfDay();
    }
    // An empty text ends here too, so a date condition with a missing value, including the second
    // one of "ENTRE", stops the build and Filtro() shows the date message.
    throw DataInvalida{};
}

// The elements of an IN list: split at commas, trimmed, quotes around an
// element removed.
QStringList listElements(const QString& text)
{
    // The text 'A', B ,C gives the three elements A, B and C. Splitting an empty text still yields
    // one empty element, so the result has at least one entry and "DENTRO" cannot produce an empty
    // IN list.
    QStringList out;
    for (QString e : text.split(',')) {
        e = e.trimmed();
        // The size test keeps a lone quote character as it is; it both starts and ends with a
        // quote and would otherwise be reduced to nothing.
        if (e.size() >= 2 && e.startsWith('\'') && e.endsWith('\'')) e = e.mid(1, e.size() - 2);
        out << e;
    }
    return out;
}

// Row editor boxes: combo boxes for the connector, the column and the
// operator; line edits for the values, read-only where the operator has no use
// for them.
class CriterioDelegate : public QStyledItemDelegate {
public:
    explicit CriterioDelegate(TF_FiltroGlobal2* dialog) : QStyledItemDelegate(dialog), m_dialog(dialog) {}

    // The editor is chosen by column when editing starts. For the two value columns the row's
    // current operator decides whether the box takes input, so a change of operator shows in the
    // next editor that is opened.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        switch (index.column()) {
        case Conector: return combo(parent, QStringLiteral("DBComboBox3"), TF_FiltroGlobal2::Conectores);
        case Campo: return combo(parent, QStringLiteral("DBComboBox1"), m_dialog->Campos);
        case Operador: return combo(parent, QStringLiteral("DBComboBox2"), TF_FiltroGlobal2::Operadores);
        default: break;
        }
        auto* edit = new QLineEdit(parent);
        const bool primeiro = index.column() == Valor1;
        edit->setObjectName(primeiro ? QStringLiteral("DBEdit1") : QStringLiteral("DBEdit2"));
        // Matches the width of valor1 and valor2 in the criteria table.
        edit->setMaxLength(40);
        const bool editavel = primeiro ? m_dialog->valor1Editavel(index.row()) : m_dialog->valor2Editavel(index.row());
        edit->setReadOnly(!editavel);
        if (!editavel) edit->setCursor(Qt::ForbiddenCursor);
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The trimmed text is needed for the combo boxes: they are not editable, so
        // setCurrentText() selects an entry only on an exact match, and a padded value would match
        // none.
        const QString text = index.data(Qt::EditRole).toString().trimmed();
        if (auto* c = qobject_cast<QComboBox*>(editor)) c->setCurrentText(text);
        else if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* c = qobject_cast<QComboBox*>(editor)) {
            // Storing the operator this way runs its change handler, which may clear the value
            // columns of the same row.
            model->setData(index, c->currentText());
        } else if (auto* e = qobject_cast<QLineEdit*>(editor); e && !e->isReadOnly()) {
            // A read-only box writes nothing back, so opening and leaving it does not replace a
            // cleared value with an empty text.
            model->setData(index, e->text());
        }
    }

private:
    static QComboBox* combo(QWidget* parent, const QString& name, const QStringList& items)
    {
        auto* c = new QComboBox(parent);
        c->setObjectName(name);
        c->addItems(items);
        return c;
    }

    // Also the parent of the delegate, so the delegate cannot outlive the dialog it asks for
    // columns and editability.
    TF_FiltroGlobal2* m_dialog;
};

} // namespace

// Returns the table closed and owned by the parent. The caller can still attach handlers before
// opening it, as the dialog's constructor does.
db::MemoryTable* newCriteriaTable(QObject* parent)
{
    static const QVector<db::FieldDef> layout = {
        {QStringLiteral("conector"), db::FieldType::String, 2},
        {QStringLiteral("campo"), db::FieldType::String, 30},
        {QStringLiteral("operador"), db::FieldType::String, 15},
        {QStringLiteral("valor1"), db::FieldType::String, 40},
        {QStringLiteral("valor2"), db::FieldType::String, 40},
    };
    auto* table = new db::MemoryTable(layout, parent);
    for (int i = 0; i < layout.size(); ++i) {
        const int width = layout[i].size;
        // Fixed-width columns: every value is kept blank-padded to its width.
        table->field(i).onChange = [width](db::Field& f) {
            // A null stays null, so a cleared value is not turned into a run of blanks.
            if (f.isNull()) return;
            const QString padded = db::padRight(f.asString(), width);
            // Setting the value can run this handler again. The comparison ends that: "E" becomes
            // "E" plus one blank in the two-character column, and the second pass finds nothing
            // left to pad.
            if (padded != f.asString()) f.setValue(padded);
        };
    }
    return table;
}

TF_FiltroGlobal2::TF_FiltroGlobal2(QWidget* parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_FiltroGlobal2"));
    setWindowTitle(QStringLiteral("Filtro"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(602, 309);

    B_OK = addToolButton(QStringLiteral("B_OK"), QStringLiteral("&OK"), QStringLiteral("Confirma o filtro"));
    B_Cancela = addToolButton(QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"),
                              QStringLiteral("Cancela o filtro"));
    connect(B_OK, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_OKClick(); }); });
    connect(B_Cancela, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_CancelaClick(); }); });

    Q_Criterio = newCriteriaTable(this);
    Q_Criterio->setObjectName(QStringLiteral("Q_Criterio"));
    // Gives a new row a usable start. The column is filled in only when it is still null and
    // Filtro() has found a first column to offer.
    Q_Criterio->onNewRecord = [this](db::Dataset& t) {
        t.field(Conector).setValue(QStringLiteral("E"));
        t.field(Operador).setValue(QStringLiteral("IGUAL"));
        if (t.field(Campo).isNull() && !CampoDefault.isEmpty()) t.field(Campo).setValue(CampoDefault);
    };
    // "NULO" takes no value and only "ENTRE" takes a second one.
    db::Field& operador = Q_Criterio->field(Operador);
    // The capture copies the padding handler before the assignment replaces it, so both run,
    // padding first. Changing "ENTRE" to "IGUAL" keeps the first value and drops the second;
    // changing it to "NULO" drops both.
    operador.onChange = [pad = operador.onChange, this](db::Field& f) {
        pad(f);
        const QString op = f.asString().trimmed();
        if (op == QLatin1String("NULO")) Q_Criterio->field(Valor1).clear();
        if (op != QLatin1String("ENTRE")) Q_Criterio->field(Valor2).clear();
    };
    Q_Criterio->open();

    QryTeste = new db::Query(db::findAlias(QStringLiteral("Data_Base")), this);
    QryTeste->setObjectName(QStringLiteral("QryTeste"));

    lblCriterio = new QLabel(QStringLiteral("Critério de Seleção"), ClientArea);
    QFont bold = lblCriterio->font();
    bold.setBold(true);
    lblCriterio->setFont(bold);

    // The columns must stay in the order of Coluna, because the delegate picks its editor from the
    // column number.
    DS_Criterio = new db::DatasetModel(Q_Criterio,
                                       {{QStringLiteral("conector"), QStringLiteral(" "), true, false, {}, 45},
                                        {QStringLiteral("campo"), QStringLiteral("Campo"), true, false, {}, 170},
                                        {QStringLiteral("operador"), QStringLiteral("Operador"), true, false, {}, 120},
                                        {QStringLiteral("valor1"), QStringLiteral("Valor"), true, false, {}, 110},
                                        {QStringLiteral("valor2"), QStringLiteral("Valor"), true, false, {}, 110}},
                                       this);
    DBCtrlGrid1 = new QTableView(ClientArea);
    DBCtrlGrid1->setObjectName(QStringLiteral("DBCtrlGrid1"));
    DBCtrlGrid1->setModel(DS_Criterio);
    DBCtrlGrid1->setItemDelegate(new CriterioDelegate(this));
    // No editor opens by itself when the current row moves (an insert moves it).
    DBCtrlGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                 | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    DBCtrlGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBCtrlGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBCtrlGrid1->verticalHeader()->hide();
    DBCtrlGrid1->verticalHeader()->setDefaultSectionSize(29);
    for (int c = 0; c < DS_Criterio->columns().size(); ++c)
        DBCtrlGrid1->setColumnWidth(c, DS_Criterio->columns()[c].width);
    // Eight rows at the section height of 29 set above make 232 pixels; the header height and 4
    // more pixels are added to that.
    DBCtrlGrid1->setFixedHeight(8 * 29 + DBCtrlGrid1->horizontalHeader()->sizeHint().height() + 4);
    ui::linkCursor(DBCtrlGrid1);

    DBNavigator1 = new QWidget(ClientArea);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    auto* nav = new QHBoxLayout(DBNavigator1);
    nav->setContentsMargins(0, 0, 0, 0);
    DBNavigator1Insert = new QToolButton(DBNavigator1);
    DBNavigator1Insert->setText(QStringLiteral("+"));
    DBNavigator1Insert->setToolTip(QStringLiteral("Inserir registro"));
    DBNavigator1Delete = new QToolButton(DBNavigator1);
    DBNavigator1Delete->setText(QStringLiteral("-"));
    DBNavigator1Delete->setToolTip(QStringLiteral("Excluir registro"));
    nav->addWidget(DBNavigator1Insert);
    nav->addWidget(DBNavigator1Delete);
    nav->addStretch();
    connect(DBNavigator1Insert, &QToolButton::clicked, this,
            [this] { ui::runGuarded([this] { DBNavigator1InsertClick(); }); });
    connect(DBNavigator1Delete, &QToolButton::clicked, this,
            [this] { ui::runGuarded([this] { DBNavigator1DeleteClick(); }); });

    ClientLayout->addWidget(lblCriterio);
    ClientLayout->addWidget(DBCtrlGrid1);
    ClientLayout->addWidget(DBNavigator1);
    ClientLayout->addStretch();
}

bool TF_FiltroGlobal2::valor1Editavel(int row) const
{
    // A row outside the table counts as not editable, which also keeps textAt() from reading a row
    // that does not exist.
    return row >= 0 && row < Q_Criterio->recordCount() && textAt(*Q_Criterio, row, Operador) != QLatin1String("NULO");
}

bool TF_FiltroGlobal2::valor2Editavel(int row) const
{
    return row >= 0 && row < Q_Criterio->recordCount() && textAt(*Q_Criterio, row, Operador) == QLatin1String("ENTRE");
}

// The toolbar buttons do not take the focus, so a click on one leaves a cell editor open. Clearing
// the focus makes the editor commit its text to the table; only then can the row be posted. In the
// opposite order the last typed value would miss the post.
void TF_FiltroGlobal2::takeFocusAway()
{
    if (QWidget* f = focusWidget()) f->clearFocus();
    if (Q_Criterio->editing()) Q_Criterio->post();
}

void TF_FiltroGlobal2::B_OKClick()
{
    // Has to come before accept(), since rebuild() reads the table once the dialog has ended. An
    // exception raised here skips accept() and leaves the dialog open.
    takeFocusAway();
    accept();
}

void TF_FiltroGlobal2::B_CancelaClick()
{
    // The row being edited is posted and not undone: cancelling leaves the query as it was, but
    // the composed conditions stay in the table.
    takeFocusAway();
    reject();
}

void TF_FiltroGlobal2::DBNavigator1InsertClick() { Q_Criterio->insert(); }

void TF_FiltroGlobal2::DBNavigator1DeleteClick()
{
    if (!Q_Criterio->isEmpty()) Q_Criterio->deleteRecord();
}

void TF_FiltroGlobal2::Filtro(db::Query* MTable)
{
    // Refilled on each call, because the dialog object can serve queries with different columns.
    Campos.clear();
    for (const db::FieldDef& d : MTable->fieldDefs()) Campos << d.name;
    // value(0) gives an empty text when the query has no columns, and new rows then start without
    // a column name.
    CampoDefault = Campos.value(0);

    ParametersValues.clear();
    // The values are set aside because both the test query and the rewritten main query need them
    // set again. After an earlier filter they include that filter's CRITERIO_FILTRO parameters.
    for (const QString& name : db::parseNamedParameters(MTable->sqlText()).names)
        ParametersValues.insert(name, MTable->param(name));

    const QStringList copia = MTable->sql();
    // Rows from an earlier use of this dialog object are still there, so the user continues from
    // the previous conditions.
    if (!Q_Criterio->active()) Q_Criterio->open();
    Q_Criterio->first();
    // Reset before the dialog runs, so that cancelling, a bad value or a failed check all leave it
    // false for the caller.
    OK = false;

    if (ui::interaction().runModal(this) == QDialog::Accepted) {
        try {
            // Works on the copy of the lines taken before the dialog opened. Its two exceptions
            // are caught below; other errors, such as a failure to reopen the list in apply(),
            // pass to the caller.
            const Statement s = rebuild(MTable, copia);
            ui::WaitCursor wait;
            if (check(s))
                apply(MTable, s);
            else
                showError(kErroCriterio);
        } catch (const DataInvalida&) {
            showError(kDataInvalida);
        } catch (const CriterioInvalido&) {
            showError(kErroCriterio);
        }
    }
    ParametersValues.clear();
}

// Cuts the text at its marker lines and appends one line per criteria row. With no rows the result
// has no WHERE block, which is how a user removes an existing filter.
TF_FiltroGlobal2::Statement TF_FiltroGlobal2::rebuild(db::Query* mtable, const QStringList& sql) const
{
    Statement s;
    s.lines = sql;
    // The ORDER BY block is split off first because it follows the WHERE block, and the cut at the
    // WHERE marker below drops everything after it. It waits in the tail until apply() puts it
    // back.
    const int orderBy = lastMarkerLine(s.lines, QString::fromLatin1(kClausulaOrderBy));
    if (orderBy >= 0) {
        s.tail = s.lines.mid(orderBy);
        s.lines = s.lines.mid(0, orderBy);
    }
    // The previous filter goes.
    const int where = lastMarkerLine(s.lines, QString::fromLatin1(kClausulaWhere));
    if (where >= 0) s.lines = s.lines.mid(0, where);

    // Counts across all rows, not per row, so each bound value gets a name of its own.
    int parametros = 0;
    for (int row = 0; row < Q_Criterio->recordCount(); ++row) {
        // Only the query's own columns may be named in the statement.
        const int fi = mtable->fieldIndex(textAt(*Q_Criterio, row, Campo));
        if (fi < 0) throw CriterioInvalido{};
        const db::FieldDef& def = mtable->fieldDefs()[fi];
        // Takes the name from the query's own definition instead of the text in the row.
        const QString coluna = quotedIdentifier(def.name);
        const QString op = textAt(*Q_Criterio, row, Operador);
        const QString v1 = textAt(*Q_Criterio, row, Valor1);
        const QString v2 = textAt(*Q_Criterio, row, Valor2);

        // Stores one value and returns its placeholder, for example ":CRITERIO_FILTRO_1" for the
        // first. For a date column the text has to parse as a date; a LIKE pattern with its % sign
        // does not, so the three pattern operators end in the date message there.
        auto bind = [&](const QString& text) {
            const QString name = QStringLiteral("CRITERIO_FILTRO_%1").arg(++parametros);
            s.params.insert(name, parameterValue(def.type, text));
            return QLatin1Char(':') + name;
        };
        // The server converts numbers to text for a LIKE, as the plant's
        // Oracle database did on its own.
        auto like = [&](const QString& pattern) {
            // With "INICIADO" and the value 12, an integer column gives CAST(column AS text) LIKE
            // :CRITERIO_FILTRO_1 with "12%" bound to it.
            const bool numeric = def.type == db::FieldType::Integer || def.type == db::FieldType::Float;
            return (numeric ? QStringLiteral("CAST(%1 AS text)").arg(coluna) : coluna) + QStringLiteral(" LIKE ")
                + bind(pattern);
        };

        static const QHash<QString, QString> comparisons = {
            {QStringLiteral("IGUAL"), QStringLiteral("=")},       {QStringLiteral("DIFERENTE"), QStringLiteral("<>")},
            {QStringLiteral("MAIOR"), QStringLiteral(">")},       {QStringLiteral("MAIOR IGUAL"), QStringLiteral(">=")},
            {QStringLiteral("MENOR"), QStringLiteral("<")},       {QStringLiteral("MENOR IGUAL"), QStringLiteral("<=")}};
        QString condition;
        if (comparisons.contains(op)) {
            condition = coluna + ' ' + comparisons.value(op) + ' ' + bind(v1);
        } else if (op == QLatin1String("INICIADO")) {
            condition = like(v1 + '%');
        } else if (op == QLatin1String("FINALIZADO")) {
            condition = like('%' + v1);
        } else if (op == QLatin1String("CONTENDO")) {
            condition = like('%' + v1 + '%');
        } else if (op == QLatin1String("ENTRE")) {
            // Bound in a statement of its own so that the lower bound gets the lower number; two
            // calls inside one concatenation could run in either order.
            const QString first = bind(v1);
            condition = coluna + QStringLiteral(" BETWEEN ") + first + QStringLiteral(" AND ") + bind(v2);
        } else if (op == QLatin1String("DENTRO")) {
            QStringList items;
            // Each element becomes a separate parameter: "A,B,C" in the first row gives IN
            // (:CRITERIO_FILTRO_1, :CRITERIO_FILTRO_2, :CRITERIO_FILTRO_3).
            for (const QString& e : listElements(v1)) items << bind(e);
            condition = coluna + QStringLiteral(" IN (") + items.join(QStringLiteral(", ")) + ')';
        } else if (op == QLatin1String("NULO")) {
            condition = coluna + QStringLiteral(" IS NULL");
        } else {
            // Reached when the operator is blank or not in the list.
            throw CriterioInvalido{};
        }

        if (row == 0) {
            // The marker line lets the next rebuild find and remove this block. "WHERE " gets its
            // own line so that the lines after it are conditions and nothing else.
            s.lines << QString::fromLatin1(kClausulaWhere) << QStringLiteral("WHERE ");
        } else {
            // The first row's connector is never used.
            condition.prepend(textAt(*Q_Criterio, row, Conector) == QLatin1String("OU") ? QStringLiteral("OR ")
                                                                                          : QStringLiteral("AND "));
        }
        // One line per row is what check() counts on. No brackets are added between rows, so SQL
        // precedence applies: A, OU B, E C reads as A OR (B AND C).
        s.lines << condition;
        ++s.conditions;
    }
    return s;
}

bool TF_FiltroGlobal2::check(const Statement& s)
{
    // The conditions are the last lines; bracketed, an OR among them cannot
    // get around the false condition that keeps the check from fetching rows.
    QStringList test = s.lines;
    if (s.conditions > 0) {
        // With SELECT, FROM, marker, WHERE and two conditions there are 6 lines, so the bracket
        // goes in at index 4, just before the first condition. The server then sees WHERE ( c1 OR
        // c2 ) AND 1 = 0.
        test.insert(test.size() - s.conditions, QStringLiteral("("));
        test << QStringLiteral(")") << QStringLiteral("AND 1 = 0");
    } else {
        // Without conditions rebuild() has added no WHERE line, so the false condition brings its
        // own.
        test << QStringLiteral("WHERE 1 = 0");
    }
    QryTeste->close();
    QryTeste->setSql(test);
    // Drops parameters left over from the previous check, whose statement may have had more
    // conditions.
    QryTeste->clearParams();
    for (auto it = ParametersValues.cbegin(); it != ParametersValues.cend(); ++it) QryTeste->setParam(it.key(), *it);
    // Set after the saved values on purpose: a saved CRITERIO_FILTRO_1 from an earlier filter is
    // replaced by the new value of the same name.
    for (auto it = s.params.cbegin(); it != s.params.cend(); ++it) QryTeste->setParam(it.key(), *it);
    // A failing check inside the caller's transaction must not abort it.
    db::Savepoint savepoint(*QryTeste->connection());
    try {
        // Opening makes the server parse the statement and resolve its types. A failure is
        // reported as false, and the user sees the general criterion message without the server's
        // own text.
        QryTeste->open();
        QryTeste->close();
        savepoint.release();
        return true;
    } catch (const std::exception&) {
        QryTeste->close();
        return false;
    }
}

void TF_FiltroGlobal2::apply(db::Query* mtable, const Statement& s)
{
    // The ORDER BY block returns only here; the test does without it because conditions have to be
    // the last lines there.
    mtable->setSql(s.lines + s.tail);
    for (auto it = ParametersValues.cbegin(); it != ParametersValues.cend(); ++it) mtable->setParam(it.key(), *it);
    for (auto it = s.params.cbegin(); it != s.params.cend(); ++it) mtable->setParam(it.key(), *it);
    mtable->open();
    // Set last, so an exception while reopening leaves it false.
    OK = true;
}
