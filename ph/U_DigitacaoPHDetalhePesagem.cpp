// Weighing on the pH session detail. Until the scale is wired the weighing
// group and its commands stay hidden and a label only locates its half.
#include "ph/U_DigitacaoPHDetalhe.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

void TF_DigitacaoPHDetalhe::CriaPesagem() {}

void TF_DigitacaoPHDetalhe::HabilitaPesagem(bool)
{
    grbPesagem->hide();
    for (QToolButton* b : {btnAbrirPesagem, btnEstorno, btnBaixarCarcaca, btnBalanca}) setCommandVisible(b, false);
    btnConfirma->hide();
}

void TF_DigitacaoPHDetalhe::LimpaPesagem()
{
    v_erro = false;
    lblMensagem->clear();
    leuEtiqueta = false;
    if (edtCodBar->isVisible() && edtCodBar->isEnabled()) edtCodBar->setFocus();
}

void TF_DigitacaoPHDetalhe::PesoAbateBanda(int, qlonglong) {}

void TF_DigitacaoPHDetalhe::FechaPortasBalanca() {}
