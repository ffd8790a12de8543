#pragma once
#include "framework/C_Filter5.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class TF_DigitacaoPHDetalhe;
class TF_ImpressaoEtiquetasMensagem;
namespace db { class Query; }
namespace io { class ComDataPacket; class ComPort; }

// "Estorno Pesagem": reverses one weighing of the open session, by default
// the user's last one, or the one of a label read or typed, after refusing
// labels of other areas, read by deboning, cancelled or of another order.
class TF_DigitacaoPHDetalheEstorno : public TFilter5 {
    Q_OBJECT
public:
    explicit TF_DigitacaoPHDetalheEstorno(TF_DigitacaoPHDetalhe* detalhe);
    ~TF_DigitacaoPHDetalheEstorno() override;

    QString CodBarra;
    double idRegistroAbate = 0;
    double banda = 0;

    QLabel* lblFormaEntrada = nullptr;
    QRadioButton* rdbEntradaLeitor = nullptr;
    QRadioButton* rdbEntradaManual = nullptr;
    QRadioButton* rdbUltimaPesagem = nullptr;
    QRadioButton* rdbEtiqueta = nullptr;
    QLineEdit* edtEtiqueta = nullptr;
    QToolButton* btnPesquisar = nullptr;
    QGroupBox* grbDetalhes = nullptr;
    QLabel* lblProduto = nullptr;
    QLabel* lblDataProducao = nullptr;
    QLabel* lblQuantidade = nullptr;
    QLabel* lblSerie = nullptr;
    QLabel* lblPesoBruto = nullptr;
    QLabel* lblTara = nullptr;
    QLabel* lblPesoLiquido = nullptr;
    QLabel* lblLote = nullptr;
    QLabel* lblUsuario = nullptr;
    io::ComPort* ComPortLeitor = nullptr;
    io::ComDataPacket* ComDataPacketLeitor = nullptr;
    db::Query* Q_UltimaPesagem = nullptr;
    db::Query* Q_Etiqueta = nullptr;
    TF_ImpressaoEtiquetasMensagem* F_ImpressaoEtiquetasMensagem = nullptr;

    void FormShow();
    void rdbEntradaLeitorClick();
    void rdbEntradaManualClick();
    void rdbUltimaPesagemClick();
    void rdbEtiquetaClick();
    void edtEtiquetaExit();
    void ComDataPacketLeitorPacket(const QString& Str);
    void CarregaEtiqueta(double banda, double idRegistroAbate);
    void LimpaDetalhes();
    void FormClose();

    void SpeedButton2Click() override;
    bool FormKeyPress(QKeyEvent* event) override;
    void done(int resultado) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The open chamber session of the list screen.
    QVariant sessao() const;
    bool entradaManual() const;
    // The label's row refused for one of its reasons (message shown), or accepted.
    bool etiquetaEstornavel();

    TF_DigitacaoPHDetalhe* m_detalhe;
    bool m_fechando = false;
};
