#pragma once
#include "framework/C_Form5.h"

class QPrintDialog;
class QTableView;

// A single window for read-only consultations.
class TF_Consult_Form5 : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_Consult_Form5(QWidget* parent = nullptr);

    QToolButton* B_Localiza = nullptr;
    QToolButton* b_detalhe = nullptr;
    QToolButton* b_imprime = nullptr;
    QToolButton* b_grafico = nullptr;
    QPrintDialog* PrintDialog1 = nullptr;

    // Shows or hides a toolbar command through its toolbar entry.
    void setCommandVisible(QToolButton* button, bool visible);

public slots:
    // Only completes the pending edit; derived windows add the search.
    virtual void B_LocalizaClick();
    // Orders the grid's query by the clicked column, as the record editor does.
    virtual void CliqueTitulo(QTableView* grid, int Column);
};
