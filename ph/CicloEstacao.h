#pragma once
// The station's cycle on the pH detail: which half the devices work on, and
// which weight waits for F5. The screen forwards every device frame, key and
// command here and shows what it says; dialogs ask it. It holds no widget and
// reads no caption, so it runs the same without a screen.
//
//   event                        located half                  armed weight
//   -------------------------    --------------------------    ------------------------------------
//   etiquetaAceita(meia)         that half, by label           dropped; the half waits for a weight
//                                                              while the weighing is open
//   etiquetaRecusada()           none                          dropped; arms again only after the
//                                                              scale went below the minimum
//   meiaEscolhida(meia)          that half, where labels are   dropped
//                                typed (or the reader is lost)
//   entradaSemOrdem()            none                          dropped
//   quadroBalanca(bruto, ok)     kept                          armed by a stable frame above the
//                                                              minimum, once the scale was emptied,
//                                                              while a half waits
//   pesoAbate(liquido)           kept                          armed with the slaughter weight
//   taraAlterada(texto)          kept                          kept; the confirm takes the tare then
//   pesagemAberta/Fechada()      none                          dropped
//   dispositivoPerdido(Leitor)   none (the operator is told)   dropped
//   dispositivoPerdido(Balanca)  kept                          dropped
//   dispositivoVoltou(d)         kept                          kept
//   confirma() / confirmado()    kept for pH                   dropped; the half waits no more
//   dialogoAberto()              kept                          dropped; frames and F5 are ignored
//                                                              while a dialog holds the station
//   dialogoFechado()             kept                          dropped; the half waits no more
//   estornado() / baixado()      none (the dialog ends)        dropped
//   calibracaoLida(situacao)     kept                          kept; decides which readings are refused
//   calibracaoAberta()           none while open: the meter's  kept
//                                readings are the buffers'
//   calibracaoFechada()          as before it opened           kept
#include "ph/U_CalibracaoPH.h"

#include <QString>
#include <QVariant>
#include <optional>

// Weights travel to the server with the three decimals it stores, so gross = net + tare
// holds there exactly.
double PesoArredondado(double kg);

class TCicloEstacao {
public:
    enum class Dispositivo { Leitor, Medidor, Balanca };
    enum class Motivo { Nenhum, Etiqueta, Escolha };

    // A carcass half of the session: its item and how its label names it.
    struct Meia {
        QVariant item;   // ID_HIST_ABERTURA_CAMARA_ITEM
        qlonglong registroAbate = 0;
        int banda = 0;
        bool valida() const { return !item.isNull(); }
    };

    // What F5 stores: one frame's gross and the tare in force at the confirm.
    struct Pesagem {
        Meia meia;
        double bruto = 0;
        double tara = 0;
        double liquido = 0;
    };

    // ---- configuration (from the terminal record and the plant settings)
    // Labels come from a serial reader; without one (or with it lost) a row picked by hand counts.
    void setLeitorSerial(bool serial) { m_leitorSerial = serial; }
    // The scale arms above this weight and re-arms below it.
    void setPesoMinimo(double kg) { m_pesoMinimo = kg; }
    double PesoMinimoNovaPesagem() const { return m_pesoMinimo; }

    // ---- transitions
    void etiquetaAceita(const Meia& meia);
    void etiquetaRecusada();
    // A row picked by the operator; counts only where labels are not read by a working reader.
    void meiaEscolhida(const Meia& meia);
    // Frames of different devices were waiting together: their order is unknown, none counts.
    void entradaSemOrdem();
    // One scale frame; true when this frame armed the weight.
    bool quadroBalanca(double bruto, bool estavel);
    // The slaughter weight of the located half stands for the scale's net.
    void pesoAbate(double liquido);
    // The tare text as typed; "" when it reads (empty is no tare), else the refusal.
    QString taraAlterada(const QString& texto);
    void pesagemAberta();
    void pesagemFechada();
    // What the operator must be told, "" when nothing.
    QString dispositivoPerdido(Dispositivo d);
    void dispositivoVoltou(Dispositivo d);
    // The weighing F5 stores, or the refusal to show.
    struct Confirmacao {
        std::optional<Pesagem> pesagem;
        QString recusa;
    };
    Confirmacao confirma() const;
    void confirmado();
    void estornado();
    void baixado();
    void dialogoAberto();
    void dialogoFechado();
    void calibracaoLida(const SituacaoCalibracaoPH& situacao) { m_calibracao = situacao; }
    void calibracaoAberta() { m_calibrando = true; }
    void calibracaoFechada() { m_calibrando = false; }

    // ---- state
    // The half a meter reading goes to; invalid when no half is located.
    Meia meiaLeitura() const;
    Motivo motivo() const { return m_motivo; }
    // The half whose label waits for its weight.
    const Meia& meiaPesagem() const { return m_meiaPesagem; }
    // A half was identified by its label (or picked) and waits for its weight.
    bool Pesando() const { return m_meiaPesagem.valida(); }
    // The last label read located the half the devices work on.
    bool leuEtiqueta() const { return m_motivo == Motivo::Etiqueta && m_meia.valida(); }
    bool armado() const { return m_armado; }
    bool pesagemEstaAberta() const { return m_pesagemAberta; }
    bool emDialogo() const { return m_dialogo; }
    bool ligado(Dispositivo d) const { return m_ligado[int(d)]; }
    bool porEtiqueta() const { return m_leitorSerial && ligado(Dispositivo::Leitor); }
    // The scale's last frame and what it makes with the tare in force.
    double bruto() const { return m_bruto; }
    std::optional<double> tara() const { return m_tara; }
    QString recusaTara() const { return m_recusaTara; }
    double liquido() const { return m_bruto - m_tara.value_or(0); }
    const SituacaoCalibracaoPH& calibracao() const { return m_calibracao; }
    // The meter's readings go to its calibration, never to a half.
    bool calibrando() const { return m_calibrando; }
    // The refusal of a meter (or typed) pH by the calibration last read, "" when it is taken.
    QString recusaCalibracao(bool digitada) const { return RecusaCalibracaoPH(m_calibracao, digitada); }

private:
    void desarma();
    void soltaMeia();
    void fimDialogoSemMeia();

    bool m_leitorSerial = false;
    double m_pesoMinimo = 20;
    Meia m_meia;
    Motivo m_motivo = Motivo::Nenhum;
    Meia m_meiaPesagem;
    bool m_pesagemAberta = false;
    bool m_dialogo = false;
    bool m_armado = false;
    bool m_pesoDeAbate = false;
    // Nova_Pesagem: the scale went below the minimum since the last weight (or the weighing
    // opened), so a new weight may arm.
    bool m_novaPesagem = false;
    double m_bruto = 0;
    double m_valorArmado = 0;
    std::optional<double> m_tara = 0.0;
    QString m_recusaTara;
    bool m_ligado[3] = {true, true, true};
    SituacaoCalibracaoPH m_calibracao;
    bool m_calibrando = false;
};
