/*
 * Wraps the caller's statement as derived table Q and leaves the search, ordering and modal run to
 * the inherited abreParaValor and its helpers, while changing the operator order, the Enter key
 * and when a search may start.
 */
#include "framework/C_PesquisaGlobal2.h"

// DefaultOperator is a 1-based position in this list, so 1 means "Contendo" here but "Iniciado" in
// operadoresPadrao. Predicado recognises operators by these exact texts.
QStringList TF_PesquisaGlobal2::operadores()
{
    return {QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
            QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
            QStringLiteral(">="), QStringLiteral("<>")};
}

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : TPesquisaPorColuna(QStringLiteral("&Pesquisar"), operadores(), parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
    // The base constructor leaves the button disabled, and with buscaExigeTexto false its text
    // handler does not enable it.
    B_Localiza->setEnabled(true);
    resize(540, 438);
    instalaTeclado();
}

QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style)
{
    return abreParaValor({QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(") Q"), QString::fromLatin1(kClausulaWhere),
                          QString::fromLatin1(kClausulaOrderBy)},
                         ResultField, DefaultField, DefaultOperator, Style);
}

void TF_PesquisaGlobal2::TituloClick(int coluna) { ordenaPorColuna(coluna); }

void TF_PesquisaGlobal2::teclaEnter(QWidget* origem)
{
    if (origem && Panel1->isAncestorOf(origem)) {
        B_LocalizaClick();
        focaGrade();
    } else {
        B_OKClick();
    }
}
