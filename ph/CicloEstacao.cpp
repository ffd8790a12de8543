/*
 * Keeps which carcass half the station works on and which weight is ready to store, as flags moved
 * by labels, scale frames, dialogs and lost devices. An accepted label leaves its half waiting in
 * m_meiaPesagem, a scale frame or a slaughter weight arms a value for it, and confirma() joins
 * that value and the tare into a Pesagem. confirma() changes no state, so the caller stores the
 * result and then calls confirmado(). After that, m_novaPesagem keeps the scale from arming until
 * it has been emptied.
 */
#include "ph/CicloEstacao.h"

#include "platform/ui/TypedQuantity.h"

#include <cmath>

namespace {

constexpr int kCasasPeso = 3;

} // namespace

double PesoArredondado(double kg)
{
    return std::round(kg * 1000.0) / 1000.0;
}

// Leaves m_novaPesagem alone, so the load on the scale may arm again at the next stable frame.
void TCicloEstacao::desarma()
{
    m_armado = false;
    m_pesoDeAbate = false;
    m_valorArmado = 0;
}

void TCicloEstacao::soltaMeia()
{
    m_meia = {};
    m_motivo = Motivo::Nenhum;
    m_meiaPesagem = {};
    desarma();
}

void TCicloEstacao::etiquetaAceita(const Meia& meia)
{
    desarma();
    m_meia = meia;
    m_motivo = Motivo::Etiqueta;
    // With the weighing closed the half is located for pH alone: Pesando() stays false and no
    // weight can arm.
    m_meiaPesagem = m_pesagemAberta ? meia : Meia{};
}

void TCicloEstacao::etiquetaRecusada()
{
    soltaMeia();
    // Whatever hangs on the scale now may be the refused half: it leaves before the next arms.
    m_novaPesagem = false;
}

void TCicloEstacao::meiaEscolhida(const Meia& meia)
{
    if (porEtiqueta() || !meia.valida()) return;
    m_meia = meia;
    m_motivo = Motivo::Escolha;
}

void TCicloEstacao::entradaSemOrdem()
{
    soltaMeia();
}

bool TCicloEstacao::quadroBalanca(double bruto, bool estavel)
{
    m_bruto = bruto;
    if (!m_pesagemAberta || m_dialogo) {
        desarma();
        return false;
    }
    // With a minimum of 20, a stable 20.0 sets m_novaPesagem but arms nothing; a stable 85.5 then
    // arms and returns true; a stable 86.0 after it replaces the value and returns false, being
    // armed already.
    const bool estava = m_armado;
    if (estavel && Pesando()) {
        if (!m_novaPesagem && bruto <= m_pesoMinimo) {
            m_novaPesagem = true;
            desarma();
        }
        // Only above the minimum: a weight that re-arms never confirms, or a half of exactly
        // the minimum would be stored again on the next label.
        if (bruto > 0 && m_novaPesagem && bruto > m_pesoMinimo) {
            m_armado = true;
            m_pesoDeAbate = false;
            m_valorArmado = bruto;
        } else {
            desarma();
        }
    } else {
        // The scale may be emptied before the next label is read, so this is noted with no half
        // waiting, and from an unstable frame too.
        if (!m_novaPesagem && bruto < m_pesoMinimo) m_novaPesagem = true;
        desarma();
    }
    return m_armado && !estava;
}

void TCicloEstacao::pesoAbate(double liquido)
{
    if (!Pesando() || m_dialogo) return;
    m_armado = true;
    m_pesoDeAbate = true;
    m_valorArmado = liquido;
}

QString TCicloEstacao::taraAlterada(const QString& texto)
{
    const ui::TypedQuantity lida = ui::readTypedQuantity(texto, kCasasPeso);
    m_recusaTara.clear();
    if (lida.error == ui::TypedQuantityError::Empty) {
        m_tara = 0.0;
    } else if (!lida.value || *lida.value < 0) {
        // An empty m_tara marks a refused text; confirma() then answers with m_recusaTara instead
        // of weighing with an old tare.
        m_tara.reset();
        const QString motivo = lida.value ? QStringLiteral("a tara não pode ser negativa.")
                                          : ui::typedQuantityMessage(lida.error, kCasasPeso);
        m_recusaTara = QStringLiteral("Tara inválida (%1): %2").arg(texto.trimmed(), motivo);
    } else {
        m_tara = *lida.value;
    }
    return m_recusaTara;
}

void TCicloEstacao::pesagemAberta()
{
    soltaMeia();
    m_pesagemAberta = true;
    // The first half may arm without the scale having been seen empty.
    m_novaPesagem = true;
    m_bruto = 0;
}

void TCicloEstacao::pesagemFechada()
{
    soltaMeia();
    m_pesagemAberta = false;
    m_novaPesagem = false;
    m_bruto = 0;
}

QString TCicloEstacao::dispositivoPerdido(Dispositivo d)
{
    // A loss reported twice must not drop a half picked by hand after the first report.
    const bool estava = ligado(d);
    m_ligado[int(d)] = false;
    switch (d) {
    case Dispositivo::Leitor:
        if (!m_leitorSerial || !estava) return {};
        // Its last label no longer says which half lies under the probe.
        soltaMeia();
        return QStringLiteral("Leitor de código de barras desconectado: leia a etiqueta novamente ou selecione a meia.");
    case Dispositivo::Balanca:
        desarma();
        return {};
    case Dispositivo::Medidor:
        return {};
    }
    return {};
}

void TCicloEstacao::dispositivoVoltou(Dispositivo d)
{
    m_ligado[int(d)] = true;
}

TCicloEstacao::Confirmacao TCicloEstacao::confirma() const
{
    // A dialog holds the station: F5 belongs to it.
    if (m_dialogo) return {};
    if (!m_armado || !Pesando()) return {std::nullopt, QStringLiteral("É Necessário Informar o Peso!")};
    if (!m_tara) return {std::nullopt, m_recusaTara};
    Pesagem p;
    p.meia = m_meiaPesagem;
    // The tare is rounded before it is added or subtracted: a slaughter net of 120.5 with tare 2.3
    // gives gross 122.8.
    p.tara = PesoArredondado(*m_tara);
    if (m_pesoDeAbate) {
        p.liquido = PesoArredondado(m_valorArmado);
        p.bruto = PesoArredondado(p.liquido + p.tara);
    } else {
        p.bruto = PesoArredondado(m_valorArmado);
        p.liquido = PesoArredondado(p.bruto - p.tara);
    }
    if (p.liquido <= 0) return {std::nullopt, QStringLiteral("É Necessário Informar o Peso!")};
    return {p, {}};
}

void TCicloEstacao::confirmado()
{
    desarma();
    m_meiaPesagem = {};
    m_novaPesagem = false;
}

void TCicloEstacao::estornado()
{
    fimDialogoSemMeia();
}

void TCicloEstacao::baixado()
{
    fimDialogoSemMeia();
}

void TCicloEstacao::fimDialogoSemMeia()
{
    // The dialog read labels of its own: the next reading needs a label again.
    m_dialogo = false;
    soltaMeia();
    m_novaPesagem = false;
}

void TCicloEstacao::dialogoAberto()
{
    m_dialogo = true;
    desarma();
}

void TCicloEstacao::dialogoFechado()
{
    m_dialogo = false;
    m_meiaPesagem = {};
    m_novaPesagem = false;
    desarma();
}

TCicloEstacao::Meia TCicloEstacao::meiaLeitura() const
{
    if (m_calibrando) return {};
    // A row picked while the reader was lost stops counting once the reader is back, until a label
    // is read.
    if (porEtiqueta()) return m_motivo == Motivo::Etiqueta ? m_meia : Meia{};
    return m_motivo == Motivo::Nenhum ? Meia{} : m_meia;
}
