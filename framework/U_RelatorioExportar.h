#pragma once
#include "framework/C_Consult_Form5.h"
#include "platform/report/BandReport.h"

class QComboBox;
class QLineEdit;
class TF_Print_Form5;
namespace db { class Dataset; }

// Chooses the format and the file of an export and writes it.
class TF_RelatorioExportar : public TF_Consult_Form5 {
    Q_OBJECT
public:
    explicit TF_RelatorioExportar(QWidget* parent = nullptr);
    ~TF_RelatorioExportar() override;

    db::Dataset* Q_Registro = nullptr;
    report::BandReport ppRelatorio;
    int NumeroTotalColunas = 0;

    QToolButton* B_Salvar = nullptr;
    QComboBox* Formato = nullptr;     // "Excel", "PDF"
    QLineEdit* caminho = nullptr;
    QToolButton* B_Procurar = nullptr;

public slots:
    void B_SalvarClick();
    void B_ProcurarClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TF_Print_Form5* m_exportacao = nullptr;   // never shown; its export routines do the work
};
