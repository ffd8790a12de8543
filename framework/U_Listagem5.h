#pragma once
#include "framework/U_Relatorio_Default5.h"

#include <QVector>

class QTableView;
namespace db { class Dataset; class DatasetModel; }
namespace ui { class DBGrid; }

// A listing page built at run time from the columns of a grid: one title
// label and one data field per column, side by side; the page turns to
// landscape for the first column that does not fit, and columns that do not
// fit even then are left out.
class TF_Listagem5 : public TF_Relatorio_Default5 {
public:
    TF_Listagem5();

    // A printed column: title label and data field share position and width
    // (pixels of the band).
    struct Coluna {
        QString titulo;
        int campo = -1;        // field index in the dataset
        QString formato;
        qreal esquerda = 0;
        qreal largura = 0;
        Qt::Alignment alinhamento = Qt::AlignLeft;
    };

    db::Dataset* DataSet = nullptr;   // the bound dataset
    QVector<Coluna> colunas;

    // From a data grid, a grid table view, or a banded view (visible columns only).
    void CriaRelatorio(ui::DBGrid* Grid);
    void CriaRelatorio(QTableView* cxGridTV);
    void CriaRelatorioBanded(QTableView* cxGridBDTV);

    report::BandReport relatorio() override;

protected:
    qreal alturaCabecalho() const override { return 66; }
    void desenhaCabecalho(report::Context& c, const QRectF& band) override;

private:
    enum class Forma { Grade, Visao, VisaoBandas };
    void cria(QTableView* view, Forma forma);
    void AdicionaColuna(const db::DatasetModel& model, int coluna, int larguraTela, Forma forma);
};
