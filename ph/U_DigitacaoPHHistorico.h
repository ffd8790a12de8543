#pragma once
#include "framework/C_Form5.h"

namespace db { class DatasetModel; class Query; }
namespace ui { class DBGrid; }

// Read-only list of what was recorded on one carcass half and by whom: pH,
// anomalies, classification, weighings, reversals and write-offs, as the
// server wrote them.
class TF_DigitacaoPHHistorico : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_DigitacaoPHHistorico(QWidget* parent = nullptr);

    // Opens the history of the half (carcass key and band 1 or 2).
    void Abre(const QVariant& idRegistroAbate, const QVariant& banda, const QString& descricaoMeia);

    db::Query* Q_Historico = nullptr;
    db::DatasetModel* DS_Historico = nullptr;
    ui::DBGrid* grdHistorico = nullptr;

private:
    // The title names the half in the active language.
    void mostraTitulo();
    QString m_descricaoMeia;
};
