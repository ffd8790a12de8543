#pragma once
#include "platform/ui/Translation.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
namespace ui { class SoundPlayer; }

// "Mensagem": a message that, in its pH mode, also asks for the printer
// destination and the carcass pieces and halves to print. On "&OK" in pH
// mode the destination goes to *p_Porta and the ticks to vorta.clausula_in
// (key 1 pieces, key 2 halves as letters, key 3 halves as numbers).
// The destinations are the station names "PRN" .. "COM3", then the station's
// network printers ([ImpressorasRede] of PORT.INI) by name; an item's data
// (Qt::UserRole) is its destination, the tcp:// address for a network printer.
class TF_MensagemEtiqueta : public QDialog {
    Q_OBJECT
public:
    explicit TF_MensagemEtiqueta(QWidget* parent = nullptr);

    QFrame* pnlFundo = nullptr;
    QLabel* Panel1 = nullptr;         // the message is its text
    QComboBox* ComboBox1 = nullptr;   // destinations, hidden unless asked for
    ui::SoundPlayer* PlayerErro = nullptr;
    QFrame* pnlParametros = nullptr;
    QCheckBox* chkTraserio = nullptr;
    QCheckBox* chkPontaAgulha = nullptr;
    QCheckBox* chkDianteiro = nullptr;
    QCheckBox* chkBandaA = nullptr;
    QCheckBox* chkBandaB = nullptr;
    QFrame* pnlBottom = nullptr;
    QPushButton* SpeedButton1 = nullptr;  // "&OK"

    // The dialog's captions in the three languages (the message is the caller's).
    ui::ScreenTranslation siLang{this};

    bool p_DigitacaoPH = false;
    QString* p_Porta = nullptr;       // the pH detail screen's destination

    void TocaSomErroEtiqueta();
    bool ValidaPecaBanda();
    // Destination of the chosen item.
    QString PortaEscolhida() const;

public slots:
    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent* event) override;
};
