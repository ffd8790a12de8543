#pragma once
#include "framework/C_Form5.h"
#include "platform/db/Query.h"

#include <QPointer>
#include <QVector>
#include <functional>

class QTableView;

// A control saved by the lock of a window without update permission.
// SavedClass names its kind: "TSpeedButton" (toolbar button), "TMenuItem"
// (menu item) or "TDBGrid" (data grid). Entry 0 holds only the window's show
// handler.
struct TSavedObject {
    QPointer<QObject> SavedObject;
    QString SavedClass;
    bool Enabled = false;
    bool ReadOnly = false;
    std::function<void(QObject* Sender)> OnShow;
};
// Grows with the window, so every lockable control is saved whatever their number.
using TSavedObjects = QVector<TSavedObject>;

// Base of the modal record editors. The opener hands it its own main query
// through one of the entry routines; the editor edits the query's current
// row in place and saves inside a database transaction with a commit hook.
class TF_DetailGrid5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_DetailGrid5(QWidget* parent = nullptr);

    TSavedObjects SavedObjects;
    int SavedObjectsCount = 0;
    bool SaveObjectsNow = false;
    db::Query* MainTable = nullptr;
    // Focused on show; a derived screen sets it to its first field.
    QWidget* FirstTabField = nullptr;
    // Runs inside the transaction after the changes reached the database and
    // before the commit; the argument is true when deleting.
    std::function<void(bool Excluindo)> OnCommit;
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
    // The screen's program number (0 = none): its rights are read on entry.
    int programa = 0;

    // The window's show handler (FormShow unless a lock detached it).
    std::function<void(QObject* Sender)> OnShow;

    QToolButton* B_Novo = nullptr;
    QToolButton* B_Grava = nullptr;
    QToolButton* B_Sair = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Novo1 = nullptr;
    QAction* Grava1 = nullptr;
    QAction* Sair1 = nullptr;
    // For derived screens to attach to their inner grids; no handlers here.
    // While an attached grid has the focus its keys win over the window's
    // ("&Adiciona" and "&Novo" are both Ins); elsewhere the window's act.
    QMenu* PopupMenu2 = nullptr;
    QAction* Adiciona1 = nullptr;
    QAction* Modifica1 = nullptr;
    QAction* Exclui1 = nullptr;

    // Entry routines: each shows the editor modally and returns when it closes.
    void NovoRegistro(db::Query* MTable);
    void AlteraRegistro(db::Query* MTable);
    void ConsultaRegistro(db::Query* MTable);
    // Deletes the current row without showing the editor. Retorno is the
    // answer assumed when not asking (6 means yes); asking replaces it.
    void ExcluiRegistro(db::Query* MTable, bool Pergunta, int& Retorno);

    void Novo();
    void Altera();
    void Grava();
    void Cancela();
    void ExecutaOnExit();
    // Ascending order by a clicked column title of a grid on the editor.
    void CliqueTitulo(QTableView* grid, int Column);
    // Routes the title clicks of a grid (with its model set) to CliqueTitulo.
    void routeTitleClicks(QTableView* grid);
    // Gives PopupMenu2 to an inner grid: its context menu and its keys.
    void attachGridMenu(QWidget* grid);

    static constexpr int mrYes = 6;
    static constexpr int mrNo = 7;

public slots:
    virtual void FormShow(QObject* Sender);
    virtual void FormActivate();
    // Closing with pending changes; Fecha := false keeps the window open.
    virtual void FormClose(bool& Fecha);
    virtual bool FormKeyPress(QKeyEvent* event);
    virtual void B_NovoClick();
    virtual void B_GravaClick();
    virtual void B_SairClick();
    void Novo1Click();
    void Grava1Click();
    void Sair1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void done(int result) override;

private:
    QAction* addMenuItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& shortcut);
    void lePermissoes();
    void unlock();
    void lock();
    void showModal();
};
