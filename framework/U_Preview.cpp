/*
 * Shows a report page by page in a modal window and prints or saves what is shown. Execute stores
 * the report and the printer before the window opens, because showing it starts GeraRelatorio,
 * which records the pages into the viewer. Printing and saving then take those recorded pages from
 * the viewer instead of laying the report out again. The page box is also the keyboard control: an
 * event filter on it turns its keys into scrolling and paging, and the viewer's pageChanged signal
 * keeps its number current.
 */
#include "framework/U_Preview.h"

#include "framework/C_Print_Form5.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/WaitCursor.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* botao(QWidget* parent, const QString& name, const QString& caption, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setMinimumHeight(50);
    b->setAutoRaise(true);
    return b;
}

// The order is tied to cbZoomChange and showEvent: indexes 0 to 2 are picked by position, and the
// entries after them must be a whole number followed by one "%", since their text is parsed.
const QStringList kZoom = {QStringLiteral("Largura da Página"), QStringLiteral("Página Inteira"),
                           QStringLiteral("Tamanho Normal"), QStringLiteral("10%"), QStringLiteral("25%"),
                           QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                           QStringLiteral("150%")};
constexpr int kScrollPage = 10;

} // namespace

TF_Preview::TF_Preview(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(QStringLiteral("Visualização"));
    setWindowState(Qt::WindowMaximized);

    auto* layout = new QVBoxLayout(this);
    auto* barra = new QHBoxLayout;
    layout->addLayout(barra);
    B_Sair = botao(this, QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));
    B_Imprime = botao(this, QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"));
    B_Salva = botao(this, QStringLiteral("B_Salva"), QStringLiteral("Salva &PDF"), QStringLiteral("Salvar o relatório em PDF"));
    // Stays hidden until Execute learns whether the report offers saving as PDF.
    B_Salva->setVisible(false);
    barra->addWidget(B_Sair);
    barra->addWidget(B_Imprime);
    barra->addWidget(B_Salva);

    auto* paginacao = new QGroupBox(QStringLiteral("Paginação"), this);
    auto* pl = new QHBoxLayout(paginacao);
    B_Primeira = botao(paginacao, QStringLiteral("B_Primeira"), QStringLiteral("|<"), QStringLiteral("Primeira página"));
    B_Anterior = botao(paginacao, QStringLiteral("B_Anterior"), QStringLiteral("<"), QStringLiteral("Página anterior"));
    NumEdit1 = new QLineEdit(paginacao);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setValidator(new QIntValidator(0, 999999, NumEdit1));
    NumEdit1->setAlignment(Qt::AlignCenter);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setMaximumWidth(60);
    B_Proxima = botao(paginacao, QStringLiteral("B_Proxima"), QStringLiteral(">"), QStringLiteral("Próxima página"));
    B_Ultima = botao(paginacao, QStringLiteral("B_Ultima"), QStringLiteral(">|"), QStringLiteral("Última página"));
    for (QWidget* w : {static_cast<QWidget*>(B_Primeira), static_cast<QWidget*>(B_Anterior),
                       static_cast<QWidget*>(NumEdit1), static_cast<QWidget*>(B_Proxima),
                       static_cast<QWidget*>(B_Ultima)})
        pl->addWidget(w);
    barra->addWidget(paginacao);

    auto* zoom = new QGroupBox(QStringLiteral("Zoom"), this);
    auto* zl = new QHBoxLayout(zoom);
    cbZoom = new QComboBox(zoom);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    cbZoom->addItems(kZoom);
    zl->addWidget(cbZoom);
    barra->addWidget(zoom);
    barra->addStretch();

    ppViewer1 = new report::PageViewer(this);
    layout->addWidget(ppViewer1, 1);
    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    layout->addWidget(L_Status);

    connect(B_Sair, &QToolButton::clicked, this, &QDialog::reject);
    connect(B_Imprime, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_ImprimeClick(); }); });
    connect(B_Salva, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { B_SalvaClick(); }); });
    connect(B_Primeira, &QToolButton::clicked, ppViewer1, &report::PageViewer::firstPage);
    connect(B_Anterior, &QToolButton::clicked, ppViewer1, &report::PageViewer::priorPage);
    connect(B_Proxima, &QToolButton::clicked, ppViewer1, &report::PageViewer::nextPage);
    connect(B_Ultima, &QToolButton::clicked, ppViewer1, &report::PageViewer::lastPage);
    // `activated` is emitted for a choice made by the user, not for setCurrentIndex, so the
    // selection made in showEvent does not run cbZoomChange.
    connect(cbZoom, &QComboBox::activated, this, &TF_Preview::cbZoomChange);
    connect(ppViewer1, &report::PageViewer::pageChanged, this,
            [this](int page) { NumEdit1->setText(QString::number(page)); });
    connect(ppViewer1, &report::PageViewer::statusChanged, L_Status, &QLabel::setText);
    // Without this filter the box would keep its keys to itself, and neither the viewer keys nor
    // the jump on leaving the box would work.
    NumEdit1->installEventFilter(this);

    PopupMenu1 = new QMenu(this);
    auto item = [this](const QString& caption, const QKeySequence& key, auto handler) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        // The action is added to the window as well as to the menu, so its shortcut works while
        // the menu is closed.
        addAction(a);
        connect(a, &QAction::triggered, this, handler);
    };
    // Goes through the button, so the shortcut runs the same guarded handler as a click.
    item(QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { B_Imprime->click(); });
    item(QStringLiteral("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
        NumEdit1->setFocus();
        NumEdit1->selectAll();
    });
    item(QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { cbZoom->setFocus(); });
    item(QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape), [this] { reject(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });
}

TF_Preview::~TF_Preview() = default;

int TF_Preview::Execute(const report::BandReport& Report, QPrinter* impressora)
{
    m_report = Report;
    // The printer is borrowed, not owned: the caller must keep it alive while this window can
    // print. With null, B_ImprimeClick creates one at the first print.
    m_impressora = impressora;
    B_Salva->setVisible(m_report.previewSavesPdf);
    return ui::interaction().runModal(this);
}

void TF_Preview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Cleared at each showing, so a window executed again records its new report. Setting the
    // focus below may already generate it through eventFilter; the direct call after it then
    // returns at once.
    Executed = false;
    cbZoom->setCurrentIndex(m_report.previewWholePage ? 1 : 0);
    NumEdit1->setFocus();
    // Offscreen or without window activation the box gets no focus event.
    GeraRelatorio();
}

void TF_Preview::GeraRelatorio()
{
    if (Executed)
        return;
    // Set before the work starts, so a call that arrives while the report is being recorded, such
    // as one from a focus event, does not start it a second time.
    Executed = true;
    ui::WaitCursor espera;
    ppViewer1->setPages(m_report.record(), m_report.pageLayout());
    ppViewer1->setZoom(m_report.previewWholePage ? report::PageViewer::ZoomMode::WholePage
                                                 : report::PageViewer::ZoomMode::PageWidth);
    L_Status->setText(ppViewer1->statusText());
}

void TF_Preview::cbZoomChange(int index)
{
    using Z = report::PageViewer::ZoomMode;
    switch (index) {
    case 0: ppViewer1->setZoom(Z::PageWidth); break;
    case 1: ppViewer1->setZoom(Z::WholePage); break;
    case 2: ppViewer1->setZoom(Z::Percent, 100); break;
    // Drops the percent sign and parses the rest: index 6, "75%", becomes 75.
    default: ppViewer1->setZoom(Z::Percent, cbZoom->itemText(index).chopped(1).toInt()); break;
    }
    // The scrolling and paging keys are handled in the page box, so the focus returns there after
    // a zoom choice.
    NumEdit1->setFocus();
}

void TF_Preview::NumEdit1Exit()
{
    bool ok = false;
    const int page = NumEdit1->text().toInt(&ok);
    // Text that is not a number, such as an empty box, moves nothing. Either way the box is then
    // rewritten from the viewer, so it shows the page really displayed and not what was typed.
    if (ok)
        ppViewer1->gotoPage(page);
    NumEdit1->setText(QString::number(ppViewer1->currentPage()));
}

// A key answered with true is consumed by eventFilter and does not reach the box, so Home and End
// move the page instead of the text cursor. Digits and other editing keys return false and are
// typed as usual. Ctrl matters for Home and End alone: with it they change page, without it they
// scroll within the view.
bool TF_Preview::NumEdit1KeyDown(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: NumEdit1Exit(); return true;
    case Qt::Key_PageUp: ppViewer1->scrollSteps(-kScrollPage); return true;
    case Qt::Key_PageDown: ppViewer1->scrollSteps(kScrollPage); return true;
    case Qt::Key_Home:
        ctrl ? ppViewer1->firstPage() : ppViewer1->scrollToTop();
        return true;
    case Qt::Key_End:
        ctrl ? ppViewer1->lastPage() : ppViewer1->scrollToBottom();
        return true;
    case Qt::Key_Up: ppViewer1->scrollSteps(-1); return true;
    case Qt::Key_Down: ppViewer1->scrollSteps(1); return true;
    default: return false;
    }
}

bool TF_Preview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == NumEdit1) {
        // Focus events are acted on but still passed on, because the line edit needs them for its
        // own cursor and selection.
        if (event->type() == QEvent::FocusIn)
            GeraRelatorio();
        else if (event->type() == QEvent::FocusOut)
            NumEdit1Exit();
        else if (event->type() == QEvent::KeyPress && NumEdit1KeyDown(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Preview::B_ImprimeClick()
{
    // Makes sure there are pages to print even when the handler is called before the window was
    // shown.
    GeraRelatorio();
    if (!m_impressora) {
        // Kept in a member, not in a local: m_impressora goes on pointing to it, so a second print
        // from this window starts from the settings chosen in the first.
        m_impressoraPadrao = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_impressora = m_impressoraPadrao.get();
    }
    QPrintDialog dialogo(m_impressora, this);
    ImprimePaginas(dialogo, ppViewer1->pages(), ppViewer1->pageLayout());
}

void TF_Preview::B_SalvaClick()
{
    GeraRelatorio();
    QFileDialog dialogo(this, QStringLiteral("Salvar"));
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    dialogo.setNameFilters({QStringLiteral("PDF (*.pdf)"), QStringLiteral("Todos os arquivos (*)")});
    dialogo.setDefaultSuffix(QStringLiteral("pdf"));
    if (ui::interaction().runModal(&dialogo) != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return;
    const QString arquivo = dialogo.selectedFiles().constFirst();
    // A refusal ends the save before anything is written; the user has to press the button again
    // to choose another name.
    if (!podeSobrescrever(arquivo))
        return;
    ui::WaitCursor espera;
    report::savePagesAsPdf(ppViewer1->pages(), ppViewer1->pageLayout(), arquivo);
}

void ImprimePaginas(QPrintDialog& dialogo, const std::vector<QPicture>& paginas, const QPageLayout& layout)
{
    dialogo.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // The upper limit is at least 1, because an empty report would otherwise ask for the invalid
    // range 1 to 0. Three pages give 1 to 3.
    dialogo.setMinMax(1, std::max(1, int(paginas.size())));
    if (ui::interaction().runModal(&dialogo) != QDialog::Accepted)
        return;
    ui::WaitCursor espera;
    // The printer is taken from the dialog, since that is the object on which the accepted copies
    // and page range were set.
    report::printPages(paginas, layout, *dialogo.printer());
}
