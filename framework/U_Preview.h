#pragma once
#include "platform/report/BandReport.h"
#include "platform/report/PageViewer.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

// The report preview: paging, page box, zoom list, the viewer keys, and
// printing of the report shown.
class TF_Preview : public QDialog {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* parent = nullptr);

    QToolButton* B_Sair = nullptr;
    QToolButton* B_Imprime = nullptr;
    QToolButton* B_Primeira = nullptr;
    QToolButton* B_Anterior = nullptr;
    QToolButton* B_Proxima = nullptr;
    QToolButton* B_Ultima = nullptr;
    QLineEdit* NumEdit1 = nullptr;
    QComboBox* cbZoom = nullptr;
    report::PageViewer* ppViewer1 = nullptr;
    QLabel* L_Status = nullptr;
    QMenu* PopupMenu1 = nullptr;

    // The report has been generated for the viewer.
    bool Executed = false;

    // Attaches the report and shows the window modally.
    int Execute(const report::BandReport& Report);
    const report::BandReport& Report() const { return m_report; }

    // Generates the report into the viewer (once).
    void GeraRelatorio();
    void cbZoomChange(int index);
    void NumEdit1Exit();
    // Keys of the page box; true when handled.
    bool NumEdit1KeyDown(QKeyEvent* event);
    void B_ImprimeClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    report::BandReport m_report;
};
