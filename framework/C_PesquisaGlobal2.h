#pragma once
#include "framework/C_PesquisaGlobalBase.h"

// Earlier form of the lookup dialog: "&Pesquisar" always enabled, "Contendo"
// first, Enter in any search control searches, no confirmation on a single row.
class TF_PesquisaGlobal2 : public TPesquisaPorColuna {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);

    db::Query& Query() { return consulta(); }

    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);

    static QStringList operadores();

public slots:
    void TituloClick(int coluna) override;

protected:
    bool confirmaLinhaUnica() const override { return false; }
    bool buscaExigeTexto() const override { return false; }
    void teclaEnter(QWidget* origem) override;
};
