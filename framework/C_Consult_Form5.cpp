/*
 * Builds a consultation window on the base form's toolbar and routes the search button to an
 * overridable method. The constructor creates the buttons and the print dialog. The chart button
 * starts hidden through setCommandVisible, and a derived window can show it the same way.
 */
#include "framework/C_Consult_Form5.h"

#include "framework/C_EntryGrid5.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/WaitCursor.h"

#include <QAction>
#include <QPrintDialog>
#include <QPrinter>

TF_Consult_Form5::TF_Consult_Form5(QWidget* parent)
    : TF_Single_Form5(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    B_Sair->setToolTip(QStringLiteral("Fechar a janela"));
    ToolBar1->addSeparator();
    B_Localiza = addToolButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                               QStringLiteral("Localiza um registro"));
    b_detalhe = addToolButton(QStringLiteral("b_detalhe"), QStringLiteral("&Detalhes"),
                              QStringLiteral("Exibir detalhes do item selecionado"));
    b_imprime = addToolButton(QStringLiteral("b_imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir os dados da consulta"));
    b_grafico = addToolButton(QStringLiteral("b_grafico"), QStringLiteral("&Gráfico"),
                              QStringLiteral("Exibir o gráfico da consulta"));
    setCommandVisible(b_grafico, false);
    // The lambda calls a virtual method, so a derived window's search runs without a new
    // connection.
    connect(B_Localiza, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_LocalizaClick(); }); });
    PrintDialog1 = new QPrintDialog(this);
    PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));
}

void TF_Consult_Form5::setCommandVisible(QToolButton* button, bool visible)
{
    // A widget inside a QToolBar is shown or hidden by the action that wraps it, so the loop looks
    // for that action. A button outside the toolbar changes nothing.
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == button)
            a->setVisible(visible);
}

void TF_Consult_Form5::B_LocalizaClick()
{
    if (QWidget* f = focusWidget())
        f->clearFocus();
}

void TF_Consult_Form5::CliqueTitulo(QTableView* grid, int Column)
{
    ui::WaitCursor espera;
    orderGridByColumn(grid, Column, QString(), WhereMarkerRule::WhenNoOrderBy);
}
