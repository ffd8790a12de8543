#pragma once
#include "framework/C_EntryGrid5.h"

#include <QVariant>
#include <functional>

class QComboBox;
class QDateEdit;
class QTableView;
class QToolButton;

// Toolbar commands of the pH screens carry long captions: as wide as their text.
void larguraDoTexto(QToolButton* comando);

// A grid column of the pH screens, its title in the three languages.
struct ColunaTraduzida {
    QString field;
    ui::Texts titulo;
    bool editable = false;
    bool checkBox = false;
    QString displayFormat;
    int width = 0;
};
// Gives the grid these columns, titled in the active language, and titles
// them again at each language change of the screen.
void defineColunas(ui::ScreenTranslation& siLang, db::DatasetModel* grade, const QVector<ColunaTraduzida>& colunas);
// Reads ds again from the server; rows whose key column had the mark column at 1 get
// their mark back (the screen's ticks are not server data). If reopening fails, the
// dataset is left open all the same and the error passes on.
void reabreMantendoMarcas(db::Dataset& ds, const QString& chave, const QString& marca);
// Keeps a screen's rows true across a lost database session: the row the
// operator is on is followed and, once a lost session is back,
// whatever was cached and not stored is dropped, the rows are read again from
// the server (marks kept) and the operator is back on that row.
void releAposReconexao(QWidget* tela, db::Dataset& ds, const QString& chave, const QString& marca);
// Adds a step to the screen's language change, after those already there
// (texts that are not control properties: grid titles, captions by state).
void aoTrocarIdioma(ui::ScreenTranslation& siLang, std::function<void(int language)> passo);

// The pH session list of one production line and slaughter date: the
// chamber sessions the server generates, their header data (maturation,
// release), the marks for printing, and the detail screen for pH entry.
class TF_DigitacaoPH : public TF_EntryGrid5 {
    Q_OBJECT
public:
    explicit TF_DigitacaoPH(QWidget* parent = nullptr);

    int preenchido = 0;        // 1 while printing the filled sheet
    QString bkpSQL;            // report statement as designed (sheets)
    QVariant empresaLinha;     // company of the selected line

    db::Query* Q_LinhaProducao = nullptr;
    db::Query* Q_ValidaRegistroExpedidos = nullptr;
    db::Query* Q_ValidaRegistrosLiberados = nullptr;

    QComboBox* DBLookupComboBox1 = nullptr;   // production line
    QDateEdit* cxDateEdit1 = nullptr;         // slaughter date
    QTableView* cxGrid1 = nullptr;
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;

    // Moves the line chooser to a line (tests, demo); false when not listed.
    bool selecionaLinha(const QVariant& idLinhaProducao);
    void setColumnVisible(const QString& field, bool visible);
    bool columnVisible(const QString& field) const;

    // Opens the shipped/deboned check for a session; item 0 means every item.
    void abreValidaRegistroExpedidos(const QVariant& idSessao, const QVariant& idItem);

public slots:
    void FormShow() override;
    void FormClose() override;
    void B_LocalizaClick() override;
    void B_AlteraClick() override;
    void B_FiltroClick() override;     // collection sheet
    void B_PrintClick() override;      // filled sheet
    void MainTableAfterPost() override;
    // The current session as the server holds it now (after a refused save).
    void releSessao();
    void MainTableBeforePost();

    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();

    // Marks and checks shared by both print commands; the sheets come from
    // the sheet unit.
    void ImprimirPlanilha(int preenchido);

private:
    enum class Marca { Marcar, Desmarcar, Inverter };
    void marcaSessoes(Marca marca);
    void criaComandos();
    void criaGrade();
};
