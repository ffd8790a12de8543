/*
 * Opens the caller's statement as derived table Q, with an optional first ordering, and returns
 * one column of the confirmed row through the inherited search and modal run.
 */
#include "framework/C_PesquisaGlobal5.h"

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : TPesquisaPorColuna(QStringLiteral("&Localizar"), operadoresPadrao(), parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    B_Tabela = addToolButton(QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"), QString());
    mostraComando(B_Tabela, false);
    resize(540, 438);
    instalaTeclado();
}

// ResultField and DefaultField count the statement's columns with a hidden ROWID included: for
// ROWID, NOME a ResultField of 1 returns ROWID and 2 returns NOME.
QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString& OrderField)
{
    // The caller's aliases become the column names that searching and ordering use.
    QStringList linhas{QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(") Q"), QString::fromLatin1(kClausulaWhere),
                       QString::fromLatin1(kClausulaOrderBy)};
    // A blank OrderField adds no line; otherwise it must name an output column of SQL.
    if (!OrderField.trimmed().isEmpty()) linhas << QStringLiteral("ORDER BY ") + quotedIdentifier(OrderField.trimmed());
    return abreParaValor(linhas, ResultField, DefaultField, DefaultOperator, Style);
}

void TF_PesquisaGlobal5::TituloClick(int coluna) { ordenaPorColuna(coluna); }
