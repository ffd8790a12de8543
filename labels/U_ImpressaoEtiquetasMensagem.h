#pragma once
#include <QDialog>

class QAction;
class QLabel;
class QPushButton;
namespace ui { class SoundPlayer; }

// A borderless message with "&Sim", "&OK" and "&Não" (callers hide the ones
// they do not need) and an error sound. resultado holds the last answer:
// 6 yes, 1 OK, 7 no (also Esc).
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
    int resultado = 0;

    void SomErro();

public slots:
    void SpeedButton2Click();
    void SpeedButton1Click();
    void SpeedButton3Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
