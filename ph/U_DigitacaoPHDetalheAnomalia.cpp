// Anomalies of the focused carcass on the pH session detail.
#include "ph/U_DigitacaoPHDetalhe.h"

void TF_DigitacaoPHDetalhe::CriaAnomalias() {}

void TF_DigitacaoPHDetalhe::AbreAnomalias() {}
