#pragma once
#include "framework/C_Form5.h"
#include "ph/U_CalibracaoPH.h"

#include <QDateTime>
#include <QVariant>
#include <QVector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

SituacaoCalibracaoPH LeSituacaoCalibracaoPH(const QVariant& codigoEmpresa);
// The company's buffers' values by temperature, as the server judges with them.
TabelaTampoesPH LeTabelaTampoesPH(const QVariant& codigoEmpresa);

// "Calibração do Medidor de pH": the operator picks the meter from the plant's list, puts
// the probe in each of the company's buffers at the room's temperature; the meter's reading
// fills that buffer's box (or it is typed), each buffer's value at the temperature, the slope,
// offset and verdict show as the boxes fill, and "&Gravar" records the calibration on the
// server. Ticked as a check, one buffer is read (the neutral one when the company uses it) and
// a failed check lists the halves to measure again.
class TF_DigitacaoPHCalibracao : public TF_Single_Form5 {
    Q_OBJECT
public:
    TF_DigitacaoPHCalibracao(QWidget* parent, const QVariant& codigoEmpresa);

    // Numbered texts (the base screens use the numbers below 100).
    enum Textos { IDS_Tampao = 100, IDS_Aprovada, IDS_Reprovada, IDS_Incompleta, IDS_Regra, IDS_SemTabela };

    // The plant's meters by serial (typed when the company lists none).
    QComboBox* cbxInstrumento = nullptr;
    QCheckBox* chkVerificacao = nullptr;
    QVector<QLabel*> lblTampao;
    QVector<QLabel*> lblEsperado;   // the buffer's value at the temperature
    QVector<QLineEdit*> edtLeitura;
    QLineEdit* edtTemperatura = nullptr;
    QLineEdit* edtConjunto = nullptr;
    QLineEdit* edtLote = nullptr;
    QLabel* txtInclinacao = nullptr;
    QLabel* txtDesvio = nullptr;
    QLabel* txtResultado = nullptr;
    QLabel* lblRegra = nullptr;
    QToolButton* btnGravar = nullptr;
    // The list of the company's latest failed check that still has halves to measure again.
    QToolButton* btnRemedicao = nullptr;
    QVariant idVerificacaoPendente;
    void btnRemedicaoClick();

    // The company's buffers, in the order the operator reads them, and its rule.
    const QVector<double>& tampoes() const { return m_tampoes; }
    const RegraCalibracaoPH& regra() const { return m_regra; }
    bool verificacao() const;
    // The rows read: every buffer for a calibration, one for a check.
    QVector<int> linhasLidas() const;
    // A meter reading: fills the first box still empty (none: it is not taken).
    void LeituraMedidor(double valor);
    // The temperature the meter sent with a reading: taken as the meter's until the operator
    // types one.
    void TemperaturaMedidor(double celsius);
    bool temperaturaDoMedidor() const { return m_temperaturaDoMedidor; }
    std::optional<double> temperatura() const;
    // The rows read with their buffers' values at the temperature; nothing while a box or the
    // temperature is empty or unreadable, or the tables do not cover the temperature.
    std::optional<std::vector<PontoCalibracaoPH>> pontos() const;
    // Slope, offset and verdict of a calibration as filled.
    std::optional<ResultadoCalibracaoPH> resultado() const;
    // Error and verdict of a check as filled.
    std::optional<ResultadoVerificacaoPH> resultadoVerificacao() const;
    void btnGravarClick();
    // The record "&Gravar" wrote (null until then).
    QVariant idCalibracao;

private:
    void mostraResultado();
    // A box's number (comma or point), nothing when it does not read.
    static std::optional<double> leNumero(const QLineEdit* edit);

    QVariant m_empresa;
    QVector<double> m_tampoes;
    RegraCalibracaoPH m_regra;
    TabelaTampoesPH m_tabela;
    bool m_temperaturaDoMedidor = false;
};
