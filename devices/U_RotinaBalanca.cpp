#include "devices/U_RotinaBalanca.h"

#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

namespace {

constexpr int kTamanhoQuadroPadrao = 25;
constexpr qsizetype kLimiteBufferSerial = 200;

// The text without carriage returns and line feeds; copies only when it has any.
class SemQuebras {
public:
    explicit SemQuebras(QStringView s)
    {
        if (!s.contains(u'\r') && !s.contains(u'\n')) {
            m_texto = s;
            return;
        }
        m_copia.reserve(s.size());
        for (QChar c : s)
            if (c != u'\r' && c != u'\n')
                m_copia.append(c.unicode());
        m_texto = QStringView(m_copia.constData(), m_copia.size());
    }
    SemQuebras(const SemQuebras&) = delete;
    SemQuebras& operator=(const SemQuebras&) = delete;
    QStringView texto() const { return m_texto; }

private:
    QVarLengthArray<char16_t, 128> m_copia;
    QStringView m_texto;
};

// Substring by 1-based start and length, clipped to the text.
QStringView copia(QStringView s, int inicio, int tamanho)
{
    if (inicio < 1)
        inicio = 1;
    if (tamanho <= 0 || inicio > s.size())
        return {};
    return s.mid(inicio - 1, std::min<qsizetype>(tamanho, s.size() - (inicio - 1)));
}

// Fields worth reading hold only ASCII; anything else cannot be a number.
std::optional<std::string> ascii(QStringView s)
{
    std::string r;
    r.reserve(s.size());
    for (QChar c : s) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        r.push_back(static_cast<char>(c.unicode()));
    }
    return r;
}

void removePrimeiro(std::string& s, char c)
{
    if (const auto p = s.find(c); p != std::string::npos)
        s.erase(p, 1);
}

// The digit test of a field whose first comma and first point are gone:
// only digits, blanks and at most one more point may remain.
bool passaTesteDigitos(std::string_view w)
{
    int pontos = 0;
    for (char c : w) {
        if (c == '.') {
            if (++pontos > 1)
                return false;
        } else if (c != ' ' && (c < '0' || c > '9')) {
            return false;
        }
    }
    return true;
}

// A plain decimal number with blanks around it: digits with at most one
// point, a leading minus sign only where allowed. No exponent, no infinity.
std::optional<double> leNumero(std::string_view texto, bool aceitaSinal)
{
    while (!texto.empty() && texto.front() == ' ')
        texto.remove_prefix(1);
    while (!texto.empty() && texto.back() == ' ')
        texto.remove_suffix(1);
    std::size_t i = (aceitaSinal && !texto.empty() && texto.front() == '-') ? 1 : 0;
    int digitos = 0;
    int pontos = 0;
    for (; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c >= '0' && c <= '9')
            ++digitos;
        else if (c == '.' && pontos++ == 0)
            continue;
        else
            return std::nullopt;
    }
    if (digitos == 0)
        return std::nullopt;
    double valor = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor,
                                             std::chars_format::fixed);
    if (erro != std::errc() || fim != texto.data() + texto.size() || !std::isfinite(valor))
        return std::nullopt;
    return valor;
}

// A field after the first comma and first point are removed, if it passes
// the digit test and reads as a number.
std::optional<double> leCampoNumerico(QStringView campo)
{
    auto w = ascii(campo);
    if (!w)
        return std::nullopt;
    removePrimeiro(*w, ',');
    removePrimeiro(*w, '.');
    if (!passaTesteDigitos(*w))
        return std::nullopt;
    return leNumero(*w, false);
}

// Bracket frames: one "[" and one "]" at most, one point at most, and a "U"
// only as the first character once the brackets and point are set aside.
bool molduraColchetesValida(QStringView s)
{
    QString u = s.toString();
    if (const auto p = u.indexOf(u'['); p >= 0)
        u.remove(p, 1);
    if (const auto p = u.indexOf(u']'); p >= 0)
        u.remove(p, 1);
    if (u.contains(u'[') || u.contains(u']'))
        return false;
    if (const auto p = u.indexOf(u'.'); p >= 0)
        u.remove(p, 1);
    if (u.contains(u'.'))
        return false;
    return u.indexOf(u'U', 1) < 0;
}

void incrementa(std::int32_t& contador)
{
    if (contador < INT32_MAX)
        ++contador;
}

} // namespace

void TBalanca::processarString(QStringView stringBalanca)
{
    FStringProcessada = false;
    QStringView s = stringBalanca;
    if (FTamanhoBuffer > 0) {
        if (s.size() < FTamanhoBuffer)
            return;
        s = s.first(FTamanhoBuffer);
    }
    const SemQuebras t(s);
    if (FFormaEnvioPeso == 1 && iniciaNovaPesagem(t.texto()))
        return;
    if (FProtocoloCapturaPeso == 2) {
        if (molduraColchetesValida(s))
            leProtocoloColchetes(t.texto());
        return;
    }
    leFaixaFixa(t.texto());
}

bool TBalanca::iniciaNovaPesagem(QStringView t)
{
    const double seq = indicadorPesagem(t);
    if (seq == vSeqPesagemAnterior)
        return false;
    FPesoAnterior = FPeso;
    FPesoEstavel = true;
    FPeso = 0;
    QuantidadeVezesPesoVerificado = 0;
    FStringProcessada = true;
    vSeqPesagemAnterior = seq;
    return true;
}

void TBalanca::leFaixaFixa(QStringView t)
{
    // An unreadable field leaves the shown reading alone and does not count
    // as an identical reading, so garbage never makes a weight stable.
    const auto peso = pesoDaFaixaFixa(t);
    if (!peso)
        return;
    FPeso = *peso;
    contaLeituraIgual(FPeso);
    bool estavel = false;
    if (FFormaEnvioPeso == 1)
        estavel = true;
    else if (FUtilizaEstabilizacaoBalanca == 1 && temCaracterEstavel(t))
        estavel = true;
    else if (FUtilizaEstabilizacaoBalanca == 0)
        estavel = QuantidadeVezesPesoVerificado >= FQuantidadeVerificacoesPeso;
    if (FQuantidadeVerificacoesPeso == 0 && FUtilizaEstabilizacaoBalanca == 0)
        estavel = false;
    if (FUtilizaProtocoloPrt1)
        estavel = true;
    FPesoEstavel = estavel;
    FPesoAnterior = FPeso;
    FPesoEstavelAnterior = FPesoEstavel;
    FStringProcessada = true;
}

void TBalanca::leProtocoloColchetes(QStringView t)
{
    const auto valor = pesoProtocoloColchetes(t);
    if (!valor)
        return;
    // A scale that says it is moving is not stable, whatever weight is shown.
    if (t.contains(u'U'))
        FPesoEstavelAnterior = false;
    FPeso = *valor;
    if (FPeso == FPesoAnteriorChecagem)
        incrementa(QuantidadeChecagemPeso);
    else
        QuantidadeChecagemPeso = 0;
    FPesoAnteriorChecagem = FPeso;
    if (QuantidadeChecagemPeso >= 2) {
        FPesoEstavelAnterior = FPesoEstavel;
        FStringProcessada = true;
        return;
    }
    // Not confirmed yet: the shown weight stays, and so does its stability;
    // a new frame's stability must not be credited to the old weight.
    FPeso = FPesoAnterior;
    FPesoEstavel = FPesoEstavelAnterior;
}

void TBalanca::contaLeituraIgual(double peso)
{
    if (peso == FPesoAnterior)
        incrementa(QuantidadeVezesPesoVerificado);
    else
        QuantidadeVezesPesoVerificado = 0;
}

bool TBalanca::temCaracterEstavel(QStringView t) const
{
    // A stability character that is not configured never marks a weight stable.
    const QStringView c = (FPosicaoCaracterEstabilizacao < 1) ? QStringView()
                                                               : copia(t, FPosicaoCaracterEstabilizacao, 1);
    return !c.isEmpty() && c == QStringView(FCaracterPesoEstavel);
}

std::optional<double> TBalanca::pesoDaFaixaFixa(QStringView t) const
{
    // A field cut short by the end of the string (a partial frame, a TCP read
    // split in two) would read as a different weight: it is not read at all.
    const QStringView campo = copia(t, FPosicaoInicioPeso, FTamanhoPeso);
    if (campo.size() < FTamanhoPeso)
        return std::nullopt;
    const auto valor = leCampoNumerico(campo);
    if (!valor)
        return std::nullopt;
    const double peso = *valor / std::pow(10.0, FCasasDecimaisPeso);
    if (!std::isfinite(peso))
        return std::nullopt;
    return peso;
}

double TBalanca::indicadorPesagem(QStringView t)
{
    const qsizetype branco = copia(t, FPosicaoInicioIndicadorPesagem, INT_MAX).indexOf(u' ');
    FTamanhoIndicadorPesagem = static_cast<std::int16_t>(branco < 0 ? 0 : branco + 1);
    FPosicaoInicioPeso = static_cast<std::int16_t>(FPosicaoInicioIndicadorPesagem + FTamanhoIndicadorPesagem);
    const auto seq = leCampoNumerico(copia(t, FPosicaoInicioIndicadorPesagem, FTamanhoIndicadorPesagem));
    return seq ? *seq : vSeqPesagemAnterior;
}

std::optional<double> TBalanca::pesoProtocoloColchetes(QStringView t)
{
    QString texto = t.toString();
    if (const auto p = texto.indexOf(u'['); p >= 0)
        texto.remove(p, 1);
    if (const auto p = texto.indexOf(u']'); p >= 0)
        texto.remove(p, 1);
    const QChar primeiro = texto.isEmpty() ? QChar() : texto.front();
    bool estavel = primeiro == u'-' || (primeiro >= u'0' && primeiro <= u'9');
    if (primeiro == u'U')
        texto.remove(0, 1);
    const auto textoAscii = ascii(texto);
    const auto valor = textoAscii ? leNumero(*textoAscii, true) : std::nullopt;
    if (!valor)
        return std::nullopt;
    contaLeituraIgual(*valor);
    if (FUtilizaEstabilizacaoBalanca == 0 && QuantidadeVezesPesoVerificado < FQuantidadeVerificacoesPeso)
        estavel = false;
    if (FQuantidadeVerificacoesPeso == 0 && FUtilizaEstabilizacaoBalanca == 0)
        estavel = false;
    FPesoEstavel = estavel;
    FPesoAnterior = FPeso;
    return valor;
}

QString TBalanca::geraStringLeitura(QStringView str)
{
    const qsizetype n = FTamanhoBuffer > 0 ? FTamanhoBuffer : kTamanhoQuadroPadrao;
    FStringSerial.append(str);
    if (FStringSerial.size() < n)
        return {};
    QString quadro;
    qsizetype inicio = -1;
    for (qsizetype i = 0; i < FStringSerial.size(); ++i) {
        if (FStringSerial.at(i).unicode() == FCaracterInicioString) {
            inicio = i;
            break;
        }
    }
    if (inicio >= 0) {
        if (FStringSerial.size() - (inicio + 1) >= n) {
            quadro = FStringSerial.mid(inicio + 1, n);
            FStringSerial.remove(0, inicio + 1 + n);
        } else {
            FStringSerial.remove(0, inicio);
        }
    }
    if (FStringSerial.size() > kLimiteBufferSerial)
        FStringSerial = FStringSerial.right(kLimiteBufferSerial);
    return quadro;
}
