#pragma once
#include "framework/C_PesquisaGlobalBase.h"
#include <optional>

class QCheckBox;

// Call record of the report lookup; back to these defaults after every use.
struct TParametrosPesquisa {
    QString Sql;
    QVariant ResultField = 1;        // 1-based among the data columns
    QVariant DefaultField = 2;       // 1-based among the data columns
    QVariant DefaultOperator = 3;    // 1-based in the operator list
    QString nomeCampoAtivo;          // column saying whether a row is active (1/0)
    pgStyle Style = pgWordSearch;
    bool utilizaMultiplasSelecao = false;   // first column SEL (1/0) marks rows
};

// Lookup dialog of the reports: optional multiple selection, an active /
// inactive filter, and the chosen values as a list of texts.
class TF_PesquisaGlobal5Report : public TPesquisaPorColuna {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);

    TParametrosPesquisa parametrosPesquisa;

    QCheckBox* CheckAtivos = nullptr;     // "Ativos"
    QCheckBox* CheckInativos = nullptr;   // "Inativos"
    QWidget* PanelSelecao = nullptr;      // bottom bar of the mark commands
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;

    db::Query& Query() { return consulta(); }

    // The chosen values as texts (caller fills parametrosPesquisa first);
    // no list when the user cancelled.
    std::optional<QStringList> Open();

public slots:
    void DBGrid1DblClick() override;
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();

protected:
    QStringList linhasDaPesquisa() override;
    QStringList condicoesAdicionais() override;
    bool podePesquisar() override;
    void aposAbrir() override;
    bool colunaOculta(const QString& campo) const override;

private:
    bool multipla() const { return parametrosPesquisa.utilizaMultiplasSelecao; }
    bool filtroAtivo() const { return !parametrosPesquisa.nomeCampoAtivo.isEmpty(); }
    int colunaAtivo();
    QStringList resultado();
    void marca(pesquisa::Marcacao modo);
};
