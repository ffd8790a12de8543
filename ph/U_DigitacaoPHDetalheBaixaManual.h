#pragma once
#include "framework/C_Form5.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TF_DigitacaoPHDetalhe;

// Whether the employee of a database user may write carcasses off by hand.
bool PermiteBaixaManual(const QString& usuario);

// The operator's wording of a failed statement (the error dialog's); the
// technical text goes to the clipboard for support.
QString MensagemErroOperador(const QString& tecnica);

// "Baixa de Carcaça Manual": the selected halves of the detail screen get
// their slaughter weight minus a shrink percentage as chilled weight, each in
// its own transaction, with a justification.
class TF_DigitacaoPHDetalheBaixaManual : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_DigitacaoPHDetalheBaixaManual(TF_DigitacaoPHDetalhe* detalhe);

    QLabel* lblFxCamara = nullptr;
    QLineEdit* edtPercQuebra = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* edtJustificativa = nullptr;
    QToolButton* btnConfirmar = nullptr;

    void btnConfirmarClick();
    void B_SairClick() override;

private:
    // Writes one half off; on a failure the half is left as the server holds it.
    void baixaItem(double percentual, double tara, const QString& justificativa);
    // Reads the items again after the write-off of the row falhou failed.
    void releItens(const QVariant& falhou);

    TF_DigitacaoPHDetalhe* m_detalhe;
};
