#pragma once
#include "framework/C_Form5.h"
#include "ph/U_CalibracaoPH.h"

#include <QDateTime>
#include <QVariant>
#include <QVector>

class QLabel;
class QLineEdit;

SituacaoCalibracaoPH LeSituacaoCalibracaoPH(const QVariant& codigoEmpresa);
// The refusal of a pH under that state ("" when it is taken): meter readings need a valid
// calibration, typed ones too unless the company allows them.
QString RecusaCalibracaoPH(const SituacaoCalibracaoPH& situacao, bool digitada);

// "Calibração do Medidor de pH": the operator puts the probe in each of the company's
// buffers; the meter's reading fills that buffer's box (or it is typed), the slope, offset
// and verdict show as the boxes fill, and "&Gravar" records the calibration on the server.
class TF_DigitacaoPHCalibracao : public TF_Single_Form5 {
    Q_OBJECT
public:
    TF_DigitacaoPHCalibracao(QWidget* parent, const QVariant& codigoEmpresa, const QString& medidor);

    // Numbered texts (the base screens use the numbers below 100).
    enum Textos { IDS_Tampao = 100, IDS_Aprovada, IDS_Reprovada, IDS_Incompleta, IDS_Regra };

    QLineEdit* edtMedidor = nullptr;
    QVector<QLabel*> lblTampao;
    QVector<QLineEdit*> edtLeitura;
    QLineEdit* edtTemperatura = nullptr;
    QLabel* txtInclinacao = nullptr;
    QLabel* txtDesvio = nullptr;
    QLabel* txtResultado = nullptr;
    QLabel* lblRegra = nullptr;
    QToolButton* btnGravar = nullptr;

    // The company's buffers, in the order the operator reads them, and its rule.
    const QVector<double>& tampoes() const { return m_tampoes; }
    const RegraCalibracaoPH& regra() const { return m_regra; }
    // A meter reading: fills the first buffer box still empty (none: it is not taken).
    void LeituraMedidor(double valor);
    // Slope, offset and verdict of the boxes as filled; nothing while one is empty or unreadable.
    std::optional<ResultadoCalibracaoPH> resultado() const;
    void btnGravarClick();
    // The calibration recorded by "&Gravar" (null until then).
    QVariant idCalibracao;

private:
    void mostraResultado();
    // A box's reading (comma or point), nothing when it does not read.
    static std::optional<double> leNumero(const QLineEdit* edit);

    QVariant m_empresa;
    QVector<double> m_tampoes;
    RegraCalibracaoPH m_regra;
};
