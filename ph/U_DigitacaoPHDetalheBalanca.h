#pragma once
#include "framework/C_Form5.h"

class QComboBox;
class QGroupBox;
class TF_DigitacaoPHDetalhe;

// "Configuração Balança": the station's scale chosen from the detail
// screen's scales; the choice goes to the detail screen's balanca and to the
// station's choice file when the dialog closes.
class TF_DigitacaoPHDetalheBalanca : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_DigitacaoPHDetalheBalanca(TF_DigitacaoPHDetalhe* detalhe);

    QGroupBox* grbBalanca = nullptr;
    QComboBox* cmbBalancas = nullptr;

    void FormShow();
    // The list closed on a row: its key becomes the chosen scale.
    void cmbBalancasCloseUp(int indice);
    void FormClose();

    void done(int resultado) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TF_DigitacaoPHDetalhe* m_detalhe;
};
