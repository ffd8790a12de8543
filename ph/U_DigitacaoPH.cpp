#include "ph/U_DigitacaoPH.h"
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

TF_DigitacaoPH::TF_DigitacaoPH(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_DigitacaoPH"));
    setWindowTitle(QStringLiteral("Digitação de PH"));
    resize(900, 560);
    cxGrid1 = new QTableView(ClientArea);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto* model = new QStandardItemModel(0, 4, cxGrid1);
    model->setHorizontalHeaderLabels({QStringLiteral("Câmara"), QStringLiteral("Abertura"),
                                      QStringLiteral("Maturada"), QStringLiteral("Liberada")});
    cxGrid1->setModel(model);
    ClientLayout->addWidget(cxGrid1);
}
