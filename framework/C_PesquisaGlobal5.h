#pragma once
#include "framework/C_PesquisaGlobalBase.h"

// Lookup dialog of the pH screens: the caller's statement in a read-only grid,
// a one-column search, ordering by clicking a title, and the value of one
// column of the chosen row as result. A column named ROWID carries the row's
// identity (on this database a statement selects ctid::text or its key under
// that alias): it is neither shown nor searchable.
class TF_PesquisaGlobal5 : public TPesquisaPorColuna {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);

    QToolButton* B_Tabela = nullptr;   // kept hidden

    db::Query& Query() { return consulta(); }

    // Value of column ResultField (1-based) of the chosen row; null when cancelled.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString& OrderField = QString());

public slots:
    void TituloClick(int coluna) override;

protected:
    bool colunaOculta(const QString& campo) const override { return pesquisa::ehRowid(campo); }
};
