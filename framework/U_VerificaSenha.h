#pragma once
#include "framework/C_Filter5.h"
#include <memory>

class QLineEdit;
typedef struct pg_conn PGconn;

// Asks for a user name and a password and proves them by opening a second,
// separate database session with them. After a modal show, Conectou says
// whether the name in Usuario is a verified database user. The password
// lives only in its edit box and in the connection attempt.
class TF_VerificaSenha : public TFilter5 {
    Q_OBJECT
public:
    explicit TF_VerificaSenha(QWidget* parent = nullptr);
    ~TF_VerificaSenha() override;

    QLabel* Image1 = nullptr;     // key picture
    QLabel* Label1 = nullptr;     // "Digite o nome do usuário e a senha"
    QLabel* Label2 = nullptr;     // "Usuário"
    QLabel* Label3 = nullptr;     // "Senha"
    QLineEdit* Usuario = nullptr; // upper case
    QLineEdit* Senha = nullptr;   // lower case, masked
    bool Conectou = false;
    // Seconds a connection attempt may take before it counts as failed.
    int TempoLimiteConexao = 10;

    // The verification session ("Database_Senha") while it is open.
    PGconn* Database_Login() const { return m_login.get(); }

public slots:
    void FormShow();
    void SpeedButton2Click() override;
    // Key preview is off on this dialog.
    bool FormKeyPress(QKeyEvent*) override { return false; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Opens the verification session (m_login) or leaves it empty.
    void tentaConectar();
    struct FechaSessao {
        void operator()(PGconn* c) const;
    };
    std::unique_ptr<PGconn, FechaSessao> m_login;
    bool m_conectando = false;
};
