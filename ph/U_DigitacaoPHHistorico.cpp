// Change history of the focused half ("F9-Histórico").
#include "ph/U_DigitacaoPHDetalhe.h"

void TF_DigitacaoPHDetalhe::btnHistoricoClick() {}
