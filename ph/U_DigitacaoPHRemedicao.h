#pragma once
#include "framework/C_Print_Form5.h"

#include <QDateTime>
#include <QVariant>
#include <QVector>

class QLabel;
class QTableWidget;

// One half a failed check marked, with its re-reading when made.
struct MeiaRemedicaoPH {
    QDateTime dataAbate;
    QString camara;
    qlonglong registroAbate = 0;
    int banda = 0;
    double valorPH = 0;
    bool pendente = true;
    double valorReleitura = 0;
    QDateTime releitura;
};

// "Meias a Medir Novamente": the halves read under the calibration a failed check
// found wrong, each pending until it is read again; printed as the corrective list.
class TF_DigitacaoPHRemedicao : public TF_Print_Form5 {
    Q_OBJECT
public:
    TF_DigitacaoPHRemedicao(QWidget* parent, const QVariant& idVerificacao);

    // Numbered texts (the base screens use the numbers below 100): the columns, then the states.
    enum Textos { IDS_Abate = 100, IDS_Camara, IDS_Registro, IDS_Banda, IDS_PHLido, IDS_Situacao, IDS_Pendente, IDS_Relida,
                  IDS_Titulo, IDS_Contagem, IDS_Verificacao };

    QLabel* lblVerificacao = nullptr;
    QTableWidget* grdMeias = nullptr;
    const QVector<MeiaRemedicaoPH>& meias() const { return m_meias; }
    // The check as one line: when, station, meter, buffer, reading, its value and the error.
    QString verificacao() const;
    report::BandReport relatorio() const;

    void B_VisualizaClick(QObject* Sender) override;
    void B_ImprimeClick(QObject* Sender) override;

private:
    QStringList titulos() const;
    // Column texts of a half, as the screen and the printed list show them.
    QStringList colunas(const MeiaRemedicaoPH& meia) const;
    void mostraMeias();

    QVector<MeiaRemedicaoPH> m_meias;
    QStringList m_verificacao;   // the check's figures, as shown
};

// Shows the list of a check's halves (modal).
void MostraRemedicaoPH(QWidget* owner, const QVariant& idVerificacao);
