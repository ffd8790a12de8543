#pragma once
#include "framework/C_Form5.h"

class QTableView;

// The pH session list. For now an empty list window: the sessions, their
// commands and the detail screen come with the pH screens.
class TF_DigitacaoPH : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_DigitacaoPH(QWidget* parent = nullptr);

    QTableView* cxGrid1 = nullptr;
};
