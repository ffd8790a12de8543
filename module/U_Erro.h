#pragma once
#include <QDialog>
#include <QString>
#include <exception>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;

// The error dialog: every error no screen handles ends in Translate, which
// shows the user the server's wording for it and keeps the technical text
// for support. Errors of on-line accounting show the accounting
// inconsistencies instead. Created once at module load (F_Erro) and reused.
class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;            // background
    QLabel* Image2 = nullptr;            // icon
    QPlainTextEdit* Memo1 = nullptr;     // the message shown
    QToolButton* SpeedButton1 = nullptr; // "&OK"
    QMenu* PopupMenu1 = nullptr;
    QAction* Copiarinformaestcnicas1 = nullptr;
    QAction* Fechar1 = nullptr;

    // Technical text of the last error shown.
    QString sMensagemTecnica;

    // The unhandled-error handler. A silent abort (db::Abort) shows nothing.
    void Translate(const std::exception& E);
    void Translate(const QString& message);

    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();
    // The text Copiarinformaestcnicas1Click puts on the clipboard.
    QString textoInformacoesTecnicas() const;

    // The user's wording for a technical text; the technical text itself
    // when the server cannot give one.
    static QString mensagemUsuario(const QString& tecnica);

private:
    void mostraInconsistenciasContabeis();
};
