#pragma once
#include "framework/C_Form5.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Query.h"

#include <QStringList>
#include <QVariantMap>

class QTableView;

// A filter criteria table: one row per condition, blank-padded texts
// conector (2), campo (30), operador (15), valor1 (40), valor2 (40). Rows
// live in memory only.
db::MemoryTable* newCriteriaTable(QObject* parent);

// "Filtro": the user composes conditions (connector, column, operator,
// values) that replace the WHERE block of a list's main query. The new
// statement is checked on the server before the list is reopened with it.
// Typed values reach the statement only as bound parameters, and a column
// can only be one of the query's own columns.
class TF_FiltroGlobal2 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_FiltroGlobal2(QWidget* parent = nullptr);

    static const QStringList Conectores;   // "E", "OU"
    static const QStringList Operadores;   // alphabetical

    db::MemoryTable* Q_Criterio = nullptr;
    db::DatasetModel* DS_Criterio = nullptr;
    // The repeating row editor: 8 rows of connector, column, operator, values.
    QTableView* DBCtrlGrid1 = nullptr;
    QWidget* DBNavigator1 = nullptr;
    QToolButton* DBNavigator1Insert = nullptr;
    QToolButton* DBNavigator1Delete = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QLabel* lblCriterio = nullptr;

    // Column names of the main query (the choices of the column box).
    QStringList Campos;
    QString CampoDefault;
    // The main query's parameter values while the dialog runs.
    QVariantMap ParametersValues;
    // The main query was rewritten and reopened.
    bool OK = false;
    // Runs only the check of the rebuilt statement.
    db::Query* QryTeste = nullptr;

    // Shows the dialog for the list's main query; on a confirmed, valid
    // criterion rewrites and reopens it. The caller reads OK.
    void Filtro(db::Query* MTable);

    // Whether a row's value boxes take input: the first one unless the
    // operator is "NULO", the second one only for "ENTRE".
    bool valor1Editavel(int row) const;
    bool valor2Editavel(int row) const;

public slots:
    void B_OKClick();
    void B_CancelaClick();
    void DBNavigator1InsertClick();
    void DBNavigator1DeleteClick();

private:
    struct Statement {
        QStringList lines;   // without the ORDER BY tail
        QStringList tail;
        QVariantMap params;  // new parameters of the conditions
        int conditions = 0;
    };
    Statement rebuild(db::Query* mtable, const QStringList& sql) const;
    bool check(const Statement& s);
    void apply(db::Query* mtable, const Statement& s);
    void takeFocusAway();
};
