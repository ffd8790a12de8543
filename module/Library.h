#pragma once
#include <QDateTime>
#include <QPointer>
#include <functional>

class TF_PesquisaGlobal;
class TF_PesquisaGlobal2;
class TF_PesquisaGlobal5;
class TF_PesquisaGlobal5Report;
class TF_Erro;
class TDataModule_Library;
class TF_DigitacaoPH;
class TF_AnalisePH;

// Module-wide objects: created at load in this order, released by LibExit
// in the same order.
extern TF_PesquisaGlobal* F_PesquisaGlobal;
extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
extern TF_Erro* F_Erro;
extern TDataModule_Library* DataModule_Library;
// The pH session list opened by the last Ex_F_DigitacaoPH.
extern QPointer<TF_DigitacaoPH> F_DigitacaoPH;
// The pH analysis opened by the last Ex_F_AnalisePH.
extern QPointer<TF_AnalisePH> F_AnalisePH;

// Display and parsing format of short dates.
inline constexpr const char* ShortDateFormat = "dd/MM/yyyy";

// Start-up at load and its counterpart; LibExit calls the latter.
void ModuleStartup();
bool ModuleStarted();

// The workstation clock used by the clock check (tests replace it).
void setLocalClock(std::function<QDateTime()> clock);

extern "C" {
void DBSync(void* ignorado1, void* handle, void* ignorado2);
void Ex_F_DigitacaoPH(void* ignorado, unsigned char modal);
// The pH analysis over time, beside the pH list.
void Ex_F_AnalisePH(void* ignorado, unsigned char modal);
void LibExit();
}
