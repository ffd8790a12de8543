/*
 * Builds the byte frames of a scale, a barcode reader and a pH meter from the peripheral's
 * settings, and hands them back for the caller to send. Reader and meter frames wrap their content
 * in configured strings and end in CR LF when no end string is set; the scale uses character codes
 * instead and has no such default. Frames are laid out as text and converted to Latin-1, one byte
 * per character, so 1-based positions hold in the bytes too.
 */
#include "tools/station-sim/Frames.h"
#include <cctype>
#include <cmath>

namespace sim {

namespace {

const QByteArray kCrLf = "\r\n";

// A code outside 1 to 255 means no character, so the frame simply goes without it.
QByteArray codigo(int c)
{
    return c > 0 && c < 256 ? QByteArray(1, char(c)) : QByteArray();
}

// The weight as the scale's digits: implied decimals, zero-padded to the field's length.
QString digitosPeso(double peso, int tamanho, int decimais)
{
    // The sign is dropped and too large a weight becomes all nines, keeping the field's width
    // fixed: 12.5 with length 6 and 2 decimals gives 001250.
    const int n = tamanho > 0 ? tamanho : 6;
    const qint64 escalado = std::llround(std::fabs(peso) * std::pow(10.0, decimais));
    const QString d = QString::number(escalado);
    return d.size() > n ? QString(n, '9') : d.rightJustified(n, '0');
}

// The unstable mark must differ from the stable one: a missing or identical CaracterOsc falls back
// to M, or to D when M already means stable.
QChar caracterEstabilidade(const TParametrizacaoPeriferico& r, bool estavel)
{
    const QString estab = r.CaracterEstab.isEmpty() ? QStringLiteral("S") : r.CaracterEstab;
    if (estavel) return estab.front();
    if (!r.CaracterOsc.isEmpty() && r.CaracterOsc != estab) return r.CaracterOsc.front();
    return estab.front() == 'M' ? QChar('D') : QChar('M');
}

// Writes text into the frame at a 1-based position, growing it with blanks.
void poe(QString& quadro, int posicao, const QString& texto)
{
    if (posicao < 1) return;
    const int fim = posicao - 1 + int(texto.size());
    if (quadro.size() < fim) quadro = quadro.leftJustified(fim, ' ');
    quadro.replace(posicao - 1, texto.size(), texto);
}

} // namespace

// Sixteen characters, or an empty string when a number would not fit its digits: 123, 1 and 2 give
// R000000000012312.
QString etiqueta(qint64 registroAbate, int banda, int origem)
{
    if (registroAbate < 0 || registroAbate > 9999999999999LL || banda < 0 || banda > 9 || origem < 0 || origem > 9)
        return {};
    return QStringLiteral("R%1%2%3").arg(registroAbate, 13, 10, QChar('0')).arg(banda).arg(origem);
}

QByteArray pacoteLeitor(const TParametrizacaoPeriferico& r, const QString& codigoBarras)
{
    return r.StringInicioLeitor.toLatin1() + codigoBarras.toLatin1()
           + (r.StringFimLeitor.isEmpty() ? kCrLf : r.StringFimLeitor.toLatin1());
}

namespace {

// A value in a field of the given length and decimals (no length: as written), padded on the
// left, or written as digits with implied decimals when the point does not fit.
QString campoMedidor(double valor, int tamanho, int decimais, QChar preenchimento)
{
    decimais = qMax(decimais, 0);
    if (tamanho <= 0) return QString::number(valor, 'f', qMax(decimais, 2));
    QString campo = QString::number(valor, 'f', decimais);
    // 7.25 with 2 decimals fills length 5 as 07.25 but length 3 as 725; if the digits are still
    // too long, nines fill the field.
    if (campo.size() > tamanho)   // no room for the point: digits only
        campo = QString::number(std::llround(valor * std::pow(10.0, decimais)));
    return campo.size() > tamanho ? QString(tamanho, '9') : campo.rightJustified(tamanho, preenchimento);
}

} // namespace

QByteArray pacotePH(const TParametrizacaoPeriferico& r, double ph, std::optional<double> temperatura)
{
    const QString campo = campoMedidor(ph, r.TamanhoMedicaoPH, r.NumeroDecimaisMedicaoPH, QLatin1Char('0'));
    // Whatever stands before the value must survive the screen's trimming: no leading blanks.
    const int antes = qMax(r.PosicaoInicioMedicaoPH, 1) - 1;
    // The prefix is padded or cut so the value starts exactly at its position: 6 gives pH=__, 3
    // gives pH, 1 gives nothing.
    const QString prefixo = QStringLiteral("pH=").leftJustified(antes, '_', true);
    QString conteudo = prefixo + campo;
    if (temperatura) {
        if (MedidorEnviaTemperatura(r)) {
            // The temperature where the station reads it, before or after the pH.
            const int inicio = qMax(r.PosicaoInicioTemperaturaPH, 1) - 1;
            const QString t = campoMedidor(*temperatura, r.TamanhoTemperaturaPH, r.NumeroDecimaisTemperaturaPH,
                                           QLatin1Char(' '));
            // Growing the content first lets the replacement overwrite in place, without shifting
            // a pH value that stands after it.
            conteudo = conteudo.leftJustified(qMax<qsizetype>(conteudo.size(), inicio + t.size()), QLatin1Char(' '));
            conteudo.replace(inicio, t.size(), t);
        } else {
            conteudo += QLatin1Char(' ') + QString::number(*temperatura, 'f', 1) + QStringLiteral("\u00B0C");
        }
    }
    return r.StringInicioLeitorPH.toLatin1() + conteudo.toLatin1()
           + (r.StringFimLeitorPH.isEmpty() ? kCrLf : r.StringFimLeitorPH.toLatin1());
}

QByteArray quadroBalanca(const TParametrizacaoPeriferico& r, double peso, bool estavel, int sequencia)
{
    const QByteArray inicio = codigo(r.CaracterInicio), fim = codigo(r.CaracterFim);
    QString quadro = QString::fromLatin1(inicio);
    // Here the weight keeps its sign and decimal point, and U marks an unstable reading: [12.5] or
    // [U12.5].
    if (r.protocoloCapturaPeso == 2) {
        const int decimais = r.NumeroDecimais > 0 ? r.NumeroDecimais : 1;
        quadro += QStringLiteral("[%1%2]").arg(estavel ? "" : "U", QString::number(peso, 'f', decimais));
    } else if (r.FormaEnvioPeso == 1) {
        // Positions count the start character, so the indicator cannot come before the place after
        // it. The stability mark is written only if it fits between the two.
        const int p = qMax(r.PosicaoInicioIndicadorPesagem, int(inicio.size()) + 1);
        if (r.PosicoesInicioEstab > int(inicio.size()) && r.PosicoesInicioEstab < p)
            poe(quadro, r.PosicoesInicioEstab, caracterEstabilidade(r, estavel));
        // The gap up to the indicator is filled with zeros: with no start character or mark,
        // position 3 and sequence 1, 12.5 gives 001 001250.
        quadro = quadro.leftJustified(p - 1, '0');
        quadro += QString::number(sequencia) + ' ' + digitosPeso(peso, r.TamanhoString, r.NumeroDecimais);
    } else {
        poe(quadro, r.PosicoesInicioEstab, caracterEstabilidade(r, estavel));
        poe(quadro, qMax(r.PosicoesInicioPeso, 1), digitosPeso(peso, r.TamanhoString, r.NumeroDecimais));
    }
    return quadro.toLatin1() + fim;
}

// Turns typed escapes into the bytes they stand for, so \x41 becomes A.
QByteArray semEscapes(const QString& texto)
{
    const QByteArray t = texto.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is kept.
        if (t[i] != '\\' || i + 1 == t.size()) {
            out += t[i];
            continue;
        }
        const char c = t[++i];
        if (c == 'r') out += '\r';
        else if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 'x' && i + 2 < t.size() && std::isxdigit(uchar(t[i + 1])) && std::isxdigit(uchar(t[i + 2]))) {
            out += QByteArray::fromHex(t.mid(i + 1, 2));
            // Skips both hex digits; without two of them, \x yields a plain x.
            i += 2;
        } else {
            out += c;   // "\\" and any other escaped character stand for themselves
        }
    }
    return out;
}

} // namespace sim
