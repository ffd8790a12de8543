#pragma once
// A station without widgets: it owns the station's cycle and writes what the pH
// detail writes through TGravacaoMeia (the label's key and tare, the pH's
// window and origin, weighings, reversals and write-offs), on the module's
// connection; only the reading itself is a plain update here, where the
// detail saves it through its grid's row. What the screen would show as a message is kept in mensagens().
// Needs the module started and its session handed over (DBSync).
#include "devices/Rotinas.h"
#include "devices/U_RotinaBalanca.h"
#include "ph/CicloEstacao.h"
#include "ph/GravacaoMeia.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class EstacaoHeadless {
public:
    // The session's halves and the station's devices (the terminal record of `estacao`).
    EstacaoHeadless(const QString& sessao, const QString& estacao);

    void etiqueta(const QString& codigo);
    void leituraPh(const QString& pacote);
    void quadroBalanca(const QString& quadro);
    void tara(const QString& texto);
    void F1();
    void F5();
    void estorno(qlonglong registro, int banda);
    // Writes off the halves (item keys) with the shrink percentage, in the session's order, as the
    // write-off dialog does; `aberto` runs while the dialog is open, before the confirm.
    void baixa(const QVariantList& itens, double quebra, const std::function<void()>& aberto = {});
    void dispositivo(TCicloEstacao::Dispositivo d, bool ligado);

    QString textoTara() const { return m_textoTara; }
    const TCicloEstacao& ciclo() const { return m_ciclo; }
    const QStringList& mensagens() const { return m_mensagens; }
    void limpaMensagens() { m_mensagens.clear(); }

private:
    struct Item {
        QVariant id;
        qlonglong registro = 0;
        int banda = 0;
    };
    void recusa(const QString& mensagem);
    bool identifica(const QString& codigo);

    QString m_sessao;
    QString m_estacao;
    std::vector<Item> m_itens;
    TParametrizacaoPeriferico m_terminal;
    TBalanca m_balanca;
    TCicloEstacao m_ciclo;
    TGravacaoMeia m_gravacao;
    QString m_textoTara;
    double m_taraPadrao = 0;
    double m_phMinimo = 4.5, m_phMaximo = 8.0;
    QStringList m_mensagens;

public:
    // The anomaly group, as the detail does it for one focused half (item key): records the motive
    // for the half's carcass and band text at the pH check or at the chamber, or removes it there and
    // has the server classify the half again.
    void anomalia(const QVariant& item, const QString& motivo, bool pontoPh);
    void excluiAnomalia(const QVariant& item, const QString& motivo);

private:
    const Item* item(const QVariant& id) const;
    // "AB" for the whole carcass when the company keeps anomalies per carcass, else "A" / "B".
    QString bandaAnomalia(int banda);
    // The warning of a half whose lot left the chamber (shipped, deboned or cancelled), "" when none.
    QString recusaMeiaQueSaiu(const QVariant& item);
};
