#pragma once
#include "platform/report/BandReport.h"

#include <QImage>
#include <QString>

// The default printable page: company logo and title on top, issue date and
// page number at the bottom; A4 portrait with 10 mm margins. Geometry is in
// the screen pixels the page was designed in (96 per inch).
class TF_Relatorio_Default5 {
public:
    TF_Relatorio_Default5();
    virtual ~TF_Relatorio_Default5() = default;

    static constexpr qreal kMmPorPixel = 25.4 / 96.0;
    static qreal mm(qreal pixels) { return pixels * kMmPorPixel; }

    QPageLayout::Orientation orientacao = QPageLayout::Portrait;
    QString QRLabel1 = QStringLiteral("Título do Relatório");   // title
    QImage QRImage1;                 // the logo as designed; the company's replaces it
    bool QRImage1Enabled = true;
    bool QRImage1Carregado = false;  // the once-only mark of the logo
    // Footer items after "Emissão:" move right on a landscape page.
    int deslocamentoRodape = 0;

    // Loads the company logo into the picture once, if it is enabled;
    // without one (or on error) the designed picture stays.
    void CarregaLogotipo();

    // Width of the detail band (the printable width) in pixels.
    qreal larguraBanda() const;

    // The page as a report; the derived page adds its bands.
    virtual report::BandReport relatorio();

protected:
    virtual qreal alturaCabecalho() const { return 56; }
    virtual void desenhaCabecalho(report::Context& c, const QRectF& band);
    virtual void desenhaRodape(report::Context& c, const QRectF& band);
    QString emissao;   // fixed when the report is built
};
