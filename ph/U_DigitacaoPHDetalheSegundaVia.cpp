// Second copy of a carcass label from the pH session detail. Until the label
// printing is wired the command stays hidden.
#include "ph/U_DigitacaoPHDetalhe.h"

#include <QToolButton>

void TF_DigitacaoPHDetalhe::CriaSegundaVia()
{
    setCommandVisible(btnSegundaVia, false);
}
