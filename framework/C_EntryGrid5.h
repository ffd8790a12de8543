#pragma once
#include "framework/C_Form5.h"
#include "framework/ClausulasSql.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Query.h"

#include <QStringList>

class QTableView;
class TF_FiltroGlobal2;
namespace ui { class DBGrid; }

// Reorders the query behind a grid over a db::DatasetModel by one of its
// columns and reopens it. Grids over anything else are left alone.
void orderGridByColumn(QTableView* grid, int column, const QString& direction, WhereMarkerRule rule);

// The result column name of a field of the dataset (as the server names it).
QString resultColumnName(const db::Dataset& dataset, const QString& field);

// The user's rights on the current screen, as the server reports them.
struct Permissoes {
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
};
// A non-zero `programa` becomes the session's current screen first, so the
// flags come from that screen's rights.
Permissoes readPermissions(int programa);

// ---- The browse screen

// Base of the list screens: the rows of MainTable in a grid under the
// standard toolbar, the kept filter criteria, commands enabled from the
// user's rights and from whether the list has rows, and ordering by a click
// on a column title. Derived screens supply the statement, the grid and the
// commands that the base leaves empty.
class TF_EntryGrid5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_EntryGrid5(QWidget* parent = nullptr);
    ~TF_EntryGrid5() override;   // closes MainTable

    // The list's rows, cached updates on "Data_Base"; its updateSql is the
    // screen's update object. DS_MainTable is the model a derived screen puts
    // on its grid after setting its columns.
    db::Query* MainTable = nullptr;
    db::DatasetModel* DS_MainTable = nullptr;
    // Filter criteria kept between uses of "&Filtro"; forgotten on close.
    db::MemoryTable* Q_Criterio_Filtro2 = nullptr;
    // Exists only while "&Filtro" runs.
    TF_FiltroGlobal2* F_FiltroGlobal2 = nullptr;

    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
    // The screen's program number (0 = none): its rights are read on show.
    int programa = 0;

    // The list's grid: a data grid, a grid view or a banded grid view (set
    // through the setters, after the grid got its model; they route its
    // title clicks and keep its current row on MainTable's cursor).
    ui::DBGrid* Grid = nullptr;
    QTableView* cxGridTV = nullptr;
    QTableView* cxGridBandTV = nullptr;
    void setGrid(ui::DBGrid* grid);
    void setGridTV(QTableView* view);
    void setGridBandTV(QTableView* view);

    QToolButton* B_Novo = nullptr;
    QToolButton* B_Altera = nullptr;
    QToolButton* B_Exclui = nullptr;
    QToolButton* B_Localiza = nullptr;
    QToolButton* B_Pesquisa_Principal = nullptr;
    QToolButton* B_Filtro = nullptr;
    QToolButton* B_Print = nullptr;
    QToolButton* B_Sair = nullptr;

    QMenu* PopupMenu1 = nullptr;
    QAction* Novo1 = nullptr;
    QAction* Altera1 = nullptr;
    QAction* Exclui1 = nullptr;
    QAction* Filtro1 = nullptr;
    QAction* Imprime1 = nullptr;
    QAction* Sair1 = nullptr;

    // Toolbar buttons are shown and hidden through their toolbar entries.
    bool commandVisible(QToolButton* button) const;
    void setCommandVisible(QToolButton* button, bool visible);

    // Off in the base: the Enter convention then applies only when no
    // control has the focus.
    void setKeyPreview(bool on);

    // Copies every row of `origem` into `destino`, which starts empty.
    static void CopiaCriterios(db::Dataset* destino, db::Dataset* origem);

public slots:
    virtual void FormShow();
    virtual void FormClose();
    virtual bool FormKeyPress(QKeyEvent* event);
    virtual void Ativa_Desativa_Botoes();

    // Run by MainTable's events; derived screens override them (calling the
    // base) instead of replacing the events.
    virtual void MainTableAfterOpen();
    virtual void MainTableAfterPost();
    virtual void MainTableAfterDelete();

    // Empty hooks for the derived screen.
    virtual void B_NovoClick() {}
    virtual void B_AlteraClick() {}
    virtual void B_ExcluiClick() {}
    virtual void B_LocalizaClick();
    virtual void B_FiltroClick();
    virtual void B_PrintClick();
    virtual void B_SairClick();

    // Ascending order by the clicked title of a data grid.
    virtual void CliqueTitulo(QTableView* grid, int Column);
    // Order by the clicked (now focused) column of a grid view, toggling
    // between ascending and descending.
    virtual void CliqueTituloCxGrid(QTableView* pGrid, int Column);

    void Novo1Click();
    void Altera1Click();
    void Exclui1Click();
    void Filtro1Click();
    void Imprime1Click();
    void Sair1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    QAction* addMenuItem(const QString& name, const QString& caption, const QKeySequence& shortcut,
                         void (TF_EntryGrid5::*handler)());
    void routeTitleClicks(QTableView* view, bool gridView);

    KeyPreview* m_keyPreview = nullptr;
};
