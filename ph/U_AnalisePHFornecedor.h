#pragma once
#include "framework/C_Print_Form5.h"
#include "ph/AnalisePH.h"

class QComboBox;
namespace db { class Query; }

// The supplier feedback report: for one supplier and the analysis' period
// and filters, its lots, its halves, its pH distribution and its high-pH
// share against the plant's, and the trend of that share by day.
class TF_AnalisePHFornecedor : public TF_Print_Form5 {
    Q_OBJECT
public:
    explicit TF_AnalisePHFornecedor(QWidget* parent = nullptr);

    analiseph::Filtro filtro;   // the plant's halves; the supplier comes from the chooser
    QComboBox* cbFornecedor = nullptr;

    db::Query* Q_TotalFornecedor = nullptr;
    db::Query* Q_TotalPlanta = nullptr;
    db::Query* Q_Lotes = nullptr;
    db::Query* Q_FaixasFornecedor = nullptr;
    db::Query* Q_FaixasPlanta = nullptr;
    db::Query* Q_DiasFornecedor = nullptr;
    db::Query* Q_DiasPlanta = nullptr;

    // Lists the suppliers with halves in the period and chooses one.
    void carregaFornecedores(const QVariant& escolhido);
    // Opens the report's queries for the supplier chosen.
    void AbreConsultas();
    // The layout over the open queries.
    report::BandReport relatorio();

public slots:
    void B_VisualizaClick(QObject* Sender) override;
    void B_ImprimeClick(QObject* Sender) override;
};

// Opens the print options of the supplier feedback report and releases them afterwards.
void ImprimeRetornoFornecedor(QWidget* owner, const analiseph::Filtro& filtro, const QVariant& fornecedor);
