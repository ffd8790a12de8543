/*
 * Builds a window whose controls write command lines for the simulator, as a person would type
 * them. Each button composes a text and passes it to executa(), which logs the command and then
 * the reply, so the log can be used as a list of commands to repeat. The window holds no device
 * state of its own; the port list is read from the simulator. It keeps a reference to the
 * simulator, which must therefore outlive it.
 */
#include "tools/station-sim/SimulatorWindow.h"
#include "tools/station-sim/Simulator.h"
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sim {

namespace {
// The new layout has no parent yet; the caller must add it to another layout, which then owns it.
// The widgets already belong to their group box.
QHBoxLayout* linha(std::initializer_list<QWidget*> widgets)
{
    auto* l = new QHBoxLayout;
    for (QWidget* w : widgets) l->addWidget(w);
    return l;
}
} // namespace

SimulatorWindow::SimulatorWindow(Simulator& simulador, QWidget* parent)
    : QWidget(parent), m_sim(simulador), m_log(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("Simulador da estação"));
    auto* raiz = new QVBoxLayout(this);

    auto* portas = new QGroupBox(QStringLiteral("Portas"), this);
    // Read once here, so the simulator's inicia() should have run before the window is made; until
    // then the paths are empty.
    auto* textoPortas = new QPlainTextEdit(m_sim.portas().join('\n'), portas);
    textoPortas->setReadOnly(true);
    textoPortas->setMaximumHeight(90);
    (new QVBoxLayout(portas))->addWidget(textoPortas);
    // "scale on" may bring a new terminal path, so the whole list is read again instead of using
    // the line in the signal.
    connect(&m_sim, &Simulator::portaMudou, textoPortas, [this, textoPortas] {
        textoPortas->setPlainText(m_sim.portas().join('\n'));
    });
    raiz->addWidget(portas);

    auto* leitor = new QGroupBox(QStringLiteral("Leitor de código de barras"), this);
    auto* form = new QFormLayout(leitor);
    auto* codigo = new QLineEdit(QStringLiteral("R000000012345612"), leitor);
    auto* enviaCodigo = new QPushButton(QStringLiteral("Enviar etiqueta"), leitor);
    form->addRow(QStringLiteral("Código"), linha({codigo, enviaCodigo}));
    auto* chave = new QSpinBox(leitor);
    // The upper limit is the largest int a QSpinBox can hold. The label command itself reads
    // 64-bit keys, so a larger one has to go in the code field above, already built.
    chave->setRange(1, 2147483647);
    chave->setValue(123456);
    auto* banda = new QSpinBox(leitor);
    // One digit, to suit the single place the band has in the label.
    banda->setRange(0, 9);
    banda->setValue(1);
    auto* monta = new QPushButton(QStringLiteral("Montar e enviar"), leitor);
    form->addRow(QStringLiteral("Registro / banda"), linha({chave, banda, monta}));
    connect(enviaCodigo, &QPushButton::clicked, this, [this, codigo] { executa("label " + codigo->text().trimmed()); });
    connect(codigo, &QLineEdit::returnPressed, enviaCodigo, &QPushButton::click);
    // Sends no origin, so the command uses 1. The starting values give "label 123456 1".
    connect(monta, &QPushButton::clicked, this,
            [this, chave, banda] { executa(QStringLiteral("label %1 %2").arg(chave->value()).arg(banda->value())); });
    raiz->addWidget(leitor);

    auto* ph = new QGroupBox(QStringLiteral("Medidor de pH"), this);
    auto* valorPh = new QDoubleSpinBox(ph);
    valorPh->setRange(0, 14);
    valorPh->setDecimals(2);
    valorPh->setValue(5.62);
    auto* enviaPh = new QPushButton(QStringLiteral("Enviar pH"), ph);
    (new QHBoxLayout(ph))->addLayout(linha({valorPh, enviaPh}));
    // Fixed to two decimals with a point, whatever separator the field displays, for example "ph
    // 5.62".
    connect(enviaPh, &QPushButton::clicked, this, [this, valorPh] { executa("ph " + QString::number(valorPh->value(), 'f', 2)); });
    raiz->addWidget(ph);

    auto* balanca = new QGroupBox(QStringLiteral("Balança"), this);
    auto* peso = new QDoubleSpinBox(balanca);
    // Starts at 0 because the weight command refuses negative values.
    peso->setRange(0, 9999);
    peso->setDecimals(1);
    peso->setValue(120.5);
    auto* oscilando = new QCheckBox(QStringLiteral("Oscilando"), balanca);
    auto* enviaPeso = new QPushButton(QStringLiteral("Pesar"), balanca);
    auto* vazia = new QPushButton(QStringLiteral("Plataforma vazia"), balanca);
    auto* ligada = new QCheckBox(QStringLiteral("Ligada"), balanca);
    ligada->setChecked(true);
    (new QHBoxLayout(balanca))->addLayout(linha({peso, oscilando, enviaPeso, vazia, ligada}));
    // With 120.5 and the box ticked the command is "weight 120.5 moving". Ticking the box alone
    // sends nothing; the new mode takes effect with the next click.
    connect(enviaPeso, &QPushButton::clicked, this, [this, peso, oscilando] {
        executa(QStringLiteral("weight %1%2").arg(QString::number(peso->value(), 'f', 1), oscilando->isChecked() ? " moving" : ""));
    });
    // An empty platform is reported as stable, whatever the moving box says.
    connect(vazia, &QPushButton::clicked, this, [this] { executa(QStringLiteral("weight 0")); });
    // Connected after setChecked(true), so building the window sends no "scale on". The ticked box
    // matches the simulator's starting state.
    connect(ligada, &QCheckBox::toggled, this, [this](bool on) { executa(on ? "scale on" : "scale off"); });
    raiz->addWidget(balanca);

    auto* bruto = new QGroupBox(QStringLiteral("Bytes (\\r \\n \\xHH)"), this);
    auto* texto = new QLineEdit(bruto);
    auto* paraLeitor = new QPushButton(QStringLiteral("Leitor"), bruto);
    auto* paraPh = new QPushButton(QStringLiteral("pH"), bruto);
    auto* paraBalanca = new QPushButton(QStringLiteral("Balança"), bruto);
    (new QHBoxLayout(bruto))->addLayout(linha({texto, paraLeitor, paraPh, paraBalanca}));
    // The text is not trimmed, unlike the label code, since spaces at either end may be part of
    // the bytes to test.
    connect(paraLeitor, &QPushButton::clicked, this, [this, texto] { executa("raw " + texto->text()); });
    connect(paraPh, &QPushButton::clicked, this, [this, texto] { executa("raw-ph " + texto->text()); });
    connect(paraBalanca, &QPushButton::clicked, this, [this, texto] { executa("raw-scale " + texto->text()); });
    raiz->addWidget(bruto);

    m_log->setReadOnly(true);
    // The stretch of 1 gives the log the spare height when the window grows.
    raiz->addWidget(m_log, 1);
    resize(620, 560);
}

void SimulatorWindow::executa(const QString& comando)
{
    // Logged before it runs, so the command stands above its reply.
    registra("> " + comando);
    registra(m_sim.executa(comando));
}

void SimulatorWindow::registra(const QString& texto)
{
    // The simulator answers a blank line with an empty text, which would otherwise leave an empty
    // row in the log.
    if (!texto.isEmpty()) m_log->appendPlainText(texto);
}

} // namespace sim
