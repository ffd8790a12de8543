// The chamber temperature log of a pH session: typed readings and a logger's file.
#include "ph/U_DigitacaoPHTemperaturaCamara.h"
#include "module/U_Erro.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/TypedQuantity.h"
#include "platform/ui/WaitCursor.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableWidget>
#include <QToolButton>
#include <memory>

namespace {

// Keeps the temperature log of one session, fed by typed readings or by a text file with one
// reading per line. Both ways use the same two parsers and end in registra, which has the database
// store a single reading and returns an empty text on success or the refusal to show. The grid is
// filled from the database by mostraTemperaturas after storing, so it shows what the server holds
// rather than what was entered. A successful store also sets m_alterou, from which
// MostraTemperaturaCamara tells its caller whether anything changed.
constexpr int kCasasTemperatura = 1;
const QLocale kBr(QLocale::Portuguese, QLocale::Brazil);
const QString kFormatoDataHora = QStringLiteral("dd/MM/yyyy HH:mm");

} // namespace

// Tries the formats in turn and takes the first that fits the whole text; day comes before month
// in the slashed forms. Runs of blanks are reduced to one beforehand, so two spaces between date
// and time do no harm. Impossible days, such as the thirty-first of February, give no value.
std::optional<QDateTime> LeDataHoraCamara(const QString& texto)
{
    const QString t = texto.simplified();
    for (const char* formato : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        const QDateTime lido = QDateTime::fromString(t, QString::fromLatin1(formato));
        if (lido.isValid()) return lido;
    }
    return std::nullopt;
}

// Shared by typing and import, so both accept the same notation. An empty optional means the text
// could not be taken as a temperature.
std::optional<double> LeTemperaturaCamara(const QString& texto)
{
    return ui::readTypedQuantity(texto, kCasasTemperatura).value;
}

// Splits a line into moment and temperature, and gives a value only if both can be read. A heading
// line such as "data;temperatura" has no valid moment, so it comes back empty like any unreadable
// line.
std::optional<LeituraCamara> LeLinhaTemperaturaCamara(const QString& linha)
{
    // The moment has no comma, so the first separator ends it; a decimal comma may follow.
    const int ponto = linha.indexOf(QLatin1Char(';'));
    // A semicolon anywhere takes precedence over a comma. In "moment;2,5" the split is at the
    // semicolon, and in "moment,2,5" at the first comma; both leave "2,5" as the temperature.
    const int separador = ponto >= 0 ? ponto : linha.indexOf(QLatin1Char(','));
    if (separador < 0) return std::nullopt;
    const auto dataHora = LeDataHoraCamara(linha.left(separador));
    const auto temperatura = LeTemperaturaCamara(linha.mid(separador + 1));
    if (!dataHora || !temperatura) return std::nullopt;
    return LeituraCamara{*dataHora, *temperatura};
}

TF_DigitacaoPHTemperaturaCamara::TF_DigitacaoPHTemperaturaCamara(QWidget* parent, const QVariant& idSessao)
    : TF_Single_Form5(parent), m_sessao(idSessao)
{
    setObjectName(QStringLiteral("F_DigitacaoPHTemperaturaCamara"));
    siLang.add({}, "windowTitle", {QStringLiteral("Temperatura da Câmara"), QStringLiteral("Temperatura de la Cámara"),
                                   QStringLiteral("Chamber Temperature")});
    // These two texts are kept in variables because they serve twice, as captions of the input
    // fields and as headings of the grid.
    const ui::Texts dataHora{QStringLiteral("Data/Hora"), QStringLiteral("Fecha/Hora"), QStringLiteral("Date/Time")};
    const ui::Texts temperatura{QStringLiteral("Temperatura (°C)"), QStringLiteral("Temperatura (°C)"),
                                QStringLiteral("Temperature (°C)")};
    siLang.addText(IDS_DataHora, dataHora);
    siLang.addText(IDS_Temperatura, temperatura);
    siLang.addText(IDS_DataHoraInvalida,
                   {QStringLiteral("Data/hora inválida: \"%1\". Informe dd/mm/aaaa hh:mm."),
                    QStringLiteral("Fecha/hora inválida: \"%1\". Informe dd/mm/aaaa hh:mm."),
                    QStringLiteral("Invalid date/time: \"%1\". Enter dd/mm/yyyy hh:mm.")});
    siLang.addText(IDS_TemperaturaInvalida,
                   {QStringLiteral("Temperatura inválida: \"%1\". Informe graus Celsius com até uma casa decimal (ex.: 2,5)."),
                    QStringLiteral("Temperatura inválida: \"%1\". Informe grados Celsius con hasta un decimal (ej.: 2,5)."),
                    QStringLiteral("Invalid temperature: \"%1\". Enter degrees Celsius with at most one decimal (e.g. 2.5).")});
    siLang.addText(IDS_Importacao,
                   {QStringLiteral("Linhas importadas: %1. Linhas recusadas: %2."),
                    QStringLiteral("Líneas importadas: %1. Líneas rechazadas: %2."),
                    QStringLiteral("Lines imported: %1. Lines refused: %2.")});
    siLang.addText(IDS_LinhaRecusada, {QStringLiteral("Linha %1: %2"), QStringLiteral("Línea %1: %2"), QStringLiteral("Line %1: %2")});
    siLang.addText(IDS_LinhaIlegivel,
                   {QStringLiteral("ilegível (use data hora;temperatura)"), QStringLiteral("ilegible (use fecha hora;temperatura)"),
                    QStringLiteral("unreadable (use date time;temperature)")});
    siLang.addText(IDS_ArquivoIlegivel, {QStringLiteral("Não foi possível ler o arquivo %1."),
                                         QStringLiteral("No fue posible leer el archivo %1."),
                                         QStringLiteral("Could not read the file %1.")});
    siLang.addText(IDS_Recusada, {QStringLiteral("Temperatura recusada: %1"), QStringLiteral("Temperatura rechazada: %1"),
                                  QStringLiteral("Temperature refused: %1")});
    siLang.addText(IDS_TituloArquivo, {QStringLiteral("Arquivo do registrador de temperatura"),
                                       QStringLiteral("Archivo del registrador de temperatura"),
                                       QStringLiteral("Temperature logger file")});
    resize(460, 480);

    auto* linha = new QWidget(ClientArea);
    auto* h = new QHBoxLayout(linha);
    h->setContentsMargins(4, 4, 4, 4);
    auto rotulo = [&](const char* nome, const ui::Texts& texto) {
        auto* l = new QLabel(texto.portuguese, linha);
        l->setObjectName(QString::fromLatin1(nome));
        siLang.add(l->objectName(), "text", texto);
        h->addWidget(l);
    };
    rotulo("lblDataHora", dataHora);
    edtDataHora = new QLineEdit(linha);
    edtDataHora->setObjectName(QStringLiteral("edtDataHora"));
    edtDataHora->setPlaceholderText(QStringLiteral("dd/mm/aaaa hh:mm"));
    h->addWidget(edtDataHora, 2);
    rotulo("lblTemperatura", temperatura);
    edtTemperatura = new QLineEdit(linha);
    edtTemperatura->setObjectName(QStringLiteral("edtTemperatura"));
    h->addWidget(edtTemperatura, 1);
    ClientLayout->addWidget(linha);

    addToolSeparator();
    btnAdiciona = addToolButton(QStringLiteral("btnAdiciona"), QStringLiteral("&Adicionar"),
                                QStringLiteral("Grava a temperatura digitada"));
    siLang.add(QStringLiteral("btnAdiciona"), "text",
               {QStringLiteral("&Adicionar"), QStringLiteral("&Agregar"), QStringLiteral("&Add")});
    addToolSeparator();
    btnImporta = addToolButton(QStringLiteral("btnImporta"), QStringLiteral("&Importar..."),
                               QStringLiteral("Importa o arquivo do registrador de temperatura"));
    siLang.add(QStringLiteral("btnImporta"), "text",
               {QStringLiteral("&Importar..."), QStringLiteral("&Importar..."), QStringLiteral("&Import...")});
    // Both clicks go through runGuarded because their handlers can throw: registra passes a lost
    // connection on, and Qt does not support exceptions leaving a slot into its event loop.
    connect(btnAdiciona, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnAdicionaClick(); }); });
    connect(btnImporta, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { btnImportaClick(); }); });

    grdTemperaturas = new QTableWidget(0, 2, ClientArea);
    grdTemperaturas->setObjectName(QStringLiteral("grdTemperaturas"));
    // The grid is for display; a reading enters through the fields or a file, so that it passes
    // through registra.
    grdTemperaturas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdTemperaturas->verticalHeader()->hide();
    grdTemperaturas->horizontalHeader()->setStretchLastSection(true);
    grdTemperaturas->setColumnWidth(0, 160);
    grdTemperaturas->setWordWrap(false);
    ClientLayout->addWidget(grdTemperaturas, 1);

    // The headings are set directly on the grid, not registered by object name as the captions
    // are, so a language change has to write them again.
    siLang.onLanguageChanged = [this](int) { mostraTitulos(); };

    FormCreate();
    mostraTitulos();
    mostraTemperaturas();
    edtDataHora->setFocus();
}

// Returns true for a key handled here, which keeps the base screen from also treating Enter as a
// move to the next field. Main and keypad Enter count alike.
bool TF_DigitacaoPHTemperaturaCamara::FormKeyPress(QKeyEvent* event)
{
    // Enter in the temperature adds the reading; elsewhere it moves on as on every screen.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() == edtTemperatura) {
        // This path does not pass through the button's connection, so it needs its own guard.
        ui::runGuarded([this] { btnAdicionaClick(); });
        return true;
    }
    return TF_Single_Form5::FormKeyPress(event);
}

void TF_DigitacaoPHTemperaturaCamara::mostraTitulos()
{
    grdTemperaturas->setHorizontalHeaderLabels({siLang.text(IDS_DataHora), siLang.text(IDS_Temperatura)});
}

// Reloads the whole list for the session. Ordering by moment puts readings entered late in their
// place, and the id settles the order of readings with equal moments.
void TF_DigitacaoPHTemperaturaCamara::mostraTemperaturas()
{
    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("select /*PRG# 8011*/ t.data_hora, t.temperatura from vorta_pec.temperatura_camara t"),
              QStringLiteral(" where t.id_historico_abertura_camara = :id_historico_abertura_camara"),
              QStringLiteral(" order by t.data_hora, t.id_temperatura_camara")});
    q.setParam(QStringLiteral("id_historico_abertura_camara"), m_sessao);
    q.open();
    // Rows are removed after the query has opened, so if it throws, the previous list stays on
    // screen.
    grdTemperaturas->setRowCount(0);
    for (q.first(); !q.eof(); q.next()) {
        const int r = grdTemperaturas->rowCount();
        grdTemperaturas->insertRow(r);
        // Seconds are not displayed, so two readings taken within the same minute can look alike
        // here although they are distinct rows.
        grdTemperaturas->setItem(r, 0, new QTableWidgetItem(q.fieldByName(QStringLiteral("data_hora")).asDateTime().toString(kFormatoDataHora)));
        grdTemperaturas->setItem(r, 1, new QTableWidgetItem(kBr.toString(q.fieldByName(QStringLiteral("temperatura")).asFloat(), 'f', 1)));
    }
}

// Stores one reading through a database function called in a select, so opening the query is what
// performs the work. An empty result means stored, and callers test for exactly that.
QString TF_DigitacaoPHTemperaturaCamara::registra(const LeituraCamara& leitura)
{
    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("select /*PRG# 8011*/ vorta_pec.temperatura_camara_registra(:id_historico_abertura_camara,"),
              QStringLiteral("       cast(:data_hora as timestamp), cast(:temperatura as numeric), 'D') id")});
    q.setParam(QStringLiteral("id_historico_abertura_camara"), m_sessao);
    q.setParam(QStringLiteral("data_hora"), leitura.dataHora);
    q.setParam(QStringLiteral("temperatura"), leitura.temperatura);
    try {
        q.open();
    } catch (const db::ConnectionLost&) {
        throw;
    } catch (const db::DbError& e) {
        return TF_Erro::mensagemUsuario(e.message());
    }
    // Reached only after the call succeeded; a later refusal does not clear it, since earlier
    // readings remain stored.
    m_alterou = true;
    return {};
}

// Checks the moment, then the temperature, and stops at the first that fails with the focus on
// that field, so nothing reaches the database until both are readable.
void TF_DigitacaoPHTemperaturaCamara::btnAdicionaClick()
{
    const auto dataHora = LeDataHoraCamara(edtDataHora->text());
    if (!dataHora) {
        ui::warning(siLang.text(IDS_DataHoraInvalida).arg(edtDataHora->text()));
        edtDataHora->setFocus();
        return;
    }
    const auto temperatura = LeTemperaturaCamara(edtTemperatura->text());
    if (!temperatura) {
        ui::warning(siLang.text(IDS_TemperaturaInvalida).arg(edtTemperatura->text()));
        edtTemperatura->setFocus();
        return;
    }
    const QString recusa = registra({*dataHora, *temperatura});
    // After a refusal by the server both fields keep their text, so it can be corrected without
    // retyping.
    if (!recusa.isEmpty()) {
        ui::warning(siLang.text(IDS_Recusada).arg(recusa));
        return;
    }
    mostraTemperaturas();
    // The moment stays in its field, selected: the next reading can overwrite it by typing or
    // reuse it with a small change.
    edtTemperatura->clear();
    edtDataHora->setFocus();
    edtDataHora->selectAll();
}

void TF_DigitacaoPHTemperaturaCamara::btnImportaClick()
{
    const QString caminho = QFileDialog::getOpenFileName(this, siLang.text(IDS_TituloArquivo), {},
                                                         QStringLiteral("CSV (*.csv *.txt);;* (*)"));
    // A cancelled dialog returns an empty path, which ends the import without a message.
    if (!caminho.isEmpty()) ImportaArquivo(caminho);
}

// Stores the lines one by one, so a refused line is noted and the following ones still go in. A
// lost connection is different: it leaves the loop as an exception, and neither the refresh nor
// the summary is reached.
void TF_DigitacaoPHTemperaturaCamara::ImportaArquivo(const QString& caminho)
{
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ui::warning(siLang.text(IDS_ArquivoIlegivel).arg(caminho));
        return;
    }
    int tomadas = 0;
    QStringList recusadas;
    {
        ui::WaitCursor espera;   // one statement per line: a long log takes a while
        // The count advances on blank lines too, because continue still runs the increment; the
        // number reported for a refused line thus matches the one a text editor shows.
        for (int numero = 1; !arquivo.atEnd(); ++numero) {
            const QString linha = QString::fromUtf8(arquivo.readLine()).trimmed();
            if (linha.isEmpty()) continue;   // a blank line carries no reading
            const auto leitura = LeLinhaTemperaturaCamara(linha);
            // Unreadable lines and those refused by the server end up in the same list, told apart
            // by their reason.
            const QString recusa = leitura ? registra(*leitura) : siLang.text(IDS_LinhaIlegivel);
            if (recusa.isEmpty())
                ++tomadas;
            else
                recusadas << siLang.text(IDS_LinhaRecusada).arg(numero).arg(recusa);
        }
        // Refreshing once after the loop spares a query per line. It stays inside the block so
        // that the wait cursor covers it and is gone before a message opens.
        mostraTemperaturas();
    }
    // Blank lines appear in neither number: a file of ten lines with one blank and two refused
    // reports 7 imported and 2 refused.
    const QString resumo = siLang.text(IDS_Importacao).arg(tomadas).arg(recusadas.size());
    if (recusadas.isEmpty())
        ui::information(resumo);
    else
        ui::warning(resumo + QLatin1Char('\n') + recusadas.join(QLatin1Char('\n')));
}

// Blocks until the screen closes and returns true if at least one reading was stored, even when
// others were refused. The flag is read before the unique_ptr destroys the dialog on return.
bool MostraTemperaturaCamara(QWidget* owner, const QVariant& idSessao)
{
    auto dialogo = std::make_unique<TF_DigitacaoPHTemperaturaCamara>(owner, idSessao);
    ui::interaction().runModal(dialogo.get());
    return dialogo->alterou();
}
