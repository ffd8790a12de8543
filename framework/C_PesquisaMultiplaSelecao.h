#pragma once
#include "framework/C_PesquisaGlobalBase.h"
#include <optional>

// Lookup for picking several rows at once: every row carries a mark (1/0) kept
// only in the dialog's memory; the caller receives the chosen values as texts.
// Created by its caller for one use.
class TF_PesquisaMultiplaSelecao : public TPesquisaPorColuna {
    Q_OBJECT
public:
    explicit TF_PesquisaMultiplaSelecao(QWidget* parent = nullptr);

    QAction* ToolButton2 = nullptr;   // toolbar separator; a caller may hide it
    QAction* Panel2 = nullptr;        // 1-pixel spacer; a caller may hide it
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;
    QTableView* cxGrid1DBTableView1 = nullptr;   // the grid

    db::Query& QueryConsulta() { return consulta(); }

    // ResultField and DefaultField count the caller's columns from 1; no list
    // when the user cancelled.
    std::optional<QStringList> Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                    const QString& OrderField = QString());

public slots:
    void DBGrid1DblClick() override {}   // a double click does nothing here
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();

protected:
    void aposAbrir() override;
    bool colunaOculta(const QString& campo) const override;
};
