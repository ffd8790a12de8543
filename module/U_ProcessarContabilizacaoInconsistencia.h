#pragma once
#include "framework/C_Form5.h"
#include "platform/report/BandReport.h"

#include <QString>

class QLabel;
class QTableView;
namespace db { class DatasetModel; class Query; }

// "Inconsistências Contábeis": the problems the accounting posting recorded,
// in a grid with a row count, and printed straight to the printer.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    db::Query* Q_Inconsistencia = nullptr;
    db::DatasetModel* DS_Inconsistencia = nullptr;
    QTableView* cxGrid1 = nullptr;
    QLabel* lblTotal = nullptr;          // grid footer under "Empresa"
    QToolButton* B_Imprime = nullptr;

    QString sEmpresaContabil;   // company shown on the report
    QString sPeriodoContabil;   // period shown on the report

    // When set, "&Imprime" writes this PDF file instead of using the printer.
    QString arquivoImpressao;

    void FormCreate() override;
    void B_ImprimeClick();

    // The report over the rows of Q_Inconsistencia.
    report::BandReport Relatorio() const;
    // The footer text: "Total:" and the row count with thousands separators.
    QString textoTotal() const;

private:
    void atualizaTotal();
};
