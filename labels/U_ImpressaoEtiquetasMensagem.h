#pragma once
#include "platform/ui/Translation.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QLabel;
class QPushButton;
namespace io { class ComPort; }
namespace ui { class SoundPlayer; }

// A borderless message with "&Sim", "&OK" and "&Não" (callers hide the ones
// they do not need) and an error sound. resultado holds the last answer:
// 6 yes, 1 OK, 7 no (also Esc).
// In pallet assembly (montagem_pallet, set by the caller) every answer first
// throws away what the pallet-assembly barcode reader has received and not
// yet delivered, so a scan made while the message was up is not taken.
class TF_ImpressaoEtiquetasMensagem : public QDialog {
    Q_OBJECT
public:
    explicit TF_ImpressaoEtiquetasMensagem(QWidget* parent = nullptr);

    QLabel* Panel1 = nullptr;          // the message is its text
    QLabel* Label1 = nullptr;
    QPushButton* SpeedButton2 = nullptr;   // "&Sim"
    QPushButton* SpeedButton1 = nullptr;   // "&OK"
    QPushButton* SpeedButton3 = nullptr;   // "&Não"
    QAction* No2 = nullptr;                // Esc
    ui::SoundPlayer* PlayerErro = nullptr;
    // The buttons' captions in the three languages (the message is the caller's).
    ui::ScreenTranslation siLang{this};
    int resultado = 0;
    bool montagem_pallet = false;

    void SomErro();
    // The pallet-assembly barcode reader (not owned; may go away first).
    void setLeitorMontagemPallet(io::ComPort* leitor);
    io::ComPort* leitorMontagemPallet() const;

public slots:
    void SpeedButton2Click();
    void SpeedButton1Click();
    void SpeedButton3Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LimpaLeitorMontagemPallet();

    QPointer<io::ComPort> m_leitorMontagemPallet;
};
