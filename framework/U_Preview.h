#pragma once
#include "platform/report/BandReport.h"
#include "platform/report/PageViewer.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrintDialog;
class QPrinter;
class QToolButton;

// The report preview: paging, page box, zoom list, the viewer keys, and
// printing of the report shown.
class TF_Preview : public QDialog {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* parent = nullptr);
    ~TF_Preview() override;

    QToolButton* B_Sair = nullptr;
    QToolButton* B_Imprime = nullptr;
    QToolButton* B_Salva = nullptr;   // shown for reports that offer saving as PDF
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

    // Attaches the report and shows the window modally. "&Imprime" prints
    // on the printer given (the settings the caller's print dialog keeps),
    // or on the station's default printer.
    int Execute(const report::BandReport& Report, QPrinter* impressora = nullptr);
    const report::BandReport& Report() const { return m_report; }

    // Generates the report into the viewer (once).
    void GeraRelatorio();
    void cbZoomChange(int index);
    void NumEdit1Exit();
    // Keys of the page box; true when handled.
    bool NumEdit1KeyDown(QKeyEvent* event);
    // Prints the pages shown, after the printer dialog.
    void B_ImprimeClick();
    // Saves the pages shown as a PDF file chosen by the user.
    void B_SalvaClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    report::BandReport m_report;
    QPrinter* m_impressora = nullptr;
    std::unique_ptr<QPrinter> m_impressoraPadrao;
};

// Lays nothing out again: shows the print dialog for these pages and, when
// accepted, prints the range and copies chosen on its printer.
void ImprimePaginas(QPrintDialog& dialogo, const std::vector<QPicture>& paginas, const QPageLayout& layout);
