/*
 * Draws operator steps from a seed, plays them on the station and checks after each one that
 * database, grid, history and messages agree with a small model of what should have happened. Two
 * runs exist: Rodada drives the pH detail screen, RodadaCiclo the whole weighing cycle through
 * Estacao, with or without a screen. A step acts on the station and updates the model, then the
 * stored state is compared; on a mismatch the model takes over the stored values, so later steps
 * are judged afresh. A failing list can be shrunk by running shorter ones.
 */
#include "tests/ph/operator_run.h"

#include "tests/ph/estacao_headless.h"

#include "framework/C_PesquisaMultiplaSelecao.h"
#include "module/Library.h"
#include "ph/U_DigitacaoPH.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "ph/U_DigitacaoPHDetalheBalanca.h"
#include "framework/U_VerificaSenha.h"
#include "ph/U_DigitacaoPHDetalheEstorno.h"
#include "ph/U_DigitacaoPHDetalheBaixaManual.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Query.h"
#include "platform/io/ComPort.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Translation.h"
#include "platform/ui/TypedQuantity.h"
#include "tests/io/PseudoTerminal.h"
#include "tests/support/LabelJobs.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QLocale>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QUuid>
#include <libpq-fe.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>

namespace operatorrun {

// The switch has no default, so a compiler can warn when a new invariant lacks its text; a value
// outside the enumeration falls through to "?".
const char* nome(Invariante i)
{
    switch (i) {
    case Invariante::Ph: return "stored pH";
    case Invariante::Grade: return "grid equals the database";
    case Invariante::Cabecalho: return "header columns";
    case Invariante::Historico: return "change history";
    case Invariante::Mensagem: return "refusal message";
    case Invariante::Peso: return "stored weight";
    case Invariante::PesagemUnica: return "one live weighing";
    case Invariante::Anomalias: return "anomalies of each half";
    }
    return "?";
}

// These texts are more than labels for a report: viola starts the cause of a violation with them,
// and encolhe looks for the same cause again by comparing the whole string. Two kinds with one
// text would be mixed up there, and a cause noted down earlier no longer matches after a text is
// changed here.
const char* nome(Tipo t)
{
    switch (t) {
    case Tipo::EtiquetaValida: return "label of a half of the session";
    case Tipo::EtiquetaOutraMeia: return "label of a half not in the session";
    case Tipo::EtiquetaMalformada: return "malformed label";
    case Tipo::LeituraPh: return "pH meter packet";
    case Tipo::PhDigitado: return "typed pH";
    case Tipo::MarcaLinha: return "tick";
    case Tipo::MarcaTodas: return "bulk tick";
    case Tipo::Anomalia: return "anomaly";
    case Tipo::CabecalhoEstacao: return "header edit";
    case Tipo::GravaEReabre: return "save and reopen";
    case Tipo::Idioma: return "language switch";
    case Tipo::OutraEstacaoCabecalho: return "second station header";
    case Tipo::OutraEstacaoPh: return "second station pH";
    case Tipo::Pesagem: return "F1";
    case Tipo::QuadroBalanca: return "scale frame";
    case Tipo::Tara: return "tare typed";
    case Tipo::Confirma: return "F5";
    case Tipo::Estorno: return "reversal";
    case Tipo::Baixa: return "write-off";
    case Tipo::OutraEstacaoPesa: return "second station weighs";
    case Tipo::OutraEstacaoEstorna: return "second station reverses";
    case Tipo::Dispositivo: return "device unplugged or back";
    case Tipo::EscolheBalanca: return "F6";
    case Tipo::Rajada: return "input piled up while busy";
    case Tipo::MedidorCortado: return "meter packet cut short";
    case Tipo::AnomaliaExclui: return "anomaly removed";
    case Tipo::SaidaLote: return "lot leaves the chamber";
    }
    return "?";
}

// The comparison gives 0 or 1, so the sum is the number of matching violations. A step can add
// several, so the result may exceed the number of failing steps.
int Resultado::contagem(Invariante i) const
{
    int n = 0;
    for (const auto& v : violacoes) n += v.invariante == i;
    return n;
}

// Violations are stored in the order of the steps, so the first match is the earliest. `v` stays
// as the caller passed it when nothing matches, so the return value has to be looked at first.
bool Resultado::primeira(Invariante i, Violacao& v) const
{
    for (const auto& c : violacoes)
        if (c.invariante == i) {
            v = c;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- steps

namespace {

// Draws from the seed with plain arithmetic, so a seed means the same steps everywhere.
class Sorteio {
public:
    // The generator's sequence is laid down by the C++ standard, while the results of the
    // library's distributions are left to each implementation; hence the plain remainder below
    // instead of std::uniform_int_distribution.
    explicit Sorteio(quint64 seed) : m_gerador(seed) {}
    // n has to be above zero, as a remainder by zero is undefined. The slight preference of a
    // remainder for low numbers does not matter with 64 random bits and ranges this small.
    int ate(int n) { return int(m_gerador() % quint64(n)); }   // 0 .. n-1
    // Both ends can be drawn: entre(450, 800) has 351 outcomes, from 450 to 800. b must not be
    // below a.
    int entre(int a, int b) { return a + ate(b - a + 1); }
    template <class T, size_t N>
    const T& um(const T (&lista)[N]) { return lista[ate(int(N))]; }

private:
    std::mt19937_64 m_gerador;
};

// Takes hundredths as a whole number, so no binary rounding can slip into the text: 562 with a
// comma gives "5,62", and 507 gives "5,07" because the second part is padded to two digits. c must
// not be negative.
QString centesimos(int c, QChar separador)
{
    return QStringLiteral("%1%2%3").arg(c / 100).arg(separador).arg(c % 100, 2, 10, QLatin1Char('0'));
}

// One draw out of 100 picks the class of packet: 55 in digits, 17 with a separator, 15 outside
// 4.50 to 8.00 when read with two decimals, 13 unreadable. One packet in five gets blanks around
// it, which the readers trim before judging. Another draw added here would shift the later steps
// of a seed.
QString pacoteMedidor(Sorteio& s)
{
    const int faixa = s.ate(100);
    QString p;
    if (faixa < 55) {
        p = QStringLiteral("%1").arg(s.entre(450, 800), 4, 10, QLatin1Char('0'));   // digits: "0562"
    } else if (faixa < 72) {
        const int c = s.entre(450, 800);
        switch (s.ate(3)) {
        case 0: p = centesimos(c, '.'); break;
        case 1: p = centesimos(c, ','); break;
        // The second decimal is cut, not rounded, so 459 gives "4.5" and 800 gives "8.0"; the
        // value stays within 4.5 to 8.0.
        default: p = QStringLiteral("%1%2%3").arg(c / 100).arg(s.ate(2) ? '.' : ',').arg((c % 100) / 10); break;   // "5.6"
        }
    } else if (faixa < 87) {
        // The values just past both ends, 4.49 and 8.01, appear in digits and with a point, so a
        // limit compared the wrong way shows up whichever way the packet is read. With two
        // decimals the single "7" reads as 0.07 and not as 7.
        static const char* const fora[] = {"0300", "0449", "0801", "0950", "1200", "7", "4.49", "8.01", "9,5", "12.5", "0000"};
        p = QString::fromLatin1(s.um(fora));
    } else {
        // "05\r62" carries the packet's own end mark in its middle; the model refuses a packet
        // with a carriage return before it looks at the digits.
        static const char* const ruins[] = {"abcd", "x.yz", "05\r62", "5\r.62", "pH!!", "--.-"};
        p = QString::fromLatin1(s.um(ruins));
    }
    return s.ate(5) == 0 ? QStringLiteral(" ") + p + QStringLiteral(" ") : p;
}

QString phDigitado(Sorteio& s)
{
    // About two thirds are values to accept, written with a comma, with a point, as a whole number
    // from 5 to 7 or with blanks around them. The others are no number or lie outside 4.50 to
    // 8.00, with 4,49 and 8,01 right beside the limits.
    if (s.ate(100) < 65) {
        const int c = s.entre(450, 800);
        switch (s.ate(4)) {
        case 0: return centesimos(c, ',');
        case 1: return centesimos(c, '.');
        case 2: return QString::number(s.entre(5, 7));
        default: return QStringLiteral(" ") + centesimos(c, ',') + QStringLiteral(" ");
        }
    }
    static const char* const recusados[] = {"abc", "3,10", "9,20", "15", "120", "0", "-5", "4,49", "8,01"};
    return QString::fromLatin1(s.um(recusados));
}

} // namespace

std::vector<Passo> geraPassos(quint64 seed, int quantidade)
{
    // The generator knows neither the session nor the database: alvo is a number from 0 to 999
    // that the run reduces by the count of halves it finds. The same seed therefore gives the same
    // list whatever the plant holds, and a list can be shortened without renumbering what remains.
    Sorteio s(seed);
    std::vector<Passo> passos;
    passos.reserve(size_t(quantidade));
    // A full label is "R", a 13-digit key, the band and the origin, 16 positions. "R%K1" lacks the
    // origin, "R%K311" is one position too long, "R%K31" and "R%K01" name bands 3 and 0, "R%K14"
    // and "R%K10" origins 4 and 0. %A and %S stand for a key with letters or with a blank, filled
    // in when the step runs.
    static const char* const malformadas[] = {"R%K1", "X%K11", "R%K311", "R%K31", "R%K01", "R%K14", "R%K10", "R%A11", "R%K1X",
                                              "R%S11"};
    // Half of the entries leave the label bare and half put blanks before it, after it or on both
    // sides, so that trimming is tested along with accepted labels.
    static const char* const margens[] = {"%L", "%L", "%L", "  %L", "%L  ", " %L "};
    for (int n = 0; n < quantidade; ++n) {
        // The thresholds below are cumulative, so a kind's share is its distance from the one
        // before: labels of the session take 22 of 100, meter packets 30 (33 to 62) and the second
        // station's pH the last 6. Moving one threshold changes the shares of two kinds.
        const int r = s.ate(100);
        Passo p{Tipo::LeituraPh};
        // Both are drawn before the kind is looked at, also for kinds that use neither, so two
        // kinds with no text of their own cost the same number of draws and can be swapped without
        // moving the later steps.
        const int alvo = s.ate(1000), alvo2 = s.ate(1000);
        if (r < 22) p = {Tipo::EtiquetaValida, alvo, 1 + alvo2 % 3, QString::fromLatin1(s.um(margens))};
        else if (r < 26) p = {Tipo::EtiquetaOutraMeia, alvo, 1 + alvo2 % 3, {}};
        else if (r < 33) p = {Tipo::EtiquetaMalformada, alvo, 0, QString::fromLatin1(s.um(malformadas))};
        else if (r < 63) p = {Tipo::LeituraPh, 0, 0, pacoteMedidor(s)};
        else if (r < 71) p = {Tipo::PhDigitado, alvo, 0, phDigitado(s)};
        else if (r < 76) p = {Tipo::MarcaLinha, alvo, 0, {}};
        else if (r < 78) p = {Tipo::MarcaTodas, alvo % 3, 0, {}};
        else if (r < 81) p = {Tipo::Anomalia, alvo, alvo2, {}};
        else if (r < 85) p = {Tipo::CabecalhoEstacao, alvo % 3, 1 + alvo2 % 99, {}};
        else if (r < 87) p = {Tipo::GravaEReabre, 0, 0, {}};
        else if (r < 90) p = {Tipo::Idioma, alvo % 3, 0, {}};
        else if (r < 94) p = {Tipo::OutraEstacaoCabecalho, alvo % 3, 0, {}};
        else p = {Tipo::OutraEstacaoPh, alvo, 0, centesimos(s.entre(450, 800), '.')};
        passos.push_back(p);
    }
    return passos;
}

namespace {

// Shows a carriage return as two visible characters; printed raw it would send the cursor back and
// overwrite the line of the report.
QString visivel(QString t)
{
    return t.replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

} // namespace

QString descreve(const Passo& p)
{
    // The numbers shown are the raw ones of the step: "half #907" is reduced by the number of
    // halves when the step runs, so with 40 halves it means position 27, counted from 0.
    const QString t = QLatin1Char('"') + visivel(p.texto) + QLatin1Char('"');
    switch (p.tipo) {
    case Tipo::EtiquetaValida: return QStringLiteral("label of half #%1, origin %2, as %3").arg(p.alvo).arg(p.alvo2).arg(t);
    case Tipo::EtiquetaOutraMeia: return QStringLiteral("label of carcass #%1 of another session, origin %2").arg(p.alvo).arg(p.alvo2);
    // "%K" is no place marker for arg, which looks for a percent sign followed by a digit; it is
    // printed as it stands and explains the "%K" inside the label's own text.
    case Tipo::EtiquetaMalformada: return QStringLiteral("malformed label %1 (%K: key of half #%2)").arg(t).arg(p.alvo);
    case Tipo::LeituraPh: return QStringLiteral("pH meter sends %1").arg(t);
    case Tipo::MedidorCortado: return QStringLiteral("pH meter sends %1 and stops").arg(t);
    case Tipo::PhDigitado: return QStringLiteral("types %1 into the pH cell of half #%2").arg(t).arg(p.alvo);
    case Tipo::MarcaLinha: return QStringLiteral("ticks \"...\" of half #%1").arg(p.alvo);
    case Tipo::MarcaTodas:
        return p.alvo == 0 ? QStringLiteral("select all") : p.alvo == 1 ? QStringLiteral("unselect all") : QStringLiteral("invert selection");
    case Tipo::Anomalia: return QStringLiteral("anomaly (offered motive #%1) on half #%2").arg(p.alvo2).arg(p.alvo);
    case Tipo::CabecalhoEstacao:
        return p.alvo == 0 ? QStringLiteral("header: closing date \"Agora\"")
             : p.alvo == 1 ? QStringLiteral("header: closing date \"Limpar\"")
                           : QStringLiteral("header: closing sequence %1").arg(p.alvo2);
    case Tipo::GravaEReabre: return QStringLiteral("\"&Grava\", then the session opened again");
    case Tipo::Idioma: return QStringLiteral("language %1").arg(p.alvo == 0 ? "Portuguese" : p.alvo == 1 ? "Spanish" : "English");
    case Tipo::OutraEstacaoCabecalho:
        return p.alvo == 0 ? QStringLiteral("second station toggles maturation")
             : p.alvo == 1 ? QStringLiteral("second station releases the chamber")
                           : QStringLiteral("second station withdraws the release");
    case Tipo::OutraEstacaoPh: return QStringLiteral("second station records pH %1 on half #%2").arg(p.texto).arg(p.alvo);
    case Tipo::Pesagem: return QStringLiteral("F1 (weighing opened or closed)");
    case Tipo::QuadroBalanca: return QStringLiteral("scale sends %1").arg(t);
    case Tipo::Tara: return QStringLiteral("types %1 into the tare box").arg(t);
    case Tipo::Confirma: return QStringLiteral("F5");
    case Tipo::Estorno: return QStringLiteral("reverses the weighing of half #%1").arg(p.alvo);
    case Tipo::Baixa: return QStringLiteral("writes off %1 halves from #%2 with %3 % shrink (the second station weighs the middle one while the dialog is open)")
            .arg(p.alvo2).arg(p.alvo).arg(p.texto);
    case Tipo::OutraEstacaoPesa: return QStringLiteral("second station weighs half #%1").arg(p.alvo);
    case Tipo::OutraEstacaoEstorna: return QStringLiteral("second station reverses half #%1").arg(p.alvo);
    // The number packs device and direction: 0 and 1 are the reader, 2 and 3 the meter, 4 and 5
    // the scale, and an odd number plugs the device back.
    case Tipo::Dispositivo:
        return QStringLiteral("%1 %2").arg(p.alvo < 2 ? "reader" : p.alvo < 4 ? "meter" : "scale", p.alvo % 2 ? "plugged back" : "unplugged");
    case Tipo::AnomaliaExclui: return QStringLiteral("removes the anomaly #%1 of half #%2").arg(p.alvo2).arg(p.alvo);
    case Tipo::SaidaLote:
        return QStringLiteral("the lot of half #%1 %2").arg(p.alvo).arg(p.alvo2 % 3 == 0 ? "is shipped" : p.alvo2 % 3 == 1 ? "is deboned or cancelled"
                                                                                                         : "comes back to the chamber");
    case Tipo::EscolheBalanca: return QStringLiteral("F6 (scale choice left as it was)");
    case Tipo::Rajada:
        return QStringLiteral("while the station is busy: label of half #%1, pH %2, label of half #%3, pH %4")
            .arg(p.alvo).arg(p.texto.section(';', 0, 0)).arg(p.alvo2).arg(p.texto.section(';', 1, 1));
    }
    return {};
}

QString descreve(const std::vector<Passo>& passos)
{
    QStringList linhas;
    for (size_t i = 0; i < passos.size(); ++i) linhas << QStringLiteral("  %1. %2").arg(i + 1).arg(descreve(passos[i]));
    return linhas.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- the model's readings

namespace {

// What the meter's packet reads as, by the terminal's position, length and decimals:
// digits only are scaled by the decimals, a separator is read as written.
struct Leitura {
    bool valida = false;
    double valor = 0;
};

Leitura leNumeroEscrito(QString texto)
{
    // Once the comma is turned into a point, "2.500,0" has two points and fails the pattern. The
    // pattern allows digits to be missing on either side, ".5" or "5.", and so would let a lone
    // "." through, hence the separate test. A sign, a blank or an exponent does not pass.
    texto.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression numero(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    if (texto.isEmpty() || texto == QLatin1String(".") || !numero.match(texto).hasMatch()) return {};
    bool ok = false;
    const double v = texto.toDouble(&ok);
    return {ok, v};
}

Leitura leMedidor(const QString& pacote, const TParametrizacaoPeriferico& t)
{
    // This reading is written apart from LeMedicaoPH, which the station without a screen uses, so
    // that the two can disagree; calling that function here would make the check agree with
    // itself.
    if (pacote.contains(QLatin1Char('\r'))) return {};
    // The position counts from 1, and a smaller setting is taken as 1. With position 1, length 4
    // and two decimals, "0562" is cut out whole and read as 562 / 100 = 5.62, while "5.62" has a
    // separator and is taken as written.
    const QString sel = pacote.mid(qMax(t.PosicaoInicioMedicaoPH, 1) - 1, t.TamanhoMedicaoPH);
    static const QRegularExpression digitos(QStringLiteral("^[0-9]+$"));
    if (digitos.match(sel).hasMatch()) return {true, sel.toDouble() / std::pow(10.0, t.NumeroDecimaisMedicaoPH)};
    if (sel.contains(QLatin1Char(',')) || sel.contains(QLatin1Char('.'))) return leNumeroEscrito(sel);
    return {};
}

using Ph = std::optional<double>;

// The readings in play differ by at least a hundredth, so half a thousandth tells two apart and
// still forgives binary rounding. Two missing values are equal, and a missing one differs from a
// number. NaN equals nothing, itself included, so an unreadable text is reported as a difference.
bool mesmoPh(const Ph& a, const Ph& b)
{
    if (!a || !b) return !a && !b;
    return std::fabs(*a - *b) < 0.0005;
}

QString textoPh(const Ph& v)
{
    return v ? QString::number(*v, 'f', 2) : QStringLiteral("(none)");
}

Ph phDoTexto(const QString& t)
{
    // An empty cell means no pH. Text that is there but does not read becomes NaN instead of none;
    // if it became none, a garbled cell would pass for an empty one in the comparison with the
    // database.
    if (t.trimmed().isEmpty()) return std::nullopt;
    QString n = t.trimmed();
    n.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = n.toDouble(&ok);
    return ok ? Ph(v) : Ph(std::nan(""));
}

// A superuser or plant-login connection of the harness (checks and the second station).
class Conexao {
public:
    explicit Conexao(PGconn* c) : m_c(c)
    {
        // libpq gives a handle even when the connection failed, and the reason is kept in it, so
        // the status has to be asked before the first statement.
        if (PQstatus(m_c) != CONNECTION_OK)
            throw std::runtime_error(std::string("harness: connection failed: ") + PQerrorMessage(m_c));
        // Server notices would otherwise go to stderr and mix with the run's report.
        PQsetNoticeProcessor(m_c, [](void*, const char*) {}, nullptr);
    }
    ~Conexao() { PQfinish(m_c); }
    // The object owns the connection and finishes it in its destructor; a copy would finish it a
    // second time.
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;

    // Rows of a statement with text parameters; null cells are null QStrings. Throws on error.
    std::vector<QStringList> linhas(const char* sql, const QStringList& params = {}) const
    {
        // The pointers are taken in a second loop, once `valores` is complete, and the byte arrays
        // live until the call returns, as libpq reads the parameters through them. A null QString
        // is sent as empty text, not as an SQL null.
        std::vector<QByteArray> valores;
        std::vector<const char*> ponteiros;
        for (const QString& p : params) valores.push_back(p.toUtf8());
        for (const QByteArray& v : valores) ponteiros.push_back(v.constData());
        // One call takes one statement. No parameter types are given, so the server works them out
        // from the statement; callers cast with $1::numeric where a text has to be used as a
        // number.
        PGresult* r = PQexecParams(m_c, sql, int(ponteiros.size()), nullptr, ponteiros.data(), nullptr, nullptr, 0);
        const auto st = PQresultStatus(r);
        // A select ends with rows and an update without, and both count as success. The error text
        // belongs to the result and is copied before PQclear frees it.
        if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
            const std::string erro = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(erro);
        }
        std::vector<QStringList> out;
        for (int i = 0; i < PQntuples(r); ++i) {
            QStringList l;
            for (int j = 0; j < PQnfields(r); ++j)
                l << (PQgetisnull(r, i, j) ? QString() : QString::fromUtf8(PQgetvalue(r, i, j)));
            out.push_back(l);
        }
        PQclear(r);
        return out;
    }

private:
    PGconn* m_c;
};

// The item key stays the text the database sends, so it serves as map key and as parameter without
// conversion; carcass and band are numbers because labels and the second station's calls format
// them anew.
struct Meia {
    QString idItem;
    qlonglong registro = 0;
    int banda = 0;
};

// Lets the event loop run until the condition holds and tells whether it did within `ms`. It has
// to run on the screen's thread, since the packets its callers count arrive as events handled
// there. A condition already true returns at once without handling an event; one that is
// constantly false turns the call into a wait during which the screen stays alive.
template <class F>
bool processaAte(F condicao, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!condicao()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!condicao()) QThread::usleep(200);
    }
    return true;
}

QString nomeDoProcesso()
{
    // Roles belong to the whole PostgreSQL server, not to one database, so two test processes at
    // the same time need different names. The text is drawn once per process, which gives both
    // roles the same ending; it is in capitals, as the plant's logins are.
    static const QString sufixo = QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    return sufixo;
}

// One run: a fresh database with the demo plant, the module loaded as the host
// does, the demo station's reader and meter on pseudo-terminals, the list of
// line 1 and its first session of today on the detail screen.
class Rodada {
public:
    explicit Rodada(const Opcoes& o) : m_opcoes(o) {}
    // The clean-up also runs when prepara throws halfway, so encerra has to cope with members that
    // were not set yet.
    ~Rodada() { encerra(); }

    Resultado roda(const std::vector<Passo>& passos);

private:
    void prepara();
    void encerra();
    // Runs steps on one showing of the detail until "&Grava" closes it or the steps end.
    void sessao(TF_DigitacaoPHDetalhe& d, const std::vector<Passo>& passos, size_t& i);
    void executa(TF_DigitacaoPHDetalhe& d, const Passo& p);
    void iniciaModelo(TF_DigitacaoPHDetalhe& d);

    // ---- steps
    // A label or a meter packet through the device's pseudo-terminal, waited for until the screen took it.
    void etiqueta(const QString& codigo);
    void medidor(const QString& pacote);
    int linhaDaMeia(TF_DigitacaoPHDetalhe& d, const Meia& m) const;
    // Carcass 1234 becomes "0000000001234": the label needs the 13 positions filled with zeros on
    // the left.
    QString chave(qlonglong registro) const { return QStringLiteral("%1").arg(registro, 13, 10, QLatin1Char('0')); }
    QString rotulo(const Meia& m, int origem) const { return QLatin1Char('R') + chave(m.registro) + QString::number(m.banda) + QString::number(origem); }

    // ---- checks
    void viola(Invariante i, const QString& detalhe);
    QStringList mensagens() const;
    void esperaMensagem(const QString& quando, const QString& exata = {}, const QString& prefixo = {});
    void esperaSemMensagem(const QString& quando);
    void confereBanco();
    void confereGrade(TF_DigitacaoPHDetalhe& d, const QString& soIdItem = {});
    std::map<QString, Ph> phsNoBanco() const;
    std::map<QString, QStringList> cabecalhoOutraEstacao() const;
    QString prefixoForaDaFaixa() const;

    Opcoes m_opcoes;
    // Borrowed from roda's argument. viola reads the current step's kind through it, so it has to
    // be set before the first check and the list has to outlive the run.
    const std::vector<Passo>* m_passos = nullptr;
    std::unique_ptr<testsupport::TestDatabase> m_tdb;
    QTemporaryDir m_pasta;
    QByteArray m_tmpAnterior, m_clientAnterior;
    std::unique_ptr<testsupport::PseudoTerminal> m_leitor, m_medidor;
    std::unique_ptr<ui::ScriptedInteraction> m_scripted;
    std::unique_ptr<TF_DigitacaoPH> m_lista;
    // Owned here although the module works on it: DBSync hands the handle over, and encerra closes
    // it after LibExit.
    PGconn* m_host = nullptr;
    bool m_moduloIniciado = false;
    std::unique_ptr<Conexao> m_verifica, m_outraEstacao;
    QStringList m_erros;

    // ---- the model
    QString m_sessao;
    std::vector<Meia> m_meias;
    std::vector<qlonglong> m_outrasCarcacas;
    std::map<QString, Ph> m_phEsperado;                  // by item key
    std::optional<size_t> m_localizada;                   // index into m_meias
    QString m_semLocalizada = QStringLiteral("before any label");   // why none is located
    QString m_contexto;                                   // what the model made of the current step
    std::map<QString, QStringList> m_cabecalhoEsperado;   // header columns the second station set
    std::map<QString, QStringList> m_itensAntes;          // pH and classification per item, after the last step
    // Kept as text because it goes back to the server as a parameter and is compared there as a
    // number, not here.
    QString m_ultimoHistorico = QStringLiteral("0");
    double m_phMinimo = JanelaPh::kMinimoPadrao, m_phMaximo = JanelaPh::kMaximoPadrao;
    TParametrizacaoPeriferico m_terminal;
    // Raised by the packet signals of the screen's ports; etiqueta and medidor wait for a rise
    // instead of sleeping a fixed time.
    int m_pacotesLeitor = 0, m_pacotesMedidor = 0;
    int m_passoAtual = -1;
    bool m_parar = false;
    Resultado m_resultado;
};

// The operator and the second station have separate logins, because the server can note who did
// something, as the release does with session_user, and the second station has to be someone else.
const QString kRole = QStringLiteral("OPERADOR_SOAK_") + nomeDoProcesso();
const QString kRoleOutraEstacao = QStringLiteral("OPERADOR_SOAK2_") + nomeDoProcesso();
const QString kSenha = QStringLiteral("senha-de-teste");
const QString kEstacao = QStringLiteral("DEMO-STATION");

void Rodada::prepara()
{
    if (!m_pasta.isValid()) throw std::runtime_error("harness: no temporary folder");
    // Both variables belong to the process, so the old values are kept for encerra to put back.
    // They are set before the module starts, since ClientName names the station and thereby the
    // terminal record that is updated below.
    m_tmpAnterior = qgetenv("TMPDIR");
    m_clientAnterior = qgetenv("ClientName");
    qputenv("TMPDIR", m_pasta.path().toUtf8());
    qputenv("ClientName", kEstacao.toUtf8());
    m_tdb = std::make_unique<testsupport::TestDatabase>();
    m_tdb->exec("select vorta.gera_demo(2, 40)");
    // Labels locate halves without the weighing.
    m_tdb->exec("update vorta.config_vorta set gerar_estoque_abate = 'N'");
    // The station's meter was calibrated at the start of the shift.
    m_tdb->scalar(QStringLiteral("select set_config('vorta.estacao', '%1', false);"
                                 " select vorta_pec.calibracao_ph_registra(1, 'medidor-demo', '{4.01,7.00}', '{4.010,7.000}', 25)")
                      .arg(kEstacao));
    for (const QString& role : {kRole, kRoleOutraEstacao}) {
        m_tdb->createLoginRole(role, kSenha);
        m_tdb->exec(QStringLiteral("insert into vorta.usuario (usuario, todas_empresas, codigo_empresa_padrao) values ('%1', 1, 1)").arg(role));
        m_tdb->exec(QStringLiteral("insert into vorta_pcp.usuario_linha_producao (id_linha_producao, usuario) values (3, '%1')").arg(role));
    }
    // The terminals are made before the update, since their paths are not known earlier, and the
    // update comes before the detail screen opens its ports.
    m_leitor = std::make_unique<testsupport::PseudoTerminal>();
    m_medidor = std::make_unique<testsupport::PseudoTerminal>();
    if (!m_leitor->ok() || !m_medidor->ok()) throw std::runtime_error("harness: no pseudo-terminal");
    m_tdb->exec(QStringLiteral("update vorta_pcp.parametro_balanca set porta_leitor = '%1', porta_leitor_ph = '%2' where estacao = '%3'")
                    .arg(m_leitor->path(), m_medidor->path(), kEstacao));

    m_scripted = std::make_unique<ui::ScriptedInteraction>();
    ModuleStartup();
    // Set right after the start, so that encerra calls LibExit when a later line throws, and not
    // when the start itself did.
    m_moduloIniciado = true;
    m_host = m_tdb->connectAs(kRole, kSenha);
    if (PQstatus(m_host) != CONNECTION_OK) throw std::runtime_error(std::string("harness: plant login: ") + PQerrorMessage(m_host));
    DBSync(nullptr, m_host, nullptr);
    // Errors caught by runGuarded land in m_erros, which the message checks read next to the
    // dialogs shown. The handler holds `this` and therefore must be taken out before the object
    // goes, which encerra does.
    ui::setErrorHandler([this](const std::exception& e) { m_erros << QString::fromUtf8(e.what()); });
    m_verifica = std::make_unique<Conexao>(m_tdb->connect());
    m_outraEstacao = std::make_unique<Conexao>(m_tdb->connectAs(kRoleOutraEstacao, kSenha));
    m_outraEstacao->linhas("select set_config('application_name', 'SEGUNDA-ESTACAO', false)");

    m_lista = std::make_unique<TF_DigitacaoPH>();
    m_lista->show();
    if (!m_lista->selecionaLinha(1)) throw std::runtime_error("harness: line 1 not offered");
    m_lista->B_LocalizaClick();
    if (m_lista->MainTable->isEmpty()) throw std::runtime_error("harness: no session today");
    m_sessao = m_lista->MainTable->fieldByName(QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA")).asString();
}

// The order matters. The list and the label jobs end while the module is still running; LibExit
// comes before PQfinish because the module works on that handle; and the connections close before
// the database object goes, as PostgreSQL refuses to drop a database in use. Language, error
// handler and environment belong to the process and are put back for the next run.
void Rodada::encerra()
{
    ui::languageDispatcher().setActiveLanguage(ui::Portuguese);
    m_lista.reset();
    testsupport::aguardaEtiquetas();
    ui::setErrorHandler(nullptr);
    if (m_moduloIniciado) LibExit();
    m_moduloIniciado = false;
    if (m_host) PQfinish(m_host);
    m_host = nullptr;
    m_verifica.reset();
    m_outraEstacao.reset();
    m_scripted.reset();
    m_leitor.reset();
    m_medidor.reset();
    m_tdb.reset();
    qputenv("TMPDIR", m_tmpAnterior);
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, and the two have to be put back differently.
    if (m_clientAnterior.isNull()) qunsetenv("ClientName");
    else qputenv("ClientName", m_clientAnterior);
}

// The screen is modal, so the steps run inside the handler that the scripted interaction calls
// while B_AlteraClick is waiting. "&Grava" closes the screen in the middle of the list; `i` is
// shared with sessao by reference, so the next turn of the loop opens the screen again and goes on
// with the step after the save.
Resultado Rodada::roda(const std::vector<Passo>& passos)
{
    m_passos = &passos;
    prepara();
    QElapsedTimer relogio;
    relogio.start();
    size_t i = 0;
    while (i < passos.size() && !m_parar) {
        bool mostrou = false;
        // An exception thrown in the handler would pass through the dialog and runGuarded and
        // could end in the error list as if the operator had seen it. It leaves the handler as
        // text and is thrown again outside.
        std::string erro;
        m_scripted->onModal([&](QDialog* dlg) {
            auto* d = qobject_cast<TF_DigitacaoPHDetalhe*>(dlg);
            if (!d) return int(QDialog::Rejected);
            mostrou = true;
            try {
                sessao(*d, passos, i);
            } catch (const std::exception& e) {
                erro = e.what();
            }
            return int(QDialog::Rejected);
        });
        ui::runGuarded([&] { m_lista->B_AlteraClick(); });
        if (!erro.empty()) throw std::runtime_error(erro);
        // Without this the loop would not end: a screen that does not open leaves `i` where it
        // was.
        if (!mostrou) throw std::runtime_error("harness: the detail screen did not open: " + m_erros.join('|').toStdString());
    }
    // The clock started after the database was set up, so the mean covers steps, checks and
    // reopenings but not the preparation.
    m_resultado.msPorPasso = m_resultado.passosExecutados ? double(relogio.elapsed()) / m_resultado.passosExecutados : 0;
    return m_resultado;
}

void Rodada::iniciaModelo(TF_DigitacaoPHDetalhe& d)
{
    // The terminal's settings and the state of the ports are read at each showing. The rest of the
    // model is built at the first one and carried over, so a reopened screen is judged by what was
    // accepted before the save.
    m_terminal = d.parametroPeriferico;
    if (!d.ComPortLeitor->connected() || !d.ComPortLeitorPH->connected())
        throw std::runtime_error("harness: the station's reader or meter port did not open");
    if (!m_meias.empty()) return;
    for (const auto& l : m_verifica->linhas(
             "select id_hist_abertura_camara_item, id_registro_abate, banda from vorta_pec.historico_abertura_camara_item"
             " where id_historico_abertura_camara = $1 order by id_registro_abate, banda",
             {m_sessao}))
        m_meias.push_back({l[0], l[1].toLongLong(), l[2].toInt()});
    if (m_meias.empty()) throw std::runtime_error("harness: the session has no halves");
    // Up to 50 carcasses with no half in this session. A label of one of them is well formed in
    // every position and still has to be refused, which tells the lookup apart from the format
    // rules.
    for (const auto& l : m_verifica->linhas(
             "select r.id_registro_abate from vorta_pec.registro_abate r where not exists (select 1 from"
             " vorta_pec.historico_abertura_camara_item i where i.id_historico_abertura_camara = $1"
             " and i.id_registro_abate = r.id_registro_abate) order by 1 limit 50",
             {m_sessao}))
        m_outrasCarcacas.push_back(l[0].toLongLong());
    m_outrasCarcacas.push_back(9999999);   // a key no carcass has
    m_phEsperado = phsNoBanco();
    m_cabecalhoEsperado = cabecalhoOutraEstacao();
    // The plausibility window of the line's company, where the plant keeps one.
    const auto colunas = m_verifica->linhas(
        "select count(*) from information_schema.columns where table_schema = 'vorta_pec' and table_name = 'parametros'"
        " and column_name in ($1, $2)",
        {QString::fromLatin1(JanelaPh::kColunaMinimo), QString::fromLatin1(JanelaPh::kColunaMaximo)});
    // The window's columns are looked up in the catalogue first, since a select naming a missing
    // column would fail; with fewer than two of them the defaults stay. Column names cannot be
    // parameters, so they are put into the text through %1 and %2, while the session remains the
    // parameter $1.
    if (colunas[0][0] == QLatin1String("2")) {
        const QByteArray sql = QStringLiteral("select p.%1, p.%2 from vorta_pec.parametros p"
                                              " join vorta_pcp.linha_producao l on l.codigo_empresa = p.codigo_empresa"
                                              " join vorta_pec.historico_abertura_camara h on h.id_linha_producao = l.id_linha_producao"
                                              " where h.id_historico_abertura_camara = $1")
                                   .arg(QString::fromLatin1(JanelaPh::kColunaMinimo), QString::fromLatin1(JanelaPh::kColunaMaximo))
                                   .toUtf8();
        const auto janela = m_verifica->linhas(sql.constData(), {m_sessao});
        // The limits are taken one by one, so a company may set one and keep the default of the
        // other.
        if (!janela.empty() && !janela[0][0].isNull()) m_phMinimo = janela[0][0].toDouble();
        if (!janela.empty() && !janela[0][1].isNull()) m_phMaximo = janela[0][1].toDouble();
    }
    // The starting point of the history check: what the halves held before the first step needs no
    // history row.
    for (const auto& l : m_verifica->linhas(
             "select id_hist_abertura_camara_item, valor_ph::text, resultado_classificacao from vorta_pec.historico_abertura_camara_item"
             " where id_historico_abertura_camara = $1", {m_sessao}))
        m_itensAntes[l[0]] = {l[1], l[2]};
    m_ultimoHistorico = m_verifica->linhas("select coalesce(max(id_historico_alteracao_carcaca), 0)::text"
                                           " from vorta_pec.historico_alteracao_carcaca")[0][0];
}

void Rodada::sessao(TF_DigitacaoPHDetalhe& d, const std::vector<Passo>& passos, size_t& i)
{
    // On a reopened screen the model is already filled. A difference found in the grid before the
    // first new step is put down to the step that saved, since m_passoAtual still points at it.
    const bool reaberta = !m_meias.empty();
    iniciaModelo(d);
    m_localizada.reset();
    if (reaberta) m_semLocalizada = QStringLiteral("on a screen opened again");
    // The screen is given as context object, so the connections end with it and the next showing
    // makes new ones; the counters run on through the whole run, which is why the waits compare
    // with the value before sending.
    QObject::connect(d.DataPacketLeitor, &io::ComDataPacket::packet, &d, [this] { ++m_pacotesLeitor; });
    QObject::connect(d.DataPacketLeitorPH, &io::ComDataPacket::packet, &d, [this] { ++m_pacotesMedidor; });
    // What the screen shows after a save and a new opening is what the database holds.
    if (reaberta) confereGrade(d);
    while (i < passos.size() && !m_parar) {
        const Passo& p = passos[i];
        m_passoAtual = int(i);
        // Messages, errors and context are emptied before the step, so what the checks find
        // afterwards came from this step.
        m_scripted->clear();
        m_erros.clear();
        m_contexto.clear();
        executa(d, p);
        confereBanco();
        ++m_resultado.passosExecutados;
        ++i;
        if (m_opcoes.progresso && m_resultado.passosExecutados % m_opcoes.intervaloProgresso == 0)
            m_opcoes.progresso(m_resultado.passosExecutados, int(m_resultado.violacoes.size()));
        // When the save was refused the screen is still there, and the steps go on with it. The
        // index has already moved, so the save is not repeated.
        if (p.tipo == Tipo::GravaEReabre && !d.isVisible()) return;
    }
}

// ---------------------------------------------------------------- steps on the screen

void Rodada::etiqueta(const QString& codigo)
{
    // The count is taken before the bytes go out, so the wait is for this packet. A label that
    // does not arrive within ten seconds is a failure of the harness and not a violation: it
    // throws and ends the run.
    const int antes = m_pacotesLeitor;
    m_leitor->send(codigo.toLatin1() + "\r\n");
    if (!processaAte([&] { return m_pacotesLeitor > antes; }))
        throw std::runtime_error("harness: the label never reached the screen: " + codigo.toStdString());
}

void Rodada::medidor(const QString& pacote)
{
    const int antes = m_pacotesMedidor;
    m_medidor->send(pacote.toLatin1() + "\r\n");
    if (!processaAte([&] { return m_pacotesMedidor > antes; }))
        throw std::runtime_error("harness: the reading never reached the screen: " + visivel(pacote).toStdString());
}

int Rodada::linhaDaMeia(TF_DigitacaoPHDetalhe& d, const Meia& m) const
{
    // Searches by the item key, since row numbers need not survive a new read of the rows. The
    // answer is -1 for a half that the grid does not list, which the caller has to test before
    // building an index from it.
    db::Query& item = *d.Q_Historico_Abertura_Camara_Item;
    const int col = item.fieldIndex(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"));
    for (int r = 0; r < item.recordCount(); ++r)
        if (item.value(r, col).toString() == m.idItem) return r;
    return -1;
}

QString Rodada::prefixoForaDaFaixa() const
{
    // The limits are written with a comma whatever the machine's locale: 4.5 and 8 give "(4,50 a
    // 8,00)". They come from the window the run has read, so a plant with other limits is judged
    // by its own.
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    return QStringLiteral("Leitura de PH fora da faixa permitida (%1 a %2): ")
        .arg(br.toString(m_phMinimo, 'f', 2), br.toString(m_phMaximo, 'f', 2));
}

// Each case plays the step, notes in the model what the half or the header should now hold and
// checks the messages. Stored values are left to confereBanco, which sessao calls after the step;
// just the grid is compared here, because whether it was read again depends on the case.
void Rodada::executa(TF_DigitacaoPHDetalhe& d, const Passo& p)
{
    const size_t n = m_meias.size();
    db::Query& item = *d.Q_Historico_Abertura_Camara_Item;
    switch (p.tipo) {
    case Tipo::EtiquetaValida: {
        const Meia& m = m_meias[size_t(p.alvo) % n];
        QString codigo = p.texto;
        codigo.replace(QStringLiteral("%L"), rotulo(m, p.alvo2));
        etiqueta(codigo);
        // From here on readings are expected on this half, until another label, a refused label or
        // a new showing of the screen.
        m_localizada = size_t(p.alvo) % n;
        esperaSemMensagem(QStringLiteral("label ") + codigo.trimmed());
        break;
    }
    case Tipo::EtiquetaOutraMeia: {
        const qlonglong outra = m_outrasCarcacas[size_t(p.alvo) % m_outrasCarcacas.size()];
        const QString codigo = QLatin1Char('R') + chave(outra) + QString::number(1 + p.alvo % 2) + QString::number(p.alvo2);
        etiqueta(codigo);
        // A refused label has to drop the half located before. If it stayed, the next pH would be
        // expected on a carcass the operator has already left.
        m_localizada.reset();
        m_semLocalizada = QStringLiteral("after a refused label");
        esperaMensagem(QStringLiteral("label of a half not in the session ") + codigo);
        break;
    }
    case Tipo::EtiquetaMalformada: {
        const QString k = chave(m_meias[size_t(p.alvo) % n].registro);
        QString codigo = p.texto;
        // The replaced keys keep their 13 positions: six digits, "AB" and five digits, or six
        // digits, a blank and six digits. The label thus has its right length and fails on the key
        // alone.
        codigo.replace(QStringLiteral("%K"), k)
            .replace(QStringLiteral("%A"), k.left(6) + QStringLiteral("AB") + k.mid(8))
            .replace(QStringLiteral("%S"), k.left(6) + QStringLiteral(" ") + k.mid(7));
        etiqueta(codigo);
        m_localizada.reset();
        m_semLocalizada = QStringLiteral("after a refused label");
        // Only the key's own positions decide the message here: the other defects have theirs.
        const bool chaveNaoNumerica = p.texto.contains(QLatin1String("%A")) || p.texto.contains(QLatin1String("%S"));
        esperaMensagem(QStringLiteral("malformed label ") + codigo,
                       chaveNaoNumerica ? QStringLiteral("Código de Barras inválido!") : QString());
        break;
    }
    case Tipo::LeituraPh: {
        medidor(p.texto);
        const QString pacote = p.texto.trimmed();
        const Leitura l = leMedidor(pacote, m_terminal);
        const QString quando = QStringLiteral("reading \"%1\"").arg(visivel(pacote));
        const bool plausivel = l.valida && l.valor >= m_phMinimo && l.valor <= m_phMaximo;
        m_contexto = !m_localizada ? QStringLiteral("no half located ") + m_semLocalizada
                   : !l.valida     ? QStringLiteral("malformed packet")
                   : !plausivel    ? QStringLiteral("implausible reading")
                   : pacote.contains(QLatin1Char('.')) || pacote.contains(QLatin1Char(','))
                                   ? QStringLiteral("reading with a separator")
                                   : QStringLiteral("reading in digits");
        // With no half located and a packet that is itself unreadable or out of the window, two
        // refusals apply and either may come first, so a message of whatever text will do. The
        // exact text is asked for when the missing label is the one reason.
        if (!m_localizada) {
            if (l.valida && l.valor >= m_phMinimo && l.valor <= m_phMaximo)
                esperaMensagem(quando + QStringLiteral(" with no half located"),
                               QStringLiteral("Leia a etiqueta da carcaça antes da leitura de pH."));
            else
                esperaMensagem(quando + QStringLiteral(" with no half located"));
        } else if (!l.valida) {
            esperaMensagem(quando, {}, QStringLiteral("Leitura de PH inválida: "));
        } else if (l.valor < m_phMinimo || l.valor > m_phMaximo) {
            esperaMensagem(quando, {}, prefixoForaDaFaixa().trimmed());
        } else {
            const QString id = m_meias[*m_localizada].idItem;
            // The whole grid is compared after a changed value, when its rows are expected to be
            // read again. After an equal value the grid may still lack a pH the second station
            // stored meanwhile, which is no mistake of the screen.
            const bool mudou = !mesmoPh(m_phEsperado[id], l.valor);
            m_phEsperado[id] = l.valor;
            esperaSemMensagem(quando);
            if (mudou) confereGrade(d);
        }
        break;
    }
    case Tipo::PhDigitado: {
        const Meia& m = m_meias[size_t(p.alvo) % n];
        const int linha = linhaDaMeia(d, m);
        if (linha < 0) throw std::runtime_error("harness: half not in the grid");
        const QModelIndex celula = d.DS_Historico_Abertura_Camara_Item->index(linha, d.gridColumn(QStringLiteral("VALOR_PH")));
        // The cell's own editor, as when the operator types and presses Enter.
        const QString texto = p.texto.trimmed();
        const QString mostradoAntes = celula.data(Qt::DisplayRole).toString();
        {
            QAbstractItemDelegate* delegado = d.cxGrid1DBTableView1->itemDelegateForIndex(celula);
            // The editor comes from the cell's delegate and its content goes back through
            // setModelData, the way a typed value takes. Setting the field directly would pass by
            // the conversion and its refusals.
            std::unique_ptr<QWidget> editor(delegado->createEditor(d.cxGrid1DBTableView1->viewport(), {}, celula));
            static_cast<QLineEdit*>(editor.get())->setText(texto);
            delegado->setModelData(editor.get(), d.DS_Historico_Abertura_Camara_Item, celula);
        }
        // The expectation is formed with the reader for typed quantities, at two decimals, and
        // with the pH window; this step therefore tests what the screen does with a value, not
        // what counts as a number.
        const ui::TypedQuantity lido = ui::readTypedQuantity(texto, 2);
        const Leitura l{lido.value.has_value(), lido.value.value_or(0.0)};
        const QString quando = QStringLiteral("typed \"%1\"").arg(texto);
        m_contexto = l.valida && l.valor >= m_phMinimo && l.valor <= m_phMaximo ? QStringLiteral("value in the window")
                                                                               : QStringLiteral("value to refuse");
        if (texto == mostradoAntes && !l.valida) {
            // The editor hands nothing on: the cell keeps what it shows.
        } else if (l.valida && l.valor >= m_phMinimo && l.valor <= m_phMaximo) {
            // A value equal to the expected one may cause no new read of the rows, so just the
            // typed row is compared; after a changed one the whole grid is.
            const bool mudou = !mesmoPh(m_phEsperado[m.idItem], l.valor);
            m_phEsperado[m.idItem] = l.valor;
            if (mudou) confereGrade(d);
            else confereGrade(d, m.idItem);
        } else {
            esperaMensagem(quando);
            // A refused value never shows; the row keeps what it showed (the grid is not live:
            // what another station stored meanwhile shows at the next re-read).
            const int depois = linhaDaMeia(d, m);
            const QString mostrado = depois < 0 ? QString()
                : d.DS_Historico_Abertura_Camara_Item->index(depois, d.gridColumn(QStringLiteral("VALOR_PH"))).data(Qt::DisplayRole).toString();
            if (mostrado != mostradoAntes)
                viola(Invariante::Grade, quando + QStringLiteral(": refused, yet the row shows \"%1\" instead of \"%2\"").arg(mostrado, mostradoAntes));
        }
        break;
    }
    case Tipo::MarcaLinha: {
        const int linha = linhaDaMeia(d, m_meias[size_t(p.alvo) % n]);
        const QModelIndex celula = d.DS_Historico_Abertura_Camara_Item->index(linha, d.gridColumn(QStringLiteral("SELECIONADO")));
        // The state comes from the row, since the model does not follow the ticks. The step is
        // there to show that ticking disturbs no pH, header or history.
        const bool marcada = item.value(linha, item.fieldIndex(QStringLiteral("SELECIONADO"))).toInt() == 1;
        d.DS_Historico_Abertura_Camara_Item->setData(celula, marcada ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        break;
    }
    case Tipo::MarcaTodas:
        ui::runGuarded([&] {
            if (p.alvo == 0) d.btnMarcarTodosClick();
            else if (p.alvo == 1) d.btnDesmarcarTodosClick();
            else d.btnInverterTodosClick();
        });
        break;
    case Tipo::Anomalia: {
        const Meia& m = m_meias[size_t(p.alvo) % n];
        // The operator clicks the half's row: what leaving the row before raises goes to the error dialog.
        ui::runGuarded([&] { item.locate(QStringLiteral("ID_REGISTRO_ABATE;BANDA"), QVariantList{m.registro, m.banda}); });
        // The handler is registered before the click, because the click does not return until the
        // dialog is closed. It holds a copy of the choice, not a reference to the step, and leaves
        // the dialog by Rejected when no motive is offered.
        m_scripted->onModal(QStringLiteral("TF_PesquisaMultiplaSelecao"), [escolha = p.alvo2](QDialog* dlg) {
            auto* pesquisa = static_cast<TF_PesquisaMultiplaSelecao*>(dlg);
            const int oferecidos = pesquisa->QueryConsulta().recordCount();
            if (oferecidos == 0) return int(QDialog::Rejected);
            pesquisa->modelo()->setData(pesquisa->modelo()->index(escolha % oferecidos, 0), Qt::Checked, Qt::CheckStateRole);
            // Enter in the grid is the operator's confirmation. The dialog's own result is handed
            // back, so a lookup that did not take the key counts as left.
            QTest::keyClick(pesquisa->DBGrid1, Qt::Key_Return);
            return pesquisa->result();
        });
        ui::runGuarded([&] { d.btnAdicionaAnomaliaClick(); });
        break;
    }
    case Tipo::CabecalhoEstacao:
        // The date buttons are found by their object names, so renaming them in the screen ends
        // the run with a harness error instead of passing unnoticed.
        if (p.alvo < 2) {
            auto* b = d.findChild<QToolButton*>(p.alvo == 0 ? QStringLiteral("cxDBDateEditFechamentoAgora")
                                                            : QStringLiteral("cxDBDateEditFechamentoLimpar"));
            if (!b) throw std::runtime_error("harness: closing date buttons not found");
            b->click();
        } else {
            // The sequence is set in the record and left unsaved. A later "&Grava" can write it,
            // and the header check then shows whether the save also overwrote what the second
            // station had set in the meantime.
            ui::runGuarded([&] {
                if (!d.MainTable->editing()) d.MainTable->edit();
                d.MainTable->fieldByName(QStringLiteral("SEQUENCIA_FECHAMENTO")).setValue(p.alvo2);
            });
        }
        break;
    case Tipo::GravaEReabre:
        ui::runGuarded([&] { d.B_GravaClick(); });
        break;
    case Tipo::Idioma:
        ui::languageDispatcher().setActiveLanguage(p.alvo == 0 ? ui::Portuguese : p.alvo == 1 ? ui::Spanish : ui::English);
        break;
    case Tipo::OutraEstacaoCabecalho: {
        static const char* const sql[] = {
            "update vorta_pec.historico_abertura_camara set maturacao = 1 - maturacao where id_historico_abertura_camara = $1",
            "update vorta_pec.historico_abertura_camara set liberada = 1, data_liberacao = localtimestamp(0),"
            " usuario_liberacao = session_user where id_historico_abertura_camara = $1",
            "update vorta_pec.historico_abertura_camara set liberada = 0, data_liberacao = null, usuario_liberacao = null"
            " where id_historico_abertura_camara = $1"};
        try {
            // After the statement the header is read back instead of computed, because the toggle
            // depends on the value before and the release on the server's clock. When the
            // statement fails, the expectation stays as it was.
            m_outraEstacao->linhas(sql[p.alvo % 3], {m_sessao});
            m_cabecalhoEsperado = cabecalhoOutraEstacao();
        } catch (const std::exception&) {
            // The server refused the second station: nothing of it to keep.
        }
        break;
    }
    case Tipo::OutraEstacaoPh: {
        const size_t alvo = size_t(p.alvo) % n;
        // The half the operator has located is left alone, so that while it is located its
        // expected pH comes from one station and not from two writing in turn.
        if (m_localizada == alvo) break;
        try {
            m_outraEstacao->linhas("update vorta_pec.historico_abertura_camara_item set valor_ph = $1::numeric"
                                   " where id_hist_abertura_camara_item = $2",
                                   {p.texto, m_meias[alvo].idItem});
            m_phEsperado[m_meias[alvo].idItem] = p.texto.toDouble();
        } catch (const std::exception&) {
        }
        break;
    }
    // The cycle's generator makes kinds this run does not play. Handing over such a list is an
    // error of the caller, not a violation of the station, so it throws.
    default:
        throw std::runtime_error(std::string("harness: not a step of the pH run: ") + nome(p.tipo));
    }
}

// ---------------------------------------------------------------- checks

void Rodada::viola(Invariante i, const QString& detalhe)
{
    // The cause is the step's kind and, after a comma, what the model made of it, as in "pH meter
    // packet, malformed packet". Equal causes can be counted together, and encolhe can ask for one
    // of them, so that shrinking does not drift to another failure.
    QString causa = QString::fromLatin1(nome((*m_passos)[size_t(m_passoAtual)].tipo));
    if (!m_contexto.isEmpty()) causa += QStringLiteral(", ") + m_contexto;
    m_resultado.violacoes.push_back({m_passoAtual, i, detalhe, causa});
    // A flag is raised instead of leaving at once: the checks of the same step still run and may
    // add violations, and the loops of sessao and roda stop before the next step. The filters `so`
    // and `soCausa`, when set, let other violations pass without stopping.
    if (m_opcoes.paraNaPrimeira && (!m_opcoes.so || *m_opcoes.so == i) && (!m_opcoes.soCausa || *m_opcoes.soCausa == causa))
        m_parar = true;
}

QStringList Rodada::mensagens() const
{
    // Records of the detail screen and of the lookup are left out, as those are dialogs the run
    // itself drives and not messages to the operator.
    QStringList t;
    for (const auto& r : m_scripted->records())
        if (r.dialogClass != QLatin1String("TF_DigitacaoPHDetalhe") && r.dialogClass != QLatin1String("TF_PesquisaMultiplaSelecao"))
            t << r.text.trimmed();
    return t;
}

// The exact text may stand anywhere among the messages, while the prefix has to open the first
// one. An error raised instead of a message is enough when no text is asked for; when one is, the
// error is quoted in the violation.
void Rodada::esperaMensagem(const QString& quando, const QString& exata, const QString& prefixo)
{
    const QStringList t = mensagens();
    // Where no text is named, the error dialog of a conversion error also tells the operator.
    if (t.isEmpty() && (!m_erros.isEmpty() && exata.isEmpty() && prefixo.isEmpty())) return;
    if (t.isEmpty()) {
        viola(Invariante::Mensagem, quando + QStringLiteral(": refused without a message")
                                        + (m_erros.isEmpty() ? QString() : QStringLiteral(" (error dialog: ") + m_erros.join('|') + ')'));
        return;
    }
    if (!exata.isEmpty() && !t.contains(exata.trimmed()))
        viola(Invariante::Mensagem, quando + QStringLiteral(": expected \"%1\", shown \"%2\"").arg(exata.trimmed(), t.join('|')));
    if (!prefixo.isEmpty() && !t.first().startsWith(prefixo.trimmed()))
        viola(Invariante::Mensagem, quando + QStringLiteral(": expected \"%1...\", shown \"%2\"").arg(prefixo.trimmed(), t.join('|')));
}

void Rodada::esperaSemMensagem(const QString& quando)
{
    const QStringList t = mensagens();
    if (!t.isEmpty() || !m_erros.isEmpty())
        viola(Invariante::Mensagem, quando + QStringLiteral(": accepted input refused with \"%1\"").arg((t + m_erros).join('|')));
}

std::map<QString, Ph> Rodada::phsNoBanco() const
{
    // Read over the harness's own connection and not the module's, so it shows committed values: a
    // pH the station left in an open transaction counts as not stored.
    std::map<QString, Ph> out;
    for (const auto& l : m_verifica->linhas("select id_hist_abertura_camara_item, valor_ph::text from vorta_pec.historico_abertura_camara_item"
                                            " where id_historico_abertura_camara = $1", {m_sessao}))
        out[l[0]] = phDoTexto(l[1]);
    return out;
}

std::map<QString, QStringList> Rodada::cabecalhoOutraEstacao() const
{
    // These four columns are what the second station writes. The closing date and sequence are the
    // operator's own edits and are not watched here.
    const auto l = m_verifica->linhas("select maturacao::text, liberada::text, data_liberacao::text, usuario_liberacao"
                                      " from vorta_pec.historico_abertura_camara where id_historico_abertura_camara = $1", {m_sessao});
    if (l.empty()) return {};
    return {{QStringLiteral("MATURACAO"), {l[0][0]}}, {QStringLiteral("LIBERADA"), {l[0][1]}},
            {QStringLiteral("DATA_LIBERACAO"), {l[0][2]}}, {QStringLiteral("USUARIO_LIBERACAO"), {l[0][3]}}};
}

// Compares pH, header and history in turn. Differences are gathered first and reported together,
// so a step adds at most one violation of each kind here, even if many halves are wrong.
void Rodada::confereBanco()
{
    // Every stored pH is the last one accepted for its half.
    const auto phs = phsNoBanco();
    QStringList diferencas;
    for (const Meia& m : m_meias) {
        const auto it = phs.find(m.idItem);
        const Ph banco = it == phs.end() ? Ph() : it->second;
        if (!mesmoPh(banco, m_phEsperado[m.idItem]))
            diferencas << QStringLiteral("half %1/%2 holds %3, expected %4")
                              .arg(m.registro).arg(m.banda).arg(textoPh(banco), textoPh(m_phEsperado[m.idItem]));
    }
    if (!diferencas.isEmpty()) {
        viola(Invariante::Ph, diferencas.join("; "));
        // The model takes over the stored values after a mismatch; otherwise the same difference
        // would be reported again at each later step and bury new ones.
        m_phEsperado = phs;
    }

    // What the second station set on the header stays.
    const auto cabecalho = cabecalhoOutraEstacao();
    QStringList revertidas;
    for (const auto& [coluna, valor] : m_cabecalhoEsperado) {
        const auto it = cabecalho.find(coluna);
        if (it == cabecalho.end() || it->second != valor)
            revertidas << QStringLiteral("%1 is \"%2\", the second station set \"%3\"")
                              .arg(coluna, it == cabecalho.end() ? QString() : it->second.join(','), valor.join(','));
    }
    if (!revertidas.isEmpty()) {
        viola(Invariante::Cabecalho, revertidas.join("; "));
        m_cabecalhoEsperado = cabecalho;
    }

    // Every change of a half's pH or classification has its history row, with the new value.
    std::map<QString, QStringList> agora;
    for (const auto& l : m_verifica->linhas(
             "select id_hist_abertura_camara_item, valor_ph::text, resultado_classificacao from vorta_pec.historico_abertura_camara_item"
             " where id_historico_abertura_camara = $1", {m_sessao}))
        agora[l[0]] = {l[1], l[2]};
    // The rows come in ascending order of their key, so a later row replaces an earlier one and
    // the map ends with the newest value for item and column. A step that changes a value twice
    // has to leave the final value in the last row; the rows between are not looked at.
    std::map<std::pair<QString, QString>, QString> ultimaLinha;   // (item, column) -> newest value written
    QString maior = m_ultimoHistorico;
    for (const auto& l : m_verifica->linhas(
             "select id_hist_abertura_camara_item::text, campo, valor_novo, id_historico_alteracao_carcaca::text"
             " from vorta_pec.historico_alteracao_carcaca where id_historico_alteracao_carcaca > $1::numeric"
             " order by id_historico_alteracao_carcaca", {m_ultimoHistorico})) {
        ultimaLinha[{l[0], l[1]}] = l[2];
        maior = l[3];
    }
    QStringList semHistorico;
    for (const auto& [id, valores] : agora) {
        const QStringList antes = m_itensAntes[id];
        const struct { const char* campo; int coluna; } campos[] = {{"VALOR_PH", 0}, {"RESULTADO_CLASSIFICACAO", 1}};
        for (const auto& c : campos) {
            const QString a = antes.value(c.coluna), b = valores.value(c.coluna);
            // The pH is compared as a number, since "5.6" and "5.60" are the same reading, and the
            // classification as text.
            const bool mudou = c.coluna == 0 ? !mesmoPh(phDoTexto(a), phDoTexto(b)) : a != b;
            if (!mudou) continue;
            const auto it = ultimaLinha.find({id, QString::fromLatin1(c.campo)});
            // It is not enough that a row exists for the item and column: the new value it names
            // has to be the one now stored.
            const bool registrada = it != ultimaLinha.end()
                && (c.coluna == 0 ? mesmoPh(phDoTexto(it->second), phDoTexto(b)) : it->second == b);
            if (!registrada)
                semHistorico << QStringLiteral("item %1 %2 went from \"%3\" to \"%4\" without its history row")
                                    .arg(id, QString::fromLatin1(c.campo), a, b);
        }
    }
    if (!semHistorico.isEmpty()) viola(Invariante::Historico, semHistorico.join("; "));
    // Both marks move on even after a violation, so the next step is judged by its own changes and
    // an old gap in the history is reported once.
    m_itensAntes = agora;
    m_ultimoHistorico = maior;
}

// Compares what the cell displays with the stored pH; phDoTexto undoes the decimal comma. With a
// key given, the other rows and the row count are left out, for the cases where the grid need not
// have been read again.
void Rodada::confereGrade(TF_DigitacaoPHDetalhe& d, const QString& soIdItem)
{
    db::Query& item = *d.Q_Historico_Abertura_Camara_Item;
    const auto phs = phsNoBanco();
    const int colId = item.fieldIndex(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"));
    const int colPh = d.gridColumn(QStringLiteral("VALOR_PH"));
    QStringList diferencas;
    if (soIdItem.isEmpty() && item.recordCount() != int(phs.size()))
        diferencas << QStringLiteral("the grid lists %1 halves, the session has %2").arg(item.recordCount()).arg(phs.size());
    for (int r = 0; r < item.recordCount(); ++r) {
        const QString id = item.value(r, colId).toString();
        if (!soIdItem.isEmpty() && id != soIdItem) continue;
        const QString mostrado = d.DS_Historico_Abertura_Camara_Item->index(r, colPh).data(Qt::DisplayRole).toString();
        const auto it = phs.find(id);
        const Ph banco = it == phs.end() ? Ph() : it->second;
        if (!mesmoPh(phDoTexto(mostrado), banco))
            diferencas << QStringLiteral("row of item %1 shows \"%2\", the database holds %3").arg(id, mostrado, textoPh(banco));
    }
    if (!diferencas.isEmpty()) viola(Invariante::Grade, diferencas.join("; "));
}

} // namespace

// ---------------------------------------------------------------- the station's whole cycle

std::vector<Passo> geraPassosCiclo(quint64 seed, int quantidade)
{
    // The list is filled until it has the wanted length, because one draw may add a whole round of
    // five to nine steps. A round that no longer fits is cut, so the length is exact, and the last
    // round may lack its F5.
    Sorteio s(seed);
    std::vector<Passo> passos;
    passos.reserve(size_t(quantidade));
    static const char* const malformadas[] = {"R%K1", "R%K31", "R%K01", "R%K14", "R%A11"};
    // Tares as a hand might type them: plain numbers, an empty box, one with a unit, one with four
    // decimals, one with a grouping point, a negative one and a word. Which of them count is
    // worked out by the run, not here.
    static const char* const taras[] = {"2,500", "5", "0,750", "", "2,5 kg", "2,5555", "2.500,0", "-1", "abc", "10,000"};
    static const char* const quebras[] = {"0", "1.5", "2", "3.25"};
    while (int(passos.size()) < quantidade) {
        const int r = s.ate(100);
        const int alvo = s.ate(1000), alvo2 = s.ate(1000);
        Passo p{Tipo::Confirma};
        if (r < 12) {
            // The operator's round: the scale emptied, a label, the half's pH, its weight, maybe the tare, F5.
            const QString pesos = QStringLiteral("S%1").arg(s.entre(21000, 400000), 7, 10, QLatin1Char('0'));
            // The round begins with an empty scale because a weight arms only after the scale was
            // seen empty, and the weight follows the label because it arms only for a label that
            // waits. It is written in grams, "S0130250" for 130.250 kg, and starts at 21000, above
            // the 20 kg that the model takes as the smallest weighing by default.
            std::vector<Passo> volta{{Tipo::QuadroBalanca, 0, 0, QStringLiteral("S0000000")},
                                     {Tipo::EtiquetaValida, alvo, 1 + alvo2 % 3, QStringLiteral("%L")},
                                     {Tipo::LeituraPh, 0, 0, centesimos(s.entre(450, 800), '.')},
                                     {Tipo::QuadroBalanca, 0, 0, pesos}};
            if (s.ate(3) == 0) volta.push_back({Tipo::Tara, 0, 0, QString::fromLatin1(s.um(taras))});
            if (s.ate(4) == 0) volta.push_back({Tipo::Idioma, s.ate(3)});   // between the label and F5
            // Now and then the scale is lost with the weight armed, F5 is pressed, and the scale comes back.
            const bool perdeBalanca = s.ate(10) == 0;
            // Number 4 unplugs the scale and 5 plugs it back. F5 lies between the two, so it meets
            // a weight that was armed before the loss and has to be refused.
            if (perdeBalanca) volta.push_back({Tipo::Dispositivo, 4});
            volta.push_back({Tipo::Confirma});
            if (perdeBalanca) volta.push_back({Tipo::Dispositivo, 5});
            for (const Passo& v : volta)
                if (int(passos.size()) < quantidade) passos.push_back(v);
            continue;
        }
        // This second chain shares the draw with the round above, so its shares begin at 12:
        // single labels take 6 of 100, scale frames 21 and F5 11. The device step, 3 of 100, plugs
        // a device back in three cases of four, which keeps the run from spending most of its time
        // with devices missing.
        if (r < 18) p = {Tipo::EtiquetaValida, alvo, 1 + alvo2 % 3, QStringLiteral("%L")};
        else if (r < 21) p = {Tipo::EtiquetaOutraMeia, alvo, 1 + alvo2 % 3, {}};
        else if (r < 23) p = {Tipo::EtiquetaMalformada, alvo, 0, QString::fromLatin1(s.um(malformadas))};
        else if (r < 32) p = {Tipo::LeituraPh, 0, 0, pacoteMedidor(s)};
        else if (r < 33) p = {Tipo::MedidorCortado, 0, 0, centesimos(s.entre(450, 800), '.').left(1 + s.ate(3))};
        else if (r < 39) p = {Tipo::Pesagem};
        else if (r < 60) {
            // Stable and moving weights, an empty scale, the minimum and just above it, the
            // highest the frame holds, and frames that read as no weight.
            const int k = s.ate(20);
            // k has 20 equal cases: 0 to 8 a carcass's weight (6 to 8 marked as moving), 9 and 10
            // an empty scale, 11 and 12 exactly 20.000 kg, 13 and 14 one gram more, 15 the largest
            // seven digits, and from 16 on a load below 20 kg. Of these last, 17 is then replaced
            // by an overload text and 18 is cut short.
            const int gramas = k < 9 ? s.entre(21000, 400000) : k < 11 ? 0 : k < 13 ? 20000 : k < 15 ? 20001 : k < 16 ? 9999999 : s.entre(0, 19999);
            QString q = (k == 16 || k < 6 || k >= 9) ? QStringLiteral("S") : QStringLiteral("M");
            q += QStringLiteral("%1").arg(gramas, 7, 10, QLatin1Char('0'));
            if (k == 17) q = QStringLiteral("S--OL---");          // overload: above the scale's maximum
            if (k == 18) q = q.left(4);                            // a frame cut short
            p = {Tipo::QuadroBalanca, 0, 0, q};
        }
        else if (r < 66) p = {Tipo::Tara, 0, 0, QString::fromLatin1(s.um(taras))};
        else if (r < 77) p = {Tipo::Confirma};
        else if (r < 79) p = {Tipo::Anomalia, alvo, alvo2};
        else if (r < 80) p = {Tipo::AnomaliaExclui, alvo, alvo2};
        else if (r < 83) p = {Tipo::Estorno, alvo};
        else if (r < 85) p = {Tipo::Baixa, alvo, 2 + alvo2 % 3, QString::fromLatin1(s.um(quebras))};
        else if (r < 89) p = {Tipo::OutraEstacaoPesa, alvo};
        else if (r < 90) p = {Tipo::SaidaLote, alvo, alvo2 % 3};
        else if (r < 94) p = {Tipo::OutraEstacaoEstorna, alvo};
        else if (r < 97) p = {Tipo::Dispositivo, (alvo2 % 3) * 2 + (alvo % 4 != 0)};   // reader, meter or scale; mostly back
        else if (r < 98) p = {Tipo::OutraEstacaoPh, alvo, 0, centesimos(s.entre(450, 800), '.')};
        else if (r < 99) p = {Tipo::EscolheBalanca};
        else p = {Tipo::Rajada, alvo, alvo2, centesimos(s.entre(450, 800), '.') + ';' + centesimos(s.entre(450, 800), '.')};
        passos.push_back(p);
    }
    return passos;
}

namespace {

// A weighing as the half holds it.
struct Peso {
    double bruto = 0, tara = 0, liquido = 0;
    // "B" for a weight taken from the scale, "M" for a manual write-off.
    QString tipo;
};

// Gross, tare and net have to agree within half a gram and the kind exactly: a write-off with the
// same numbers as a scale weighing is still a different weighing.
bool mesmoPeso(const std::optional<Peso>& a, const std::optional<Peso>& b)
{
    if (!a || !b) return !a && !b;
    return std::fabs(a->bruto - b->bruto) < 0.0005 && std::fabs(a->tara - b->tara) < 0.0005
        && std::fabs(a->liquido - b->liquido) < 0.0005 && a->tipo == b->tipo;
}

QString textoPeso(const std::optional<Peso>& p)
{
    return p ? QStringLiteral("%1/%2/%3 %4").arg(p->bruto, 0, 'f', 3).arg(p->tara, 0, 'f', 3).arg(p->liquido, 0, 'f', 3).arg(p->tipo)
             : QStringLiteral("(none)");
}

// Rounds to whole grams. It is applied to the operands and again to their difference, so that the
// binary remainder of a subtraction neither shows as a difference nor turns a net of zero into a
// tiny positive one.
double kg3(double v)
{
    return std::round(v * 1000.0) / 1000.0;
}

// The station the cycle run drives: without widgets, or the detail screen with its devices.
class Estacao {
public:
    // The steps of the cycle go through this interface, so one model judges both stations. The
    // defaults cover what a station without a screen lacks: an empty grid, no language to switch
    // and no scale to choose.
    virtual ~Estacao() = default;
    virtual void etiqueta(const QString& codigo) = 0;
    virtual void leituraPh(const QString& pacote) = 0;
    virtual void quadroBalanca(const QString& quadro) = 0;   // between STX and CR
    // The start of a meter packet whose end never comes.
    virtual void medidorCortado(const QString& parte) = 0;
    virtual void tara(const QString& texto) = 0;
    virtual void F1() = 0;
    virtual void F5() = 0;
    virtual void estorno(const QString& etiqueta, qlonglong registro, int banda) = 0;
    // `aberto` runs while the write-off dialog is open, before its confirm.
    virtual void baixa(const QVariantList& itens, double quebra, const std::function<void()>& aberto) = 0;
    virtual void dispositivo(TCicloEstacao::Dispositivo d, bool ligado) = 0;
    // The anomaly group on the half: records `motivo` at the pH check (`pontoPh`) or at the chamber, or
    // removes it; false when the station did not offer (or list) that motive.
    virtual bool anomalia(const Meia& m, const QString& motivo, bool pontoPh) = 0;
    virtual bool excluiAnomalia(const Meia& m, const QString& motivo) = 0;
    // The item grid's rows by item key: pH and status as shown, gross, tare, net and weighing kind as
    // the rows hold them; none without a screen.
    virtual std::map<QString, QStringList> grade() const { return {}; }
    virtual void idioma(int) {}
    virtual void F6() {}
    // Label, reading, label, reading, arriving while the station was busy; headless they come one by one.
    virtual void rajada(const QString& etiqueta1, const QString& ph1, const QString& etiqueta2, const QString& ph2)
    {
        // Handled one after the other, each before the next arrives, so without a screen the run
        // sees the inputs taken in order.
        etiqueta(etiqueta1);
        leituraPh(ph1);
        etiqueta(etiqueta2);
        leituraPh(ph2);
    }
    virtual QString textoTara() const = 0;
    // The station's cycle: which half its last label located.
    virtual const TCicloEstacao& ciclo() const = 0;
    virtual QStringList mensagens() const = 0;
    virtual void limpaMensagens() = 0;
};

class EstacaoSemTela : public Estacao {
public:
    EstacaoSemTela(const QString& sessao, const QString& estacao) : m_e(sessao, estacao) {}
    void etiqueta(const QString& codigo) override { m_e.etiqueta(codigo); }
    void leituraPh(const QString& pacote) override { m_e.leituraPh(pacote); }
    // A complete frame has eight characters, the letter and seven digits. It is wrapped in STX and
    // CR here, as a terminal would deliver it, because the scale's parser is given the raw text.
    void quadroBalanca(const QString& quadro) override
    {
        // A frame cut short never completes: the terminal drops it.
        if (quadro.size() >= 8) m_e.quadroBalanca(QStringLiteral("\x02") + quadro + QStringLiteral("\r"));
    }
    // Without a terminal there is no packet to cut: nothing arrives.
    void medidorCortado(const QString&) override {}
    void tara(const QString& texto) override { m_e.tara(texto); }
    void F1() override { m_e.F1(); }
    void F5() override { m_e.F5(); }
    void estorno(const QString&, qlonglong registro, int banda) override { m_e.estorno(registro, banda); }
    void baixa(const QVariantList& itens, double quebra, const std::function<void()>& aberto) override { m_e.baixa(itens, quebra, aberto); }
    void dispositivo(TCicloEstacao::Dispositivo d, bool ligado) override { m_e.dispositivo(d, ligado); }
    // The motive goes straight to the station without a list of offers, so the answer is true even
    // when the station refuses it; the refusal then shows in the messages.
    bool anomalia(const Meia& m, const QString& motivo, bool pontoPh) override
    {
        m_e.anomalia(m.idItem, motivo, pontoPh);
        return true;
    }
    bool excluiAnomalia(const Meia& m, const QString& motivo) override
    {
        m_e.excluiAnomalia(m.idItem, motivo);
        return true;
    }
    QString textoTara() const override { return m_e.textoTara(); }
    const TCicloEstacao& ciclo() const override { return m_e.ciclo(); }
    QStringList mensagens() const override { return m_e.mensagens(); }
    void limpaMensagens() override { m_e.limpaMensagens(); }

private:
    EstacaoHeadless m_e;
};

// A device on a pseudo-terminal behind a fixed path (a link), so it can be unplugged and come back.
class PortaTrocavel {
public:
    // The database holds the link's path, which stays the same, while a new pseudo-terminal may
    // get another name. The constructor plugs the device in, so the path exists before the station
    // is set up.
    explicit PortaTrocavel(const QString& link) : m_link(link) { liga(); }
    const QString& caminho() const { return m_link; }
    bool send(const QByteArray& b) const { return m_pty && m_pty->send(b); }
    void desliga()
    {
        // The link goes first, so that a port trying to open again finds no path, and then the
        // terminal, which ends the connection already open.
        QFile::remove(m_link);
        m_pty.reset();
    }
    void liga()
    {
        m_pty = std::make_unique<testsupport::PseudoTerminal>();
        if (!m_pty->ok()) throw std::runtime_error("harness: no pseudo-terminal");
        // QFile::link does not replace an existing name, so a link left from before has to be
        // removed, or plugging back in would fail.
        QFile::remove(m_link);
        if (!QFile::link(m_pty->path(), m_link)) throw std::runtime_error("harness: no link to the pseudo-terminal");
    }

private:
    QString m_link;
    std::unique_ptr<testsupport::PseudoTerminal> m_pty;
};

// The detail screen with its reader, meter and scale on pseudo-terminals.
class EstacaoTela : public Estacao {
public:
    EstacaoTela(TF_DigitacaoPHDetalhe& d, ui::ScriptedInteraction& scripted, PortaTrocavel& leitor, PortaTrocavel& medidor,
                PortaTrocavel& balanca, const QString& senha)
        : m_d(d), m_scripted(scripted), m_leitor(leitor), m_medidor(medidor), m_balanca(balanca), m_senha(senha)
    {
        QObject::connect(d.DataPacketLeitor, &io::ComDataPacket::packet, &d, [this] { ++m_pacotesLeitor; });
        QObject::connect(d.DataPacketLeitorPH, &io::ComDataPacket::packet, &d, [this] { ++m_pacotesMedidor; });
        QObject::connect(d.ComDataPacketBalanca, &io::ComDataPacket::packet, &d, [this] { ++m_quadros; });
        // The model expects a weighing to be stored at F5, so the screen's automatic weighing is
        // switched off before the first frame.
        d.chkPesagemAuto->setChecked(false);
        // Checked at the start, since a port that did not open would otherwise show up later as a
        // packet that does not arrive.
        if (!d.ComPortLeitor->connected() || !d.ComPortLeitorPH->connected() || !d.ComPortBalanca->connected())
            throw std::runtime_error("harness: the station's reader, meter or scale did not open");
    }
    void etiqueta(const QString& codigo) override
    {
        // Two waits: the packet's arrival, which must happen or the run ends, and then up to 200
        // ms for the screen's answer. The result of the second is not looked at, because executa
        // asks the cycle's state and the messages afterwards.
        envia(m_leitor, codigo.toLatin1() + "\r\n", m_pacotesLeitor, "label");
        // The label's answer: its half located, or the refusal shown.
        processaAte([&] { return m_d.ciclo().leuEtiqueta() || !mensagens().isEmpty(); }, 200);
    }
    void leituraPh(const QString& pacote) override { envia(m_medidor, pacote.toLatin1() + "\r\n", m_pacotesMedidor, "reading"); }
    void medidorCortado(const QString& parte) override
    {
        // The packet time passes with no end: the screen drops the start, the next packet stands alone.
        m_medidor.send(parte.toLatin1());
        // Waits out the packet time and a margin of 150 ms with the events running, so the
        // fragment is gone before the next step sends. Without the wait the next reading could be
        // joined to it.
        processaAte([] { return false; }, io::ComDataPacket::kPacketTime + 150);
    }
    void quadroBalanca(const QString& quadro) override
    {
        // A frame cut short never completes: the screen drops it after the packet time.
        if (quadro.size() < 8) {
            // No wait here: a frame without its end raises no packet signal that could be counted.
            m_balanca.send("\x02" + quadro.toLatin1());
            return;
        }
        envia(m_balanca, "\x02" + quadro.toLatin1() + "\r", m_quadros, "scale frame");
    }
    void tara(const QString& texto) override
    {
        // Keys are sent instead of setting the text, so the box reacts as it does to an operator.
        // The Delete key also makes the empty tare a real change, since typing an empty text sends
        // no key at all.
        m_d.edtTara->selectAll();
        QTest::keyClick(m_d.edtTara, Qt::Key_Delete);
        QTest::keyClicks(m_d.edtTara, texto);
    }
    void F1() override { ui::runGuarded([&] { m_d.btnAbrirPesagemClick(); }); }
    void F5() override { ui::runGuarded([&] { m_d.btnConfirmaClick(); }); }
    void estorno(const QString& etiqueta, qlonglong, int) override
    {
        // The dialog is worked in the operator's order: manual entry, label entry, the text,
        // leaving the box. The handlers are called explicitly, as setting a control from code does
        // not stand for a click or a lost focus. The "Yes" is queued before the button because the
        // question is asked while the button's handler is running.
        m_scripted.onModal(QStringLiteral("TF_DigitacaoPHDetalheEstorno"), [this, etiqueta](QDialog* dlg) {
            auto* e = static_cast<TF_DigitacaoPHDetalheEstorno*>(dlg);
            e->rdbEntradaManual->setChecked(true);
            e->rdbEntradaManualClick();
            e->rdbEtiqueta->setChecked(true);
            e->rdbEtiquetaClick();
            e->edtEtiqueta->setText(etiqueta);
            ui::runGuarded([&] { e->edtEtiquetaExit(); });
            m_scripted.answer(QMessageBox::Yes);
            ui::runGuarded([&] { e->SpeedButton2Click(); });
            return int(QDialog::Accepted);
        });
        ui::runGuarded([&] { m_d.btnEstornoClick(); });
    }
    void baixa(const QVariantList& itens, double quebra, const std::function<void()>& aberto) override
    {
        db::Query& item = *m_d.Q_Historico_Abertura_Camara_Item;
        // The ticks are written into the rows themselves and posted half by half, without the
        // grid's check boxes; a key the grid does not list is passed over.
        ui::runGuarded([&] {
            for (const QVariant& id : itens) {
                if (!item.locate(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"), id)) continue;
                item.edit();
                item.fieldByName(QStringLiteral("SELECIONADO")).setValue(1);
                item.post();
            }
        });
        m_scripted.onModal(QStringLiteral("TF_VerificaSenha"), [this](QDialog* dlg) {
            auto* s = static_cast<TF_VerificaSenha*>(dlg);
            s->Senha->setText(m_senha);
            s->SpeedButton2Click();
            return s->result();
        });
        // `aberto` runs as soon as the dialog is there and before its fields are filled, so the
        // second station's weighing falls between the ticks and the confirmation. The handler has
        // to be registered before btnBaixarCarcacaClick, which does not return while the dialog is
        // open.
        m_scripted.onModal(QStringLiteral("TF_DigitacaoPHDetalheBaixaManual"), [this, quebra, aberto](QDialog* dlg) {
            auto* b = static_cast<TF_DigitacaoPHDetalheBaixaManual*>(dlg);
            if (aberto) aberto();
            // The percentage is entered the way the operator writes it: 1.5 becomes "1,50".
            b->edtPercQuebra->setText(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(quebra, 'f', 2));
            b->edtJustificativa->setPlainText(QStringLiteral("Baixa da rodada"));
            m_scripted.answer(QMessageBox::Yes);
            ui::runGuarded([&] { b->btnConfirmarClick(); });
            return int(QDialog::Accepted);
        });
        ui::runGuarded([&] { m_d.btnBaixarCarcacaClick(); });
        // Marks the dialog left (a refused half keeps its own) go, so the next write-off marks its own.
        ui::runGuarded([&] { m_d.btnDesmarcarTodosClick(); });
    }
    void dispositivo(TCicloEstacao::Dispositivo d, bool ligado) override
    {
        using D = TCicloEstacao::Dispositivo;
        PortaTrocavel& porta = d == D::Leitor ? m_leitor : d == D::Medidor ? m_medidor : m_balanca;
        io::ComPort* com = d == D::Leitor ? m_d.ComPortLeitor : d == D::Medidor ? m_d.ComPortLeitorPH : m_d.ComPortBalanca;
        // A device already in the wanted state is left as it is; plugging it in again would
        // replace its terminal and break a working connection.
        if (ligado == com->connected()) return;
        if (ligado) porta.liga();
        else porta.desliga();
        // A port may take longer to notice a lost or returned device than a packet takes to
        // arrive, hence the longer limit. A port that does not follow is a failure of the harness
        // and ends the run.
        if (!processaAte([&] { return com->connected() == ligado; }, 15000))
            throw std::runtime_error(ligado ? "harness: the port did not come back" : "harness: the port did not go away");
        // The warning of a lost reader is shown when the port reports it.
        processaAte([] { return false; }, 50);
    }
    void idioma(int i) override { ui::languageDispatcher().setActiveLanguage(i == 0 ? ui::Portuguese : i == 1 ? ui::Spanish : ui::English); }
    void F6() override
    {
        m_scripted.onModal(QStringLiteral("TF_DigitacaoPHDetalheBalanca"), [](QDialog*) { return int(QDialog::Rejected); });
        ui::runGuarded([&] { m_d.btnBalancaClick(); });
    }
    void rajada(const QString& etiqueta1, const QString& ph1, const QString& etiqueta2, const QString& ph2) override
    {
        // Written to the devices with no event handled in between, then all handled.
        m_leitor.send(etiqueta1.toLatin1() + "\r\n");
        m_medidor.send(ph1.toLatin1() + "\r\n");
        m_leitor.send(etiqueta2.toLatin1() + "\r\n");
        m_medidor.send(ph2.toLatin1() + "\r\n");
        // msleep handles no events, so meanwhile the bytes gather in the terminals' buffers and
        // the screen then meets all four inputs at once. In which order reader and meter are
        // served is up to the screen, which is the point of the step.
        QThread::msleep(50);
        processaAte([] { return false; }, 300);
    }
    bool anomalia(const Meia& m, const QString& motivo, bool pontoPh) override
    {
        focaMeia(m);
        (pontoPh ? m_d.RbPH : m_d.RBCamara)->click();
        // The handler stays with the interaction after this step: it holds nothing of the step's own.
        const auto oferecido = std::make_shared<bool>(false);
        m_scripted.onModal(QStringLiteral("TF_PesquisaMultiplaSelecao"), [oferecido, motivo](QDialog* dlg) {
            auto* pesquisa = static_cast<TF_PesquisaMultiplaSelecao*>(dlg);
            db::Query& q = pesquisa->QueryConsulta();
            const int coluna = q.fieldIndex(QStringLiteral("Motivo"));
            // The motive is searched by its text and not by position, since the model has already
            // picked it. When the lookup does not list it the dialog is left and the call answers
            // false, which the run reports as a violation.
            for (int r = 0; r < q.recordCount(); ++r) {
                if (q.value(r, coluna).toString() != motivo) continue;
                *oferecido = true;
                pesquisa->modelo()->setData(pesquisa->modelo()->index(r, 0), Qt::Checked, Qt::CheckStateRole);
                QTest::keyClick(pesquisa->DBGrid1, Qt::Key_Return);
                return pesquisa->result();
            }
            return int(QDialog::Rejected);
        });
        ui::runGuarded([&] { m_d.btnAdicionaAnomaliaClick(); });
        return *oferecido;
    }
    bool excluiAnomalia(const Meia& m, const QString& motivo) override
    {
        focaMeia(m);
        db::Query& anomalias = *m_d.Q_HistoricoAnomalia;
        // The list of anomalies follows the half in focus, so focaMeia has to come first. The
        // locate also puts the list on the row that the button then removes.
        if (!anomalias.active() || !anomalias.locate(QStringLiteral("MOTIVO_DESCLASSIFICACAO"), motivo)) return false;
        ui::runGuarded([&] { m_d.btnExcluiAnomaliaClick(); });
        return true;
    }
    std::map<QString, QStringList> grade() const override
    {
        db::Query& item = *m_d.Q_Historico_Abertura_Camara_Item;
        const int id = item.fieldIndex(QStringLiteral("ID_HIST_ABERTURA_CAMARA_ITEM"));
        const int ph = m_d.gridColumn(QStringLiteral("VALOR_PH")), status = m_d.gridColumn(QStringLiteral("RESULTADO_CLASSIFICACAO"));
        std::map<QString, QStringList> linhas;
        for (int r = 0; r < item.recordCount(); ++r) {
            // The list keeps the order of itensNoBanco: pH, status, gross, tare, net, kind.
            // confereGrade compares the two by position and pesoDaLinha takes the weights from
            // index 2 on, so an entry added in front would shift them.
            QStringList l{m_d.DS_Historico_Abertura_Camara_Item->index(r, ph).data(Qt::DisplayRole).toString(),
                          m_d.DS_Historico_Abertura_Camara_Item->index(r, status).data(Qt::DisplayRole).toString()};
            for (const char* c : {"PESO_BRUTO", "TARA", "PESO_LIQUIDO", "TIPO_PESAGEM"})
                l << item.value(r, item.fieldIndex(QString::fromLatin1(c))).toString();
            linhas[item.value(r, id).toString()] = l;
        }
        return linhas;
    }
    QString textoTara() const override { return m_d.edtTara->text(); }
    const TCicloEstacao& ciclo() const override { return m_d.ciclo(); }
    QStringList mensagens() const override
    {
        QStringList t;
        // Left out are the dialogs this class itself drives and the questions that start with
        // "Confirma ", for which an answer is queued. What remains is what the operator was told.
        for (const auto& r : m_scripted.records())
            if (r.dialogClass != QLatin1String("TF_DigitacaoPHDetalhe") && r.dialogClass != QLatin1String("TF_DigitacaoPHDetalheEstorno")
                && r.dialogClass != QLatin1String("TF_VerificaSenha") && r.dialogClass != QLatin1String("TF_DigitacaoPHDetalheBaixaManual")
                && r.dialogClass != QLatin1String("TF_PesquisaMultiplaSelecao") && !r.text.startsWith(QLatin1String("Confirma ")))
                t << r.text.trimmed();
        return t;
    }
    void limpaMensagens() override { m_scripted.clear(); }

private:
    // The operator clicks the half's row: what leaving the row before raises goes to the error dialog.
    void focaMeia(const Meia& m)
    {
        ui::runGuarded([&] {
            m_d.Q_Historico_Abertura_Camara_Item->locate(QStringLiteral("ID_REGISTRO_ABATE;BANDA"), QVariantList{m.registro, m.banda});
        });
    }
    void envia(PortaTrocavel& porta, const QByteArray& bytes, const int& contador, const char* oque)
    {
        // `contador` refers to the member that the packet slots raise while this waits; passed as
        // a copy it would keep its value and the wait would run into its limit.
        const int antes = contador;
        porta.send(bytes);
        if (!processaAte([&] { return contador > antes; }))
            throw std::runtime_error(std::string("harness: the ") + oque + " never reached the screen");
    }

    TF_DigitacaoPHDetalhe& m_d;
    ui::ScriptedInteraction& m_scripted;
    PortaTrocavel &m_leitor, &m_medidor, &m_balanca;
    QString m_senha;
    int m_pacotesLeitor = 0, m_pacotesMedidor = 0, m_quadros = 0;
};

// The cycle run, on a station without widgets or through the screen.
class RodadaCiclo {
public:
    RodadaCiclo(const Opcoes& o, bool tela) : m_opcoes(o), m_tela(tela) {}
    ~RodadaCiclo() { encerra(); }
    Resultado roda(const std::vector<Passo>& passos);

private:
    void prepara();
    void iniciaSessao();
    void passos();
    void encerra();
    void executa(const Passo& p);
    void confere();
    void viola(Invariante i, const QString& detalhe);
    void esperaMensagem(const QString& quando, const QString& prefixo = {});
    void esperaSemMensagem(const QString& quando);
    void soltaMeia();                 // no half located, nothing waits for a weight
    void fimDialogo();
    void quadro(const QString& texto);
    std::map<QString, std::optional<Peso>> pesosNoBanco() const;
    // Each half of the session: pH, status, gross, tare, net, weighing kind and live weighings.
    std::map<QString, QStringList> itensNoBanco() const;
    // The anomalies of the session's carcasses by carcass and band text ("123/A"), as the database holds them.
    std::map<QString, std::set<QString>> anomaliasNoBanco() const;
    // The carcass and band text the anomalies of half i are kept under.
    QString chaveAnomalia(size_t i) const;
    // An anomaly of half i is refused: its lot, or kept per carcass a lot of its carcass, left the chamber.
    bool anomaliaRecusada(size_t i) const;
    void esperaRecusaDeSaida(const QString& quando);
    // A change the second station made to half i: the grid shows it once it reads the rows again.
    void mudouFora(size_t i) { m_foraDaGrade.insert(m_meias[i].idItem); }
    void confereHistorico(const std::map<QString, QStringList>& itens, const std::map<QString, std::set<QString>>& anomalias);
    void confereGrade(const std::map<QString, QStringList>& itens);
    QString rotulo(size_t i, int origem) const
    {
        return QStringLiteral("R%1%2%3").arg(m_meias[i].registro, 13, 10, QLatin1Char('0')).arg(m_meias[i].banda).arg(origem);
    }

    Opcoes m_opcoes;
    const std::vector<Passo>* m_passos = nullptr;
    std::unique_ptr<testsupport::TestDatabase> m_tdb;
    QByteArray m_clientAnterior;
    PGconn* m_host = nullptr;
    bool m_moduloIniciado = false;
    std::unique_ptr<Conexao> m_verifica, m_outraEstacao;
    bool m_tela = false;
    std::unique_ptr<Estacao> m_estacao;
    TParametrizacaoPeriferico m_terminal;
    // ---- the screen
    QTemporaryDir m_pasta;
    QByteArray m_tmpAnterior;
    std::unique_ptr<PortaTrocavel> m_portaLeitor, m_portaMedidor, m_portaBalanca;
    std::unique_ptr<ui::ScriptedInteraction> m_scripted;
    std::unique_ptr<TF_DigitacaoPH> m_lista;
    QStringList m_erros;

    // ---- the model
    QString m_sessao;
    std::vector<Meia> m_meias;
    std::vector<qlonglong> m_outrasCarcacas;
    // The slaughter weight from which a write-off takes its net; it is read once, as no step
    // changes it.
    std::map<QString, double> m_pesoAbate;               // by item
    std::map<QString, Ph> m_phEsperado;
    std::map<QString, std::optional<Peso>> m_pesoEsperado;
    std::map<QString, QStringList> m_itensBanco;          // pH, status, gross, tare, net, kind per item after the last step
    std::map<QString, std::set<QString>> m_anomaliasBanco; // the anomalies after the last step
    std::map<QString, std::vector<QString>> m_motivos;    // the active motives offered, by control point
    bool m_anomaliaPorBanda = true;
    std::map<QString, std::set<QString>> m_anomaliaEsperada;   // by carcass and band text
    std::set<QString> m_saiu;                             // halves whose lot left the chamber
    std::set<QString> m_foraDaGrade;                      // halves the second station changed, not shown since
    QString m_ultimoHistorico = QStringLiteral("0");     // the newest history row seen
    std::optional<size_t> m_localizada;                   // the half a reading goes to
    std::optional<size_t> m_aguarda;                      // the half whose label waits for a weight
    // The scale as the model sees it: the weighing is open, a weight is ready for F5, and the
    // scale was seen empty since the last weighing, refused label or dialog.
    bool m_aberta = false, m_armado = false, m_vazia = false;
    bool m_armadoAntesDaPerda = false;                    // the scale was lost with a weight armed, none armed since
    // Whether the device is plugged in. While it is not, the steps that need it send nothing and
    // expect no message.
    bool m_leitor = true, m_medidor = true, m_balanca = true;
    double m_bruto = 0;
    bool m_estavel = false;
    // The text in the tare box. It is read from the station again after steps that may change it
    // without typing, such as a label, which can bring the carcass's own tare.
    QString m_taraTexto;
    double m_phMinimo = JanelaPh::kMinimoPadrao, m_phMaximo = JanelaPh::kMaximoPadrao;
    double m_pesoMinimo = 20.0;
    QString m_contexto;
    int m_passoAtual = -1;
    bool m_parar = false;
    Resultado m_resultado;
};

const QString kEstacaoCiclo = QStringLiteral("DEMO-STATION");

void RodadaCiclo::prepara()
{
    m_clientAnterior = qgetenv("ClientName");
    qputenv("ClientName", kEstacaoCiclo.toUtf8());
    if (m_tela) {
        // The screen's settings files in a folder of the run's own; its messages recorded.
        if (!m_pasta.isValid()) throw std::runtime_error("harness: no temporary folder");
        m_tmpAnterior = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_pasta.path().toUtf8());
        m_scripted = std::make_unique<ui::ScriptedInteraction>();
    }
    m_tdb = std::make_unique<testsupport::TestDatabase>();
    m_tdb->exec("select vorta.gera_demo(2, 40)");
    // The weighing on: labels need it open, and a weighed half refuses its label.
    m_tdb->exec("update vorta.config_vorta set gerar_estoque_abate = 'A'");
    // Fixed slaughter weights make the write-off easy to follow: 1.5 % off 130.2 kg leaves 128.247
    // kg.
    m_tdb->exec("update vorta_pec.carcaca_pesagem set peso1 = 130.2, peso2 = 131.4");
    m_tdb->scalar(QStringLiteral("select set_config('vorta.estacao', '%1', false);"
                                 " select vorta_pec.calibracao_ph_registra(1, 'medidor-demo', '{4.01,7.00}', '{4.010,7.000}', 25)")
                      .arg(kEstacaoCiclo));
    for (const QString& role : {kRole, kRoleOutraEstacao}) {
        m_tdb->createLoginRole(role, kSenha);
        m_tdb->exec(QStringLiteral("insert into vorta.usuario (usuario, todas_empresas, codigo_empresa_padrao) values ('%1', 1, 1)").arg(role));
        m_tdb->exec(QStringLiteral("insert into vorta_pcp.usuario_linha_producao (id_linha_producao, usuario) values (3, '%1')").arg(role));
    }
    // The operator's login needs an employee row with the permission for manual write-offs, or the
    // write-off steps could not get past the dialog that asks for the password.
    m_tdb->exec(QStringLiteral("insert into vorta_rh.funcionario (id_entidade, codigo_empresa, username, permite_baixa_carcaca_manual)"
                               " select min(id_entidade), 1, '%1', 1 from vorta_ven.entidade").arg(kRole));
    ModuleStartup();
    m_moduloIniciado = true;
    m_host = m_tdb->connectAs(kRole, kSenha);
    if (PQstatus(m_host) != CONNECTION_OK) throw std::runtime_error(std::string("harness: plant login: ") + PQerrorMessage(m_host));
    DBSync(nullptr, m_host, nullptr);
    m_verifica = std::make_unique<Conexao>(m_tdb->connect());
    m_outraEstacao = std::make_unique<Conexao>(m_tdb->connectAs(kRoleOutraEstacao, kSenha));

    // The station without a screen takes a session by its key and needs no ports, so the
    // preparation ends in this branch. count() leaves nulls out, so zero means that no half of the
    // session has a net weight yet.
    if (!m_tela) {
        // Today's first session with no weight stored.
        const auto sessao = m_verifica->linhas(
            "select i.id_historico_abertura_camara from vorta_pec.historico_abertura_camara_item i"
            " join vorta_pec.historico_abertura_camara h using (id_historico_abertura_camara)"
            " join vorta_pcp.linha_producao l on l.id_linha_producao = h.id_linha_producao and l.codigo_empresa = 1"
            " group by 1 having count(i.peso_liquido) = 0 order by 1 limit 1");
        if (sessao.empty()) throw std::runtime_error("harness: no session without weights");
        m_sessao = sessao[0][0];
        m_estacao = std::make_unique<EstacaoSemTela>(m_sessao, kEstacaoCiclo);
        return;
    }
    // The screen: the demo station's reader, meter and scale on pseudo-terminals behind links.
    m_portaLeitor = std::make_unique<PortaTrocavel>(m_pasta.filePath(QStringLiteral("leitor")));
    m_portaMedidor = std::make_unique<PortaTrocavel>(m_pasta.filePath(QStringLiteral("medidor")));
    m_portaBalanca = std::make_unique<PortaTrocavel>(m_pasta.filePath(QStringLiteral("balanca")));
    // The link paths go into the station's record before the list opens the detail, because the
    // screen takes its ports from there. The scale's port is kept in a table of its own, reached
    // through the station's key.
    m_tdb->exec(QStringLiteral("update vorta_pcp.parametro_balanca set porta_leitor = '%1', porta_leitor_ph = '%2' where estacao = '%3'")
                    .arg(m_portaLeitor->caminho(), m_portaMedidor->caminho(), kEstacaoCiclo));
    m_tdb->exec(QStringLiteral("update vorta_pcp.parametro_balanca_item set porta = '%1' where id_parametro_balanca ="
                               " (select id_parametro_balanca from vorta_pcp.parametro_balanca where estacao = '%2')")
                    .arg(m_portaBalanca->caminho(), kEstacaoCiclo));
    ui::setErrorHandler([this](const std::exception& e) { m_erros << QString::fromUtf8(e.what()); });
    m_lista = std::make_unique<TF_DigitacaoPH>();
    m_lista->show();
    if (!m_lista->selecionaLinha(1)) throw std::runtime_error("harness: line 1 not offered");
    m_lista->B_LocalizaClick();
    if (m_lista->MainTable->isEmpty()) throw std::runtime_error("harness: no session today");
    m_sessao = m_lista->MainTable->fieldByName(QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA")).asString();
}

void RodadaCiclo::iniciaSessao()
{
    // The order by carcass and band is the one EstacaoHeadless uses, so an index here and a
    // position there mean the same half, and the order of a write-off can be foretold.
    for (const auto& l : m_verifica->linhas(
             "select i.id_hist_abertura_camara_item, i.id_registro_abate, i.banda, case i.banda when 1 then c.peso1 else c.peso2 end"
             " from vorta_pec.historico_abertura_camara_item i join vorta_pec.registro_abate r using (id_registro_abate)"
             " left join vorta_pec.carcaca_pesagem c on c.id_carcaca_pesagem = r.id_carcaca_pesagem"
             " where i.id_historico_abertura_camara = $1 order by 2, 3", {m_sessao})) {
        m_meias.push_back({l[0], l[1].toLongLong(), l[2].toInt()});
        m_pesoAbate[l[0]] = l[3].toDouble();
    }
    if (m_meias.empty()) throw std::runtime_error("harness: the session has no halves");
    for (const auto& l : m_verifica->linhas(
             "select r.id_registro_abate from vorta_pec.registro_abate r where not exists (select 1 from"
             " vorta_pec.historico_abertura_camara_item i where i.id_historico_abertura_camara = $1"
             " and i.id_registro_abate = r.id_registro_abate) order by 1 limit 50", {m_sessao}))
        m_outrasCarcacas.push_back(l[0].toLongLong());
    m_outrasCarcacas.push_back(9999999);
    const auto janela = m_verifica->linhas(
        "select ph_minimo_leitura, ph_maximo_leitura, peso_minimo_pesagem from vorta_pec.parametros where codigo_empresa = 1");
    if (!janela.empty() && !janela[0][0].isNull()) m_phMinimo = janela[0][0].toDouble();
    if (!janela.empty() && !janela[0][1].isNull()) m_phMaximo = janela[0][1].toDouble();
    // The scale arms above the company's smallest weighing, as the station reads it.
    if (!janela.empty() && !janela[0][2].isNull()) m_pesoMinimo = janela[0][2].toDouble();
    m_phEsperado = {};
    for (const auto& l : m_verifica->linhas("select id_hist_abertura_camara_item, valor_ph::text from vorta_pec.historico_abertura_camara_item"
                                            " where id_historico_abertura_camara = $1", {m_sessao}))
        m_phEsperado[l[0]] = phDoTexto(l[1]);
    m_pesoEsperado = pesosNoBanco();
    m_itensBanco = itensNoBanco();
    // The motives the lookup offers at the chamber and at the pH check, and whether anomalies are kept per half.
    for (const auto& l : m_verifica->linhas("select 'CAM', sigla from vorta_pec.motivo_desclassificacao"
                                            " where coalesce(ativo, 1) = 1 and visib_camara = 1"
                                            " union all select 'PH', sigla from vorta_pec.motivo_desclassificacao"
                                            " where coalesce(ativo, 1) = 1 and visib_ph = 1 order by 1, 2"))
        m_motivos[l[0]].push_back(l[1]);
    // A company without a parameter row keeps its anomalies per carcass, as bandaAnomalia of the
    // station without a screen also reads it.
    const auto porBanda = m_verifica->linhas("select coalesce(utiliza_desclassificacao_banda, 0) from vorta_pec.parametros where codigo_empresa = 1");
    m_anomaliaPorBanda = !porBanda.empty() && porBanda[0][0].toInt() == 1;
    // Both start from the same reading and then part: the expected state is compared with the
    // stored one, while the last seen state tells what a step changed, which the history check
    // needs.
    m_anomaliasBanco = m_anomaliaEsperada = anomaliasNoBanco();
    m_ultimoHistorico = m_verifica->linhas("select coalesce(max(id_historico_alteracao_carcaca), 0)::text"
                                           " from vorta_pec.historico_alteracao_carcaca")[0][0];

    m_terminal = CarregaParametrizacaoPeriferico(1, kEstacaoCiclo, 0);
    // The station fills the box itself when it starts, so the model takes over its text instead of
    // assuming a default.
    m_taraTexto = m_estacao->textoTara();
}

void RodadaCiclo::encerra()
{
    // The station goes first, because the one with a screen holds references to the detail, the
    // scripted interaction and the ports. Then the module ends, the host's handle is closed and
    // the connections go before the database, as in the pH run.
    m_estacao.reset();
    m_lista.reset();
    if (m_tela) {
        ui::languageDispatcher().setActiveLanguage(ui::Portuguese);
        testsupport::aguardaEtiquetas();
        ui::setErrorHandler(nullptr);
    }
    if (m_moduloIniciado) LibExit();
    m_moduloIniciado = false;
    if (m_host) PQfinish(m_host);
    m_host = nullptr;
    m_verifica.reset();
    m_outraEstacao.reset();
    m_tdb.reset();
    m_scripted.reset();
    m_portaLeitor.reset();
    m_portaMedidor.reset();
    m_portaBalanca.reset();
    if (m_tela) qputenv("TMPDIR", m_tmpAnterior);
    if (m_clientAnterior.isNull()) qunsetenv("ClientName");
    else qputenv("ClientName", m_clientAnterior);
}

// Without a screen the steps run directly. With one they run inside the handler of the modal
// detail, and on a single showing, since the cycle has no step that saves and reopens.
// `this->passos()` is spelled out because the parameter has the same name as the method.
Resultado RodadaCiclo::roda(const std::vector<Passo>& passos)
{
    m_passos = &passos;
    prepara();
    if (!m_tela) {
        iniciaSessao();
        this->passos();
        return m_resultado;
    }
    bool mostrou = false;
    std::string erro;
    m_scripted->onModal([&](QDialog* dlg) {
        auto* d = qobject_cast<TF_DigitacaoPHDetalhe*>(dlg);
        if (!d) return int(QDialog::Rejected);
        mostrou = true;
        try {
            m_estacao = std::make_unique<EstacaoTela>(*d, *m_scripted, *m_portaLeitor, *m_portaMedidor, *m_portaBalanca, kSenha);
            iniciaSessao();
            this->passos();
        } catch (const std::exception& e) {
            erro = e.what();
        }
        // Dropped while the dialog still exists, because the station refers to it; the reset is
        // outside the try, so it also happens after an exception.
        m_estacao.reset();
        return int(QDialog::Rejected);
    });
    ui::runGuarded([&] { m_lista->B_AlteraClick(); });
    if (!erro.empty()) throw std::runtime_error(erro);
    if (!mostrou) throw std::runtime_error("harness: the detail screen did not open: " + m_erros.join('|').toStdString());
    return m_resultado;
}

void RodadaCiclo::passos()
{
    const std::vector<Passo>& passos = *m_passos;
    QElapsedTimer relogio;
    relogio.start();
    // Sums the time spent in the steps, device waits and message checks included, while the total
    // also holds the database checks of confere. Both means are reported, so slow checks are not
    // taken for a slow station.
    qint64 nsEstacao = 0;
    for (size_t i = 0; i < passos.size() && !m_parar; ++i) {
        m_passoAtual = int(i);
        m_contexto.clear();
        m_erros.clear();
        m_estacao->limpaMensagens();
        const qint64 inicio = relogio.nsecsElapsed();
        executa(passos[i]);
        nsEstacao += relogio.nsecsElapsed() - inicio;
        confere();
        // Counted under the same text that viola gives as cause, so the violations of a cause can
        // be set against how often it occurred.
        ++m_resultado.passosPorCausa[QString::fromLatin1(nome(passos[i].tipo)) + (m_contexto.isEmpty() ? QString() : QStringLiteral(", ") + m_contexto)];
        ++m_resultado.passosExecutados;
        if (m_opcoes.progresso && m_resultado.passosExecutados % m_opcoes.intervaloProgresso == 0)
            m_opcoes.progresso(m_resultado.passosExecutados, int(m_resultado.violacoes.size()));
    }
    m_resultado.msPorPasso = m_resultado.passosExecutados ? double(relogio.elapsed()) / m_resultado.passosExecutados : 0;
    m_resultado.msPorPassoSemConferencia = m_resultado.passosExecutados ? nsEstacao / 1e6 / m_resultado.passosExecutados : 0;
}

void RodadaCiclo::viola(Invariante i, const QString& detalhe)
{
    QString causa = QString::fromLatin1(nome((*m_passos)[size_t(m_passoAtual)].tipo));
    if (!m_contexto.isEmpty()) causa += QStringLiteral(", ") + m_contexto;
    m_resultado.violacoes.push_back({m_passoAtual, i, detalhe, causa});
    if (m_opcoes.paraNaPrimeira && (!m_opcoes.so || *m_opcoes.so == i) && (!m_opcoes.soCausa || *m_opcoes.soCausa == causa))
        m_parar = true;
}

void RodadaCiclo::esperaMensagem(const QString& quando, const QString& prefixo)
{
    // Messages and raised errors are taken together, and the prefix may open whichever of them,
    // unlike in the pH run, where it has to open the first message.
    const QStringList t = m_estacao->mensagens() + m_erros;
    if (t.isEmpty()) viola(Invariante::Mensagem, quando + QStringLiteral(": refused without a message"));
    else if (!prefixo.isEmpty() && std::none_of(t.begin(), t.end(), [&](const QString& m) { return m.startsWith(prefixo.trimmed()); }))
        viola(Invariante::Mensagem, quando + QStringLiteral(": expected \"%1...\", shown \"%2\"").arg(prefixo.trimmed(), t.join('|')));
}

void RodadaCiclo::esperaSemMensagem(const QString& quando)
{
    const QStringList t = m_estacao->mensagens() + m_erros;
    if (!t.isEmpty()) viola(Invariante::Mensagem, quando + QStringLiteral(": refused with \"%1\"").arg(t.join('|')));
}

void RodadaCiclo::soltaMeia()
{
    // m_vazia is not touched here, because the callers differ in it: a lost reader leaves an
    // emptied scale as it was, while the end of a dialog asks for a new emptying.
    m_localizada.reset();
    m_aguarda.reset();
    m_armado = false;
    m_armadoAntesDaPerda = false;
}

void RodadaCiclo::fimDialogo()
{
    soltaMeia();
    m_vazia = false;
}

// The scale's frame as the station reads it: a frame that does not read leaves the last weight.
void RodadaCiclo::quadro(const QString& texto)
{
    // A frame cut short never completes: the terminal drops it.
    if (!m_aberta || texto.size() < 8) return;
    // A frame that arrives ends the memory of a lost weight: what is armed from here on was read
    // by the connected scale.
    m_armadoAntesDaPerda = false;
    static const QRegularExpression valido(QStringLiteral("^[SM][0-9]{7}$"));
    if (valido.match(texto).hasMatch()) {
        // The seven digits are grams: "S0130250" is 130.250 kg and stable. An overload text has
        // the right length but not the pattern, so weight and stability stay those of the frame
        // before and are judged once more below.
        m_bruto = texto.mid(1).toDouble() / 1000.0;
        m_estavel = texto.startsWith(QLatin1Char('S'));
    }
    // Arming takes a waiting label, a stable weight above the smallest one and a scale seen empty
    // before. With 20 kg as the smallest, 20.000 marks the scale as empty and 20.001 then arms. A
    // load still there from the weighing before does not arm for the new label, since no frame at
    // or below the limit came between.
    if (m_estavel && m_aguarda) {
        if (!m_vazia && m_bruto <= m_pesoMinimo) m_vazia = true;
        m_armado = m_bruto > 0 && m_vazia && m_bruto > m_pesoMinimo;
    } else {
        // With no label waiting or the load moving, the limit is strict: exactly 20.000 kg does
        // not count as empty here, while it does in the branch above.
        if (!m_vazia && m_bruto < m_pesoMinimo) m_vazia = true;
        m_armado = false;
    }
}

// Each case plays the step, foretells its outcome from the model's state and checks the messages;
// confere then compares what is stored. m_contexto names the branch taken, so that violations and
// step counts of one kind can be told apart by what the station was asked to do.
void RodadaCiclo::executa(const Passo& p)
{
    const size_t n = m_meias.size();
    Estacao& e = *m_estacao;
    switch (p.tipo) {
    case Tipo::EtiquetaValida:
    case Tipo::EtiquetaOutraMeia:
    case Tipo::EtiquetaMalformada: {
        if (!m_leitor) {
            m_contexto = QStringLiteral("reader unplugged: nothing read");
            break;
        }
        const size_t i = size_t(p.alvo) % n;
        QString codigo;
        if (p.tipo == Tipo::EtiquetaValida) codigo = rotulo(i, p.alvo2);
        else if (p.tipo == Tipo::EtiquetaOutraMeia)
            codigo = QStringLiteral("R%1%2%3").arg(m_outrasCarcacas[size_t(p.alvo) % m_outrasCarcacas.size()], 13, 10, QLatin1Char('0'))
                         .arg(1 + p.alvo % 2).arg(p.alvo2);
        else {
            const QString k = QStringLiteral("%1").arg(m_meias[i].registro, 13, 10, QLatin1Char('0'));
            codigo = p.texto;
            codigo.replace(QStringLiteral("%K"), k).replace(QStringLiteral("%A"), k.left(6) + QStringLiteral("AB") + k.mid(8));
        }
        e.etiqueta(codigo);
        // A half another station weighed since the rows were read may still pass the label; its F5 is then refused.
        // Which it was is the station's state after its answer, never its message.
        const bool pesadaFora = m_pesoEsperado[m_meias[i].idItem].has_value();
        // For a half the model holds as weighed both answers are allowed, and the station's state
        // decides which was given, since its rows may be older than the weighing. A half not
        // weighed has to be accepted while the weighing is open.
        const bool aceita = p.tipo == Tipo::EtiquetaValida && m_aberta
            && (!pesadaFora || (e.ciclo().leuEtiqueta() && e.ciclo().meiaPesagem().item.toString() == m_meias[i].idItem));
        m_contexto = aceita ? QStringLiteral("accepted") : !m_aberta ? QStringLiteral("weighing closed")
                   : p.tipo == Tipo::EtiquetaValida ? QStringLiteral("half already weighed") : QStringLiteral("refused");
        if (aceita) {
            // The label points both the next reading and the next weight at this half. The two
            // part later: a stored weighing ends the wait for a weight, while readings still go to
            // the half.
            m_localizada = m_aguarda = i;
            m_armado = m_armadoAntesDaPerda = false;
            esperaSemMensagem(QStringLiteral("label ") + codigo);
        } else {
            soltaMeia();
            // A refusal also asks for an emptied scale again, so a load still on it does not arm
            // for the label that follows.
            m_vazia = false;
            esperaMensagem(QStringLiteral("label ") + codigo);
        }
        // A refused label stores nothing, no label stores a weight: the model expects no change (confere).
        m_taraTexto = e.textoTara();
        break;
    }
    case Tipo::LeituraPh: {
        if (!m_medidor) {
            m_contexto = QStringLiteral("meter unplugged: nothing read");
            break;
        }
        e.leituraPh(p.texto);
        const QString pacote = p.texto.trimmed();
        const Leitura l = leMedidor(pacote, m_terminal);
        const bool plausivel = l.valida && l.valor >= m_phMinimo && l.valor <= m_phMaximo;
        // The pH of a half that left the chamber is history: a new value is refused.
        const bool saiu = m_localizada && m_saiu.count(m_meias[*m_localizada].idItem)
            && !mesmoPh(m_phEsperado[m_meias[*m_localizada].idItem], l.valor);
        m_contexto = !m_localizada ? QStringLiteral("no half located") : !plausivel ? QStringLiteral("refused reading")
                   : saiu          ? QStringLiteral("reading on a half whose lot left")
                                   : QStringLiteral("reading");
        // A missing half or a refused value comes first and is content with a message of whatever
        // text; the lot's refusal is expected for a plausible reading alone. The value the half
        // already has counts as accepted even after its lot left, because it changes nothing.
        if (!m_localizada || !plausivel) {
            esperaMensagem(QStringLiteral("reading \"%1\"").arg(visivel(pacote)));
        } else if (saiu) {
            esperaRecusaDeSaida(QStringLiteral("reading \"%1\"").arg(visivel(pacote)));
        } else {
            m_phEsperado[m_meias[*m_localizada].idItem] = l.valor;
            esperaSemMensagem(QStringLiteral("reading \"%1\"").arg(visivel(pacote)));
        }
        break;
    }
    case Tipo::MedidorCortado:
        // Nothing is read: the start never joins the next packet (the readings after it check that).
        if (!m_medidor) m_contexto = QStringLiteral("meter unplugged: nothing read");
        else e.medidorCortado(p.texto);
        break;
    case Tipo::Pesagem:
        e.F1();
        // The model toggles along with the key. Opening counts as an emptied scale, so the first
        // weighing needs no frame of an empty one; closing takes that mark away. In both cases a
        // located half is dropped and its label has to be read again.
        m_aberta = !m_aberta;
        soltaMeia();
        m_vazia = m_aberta;
        m_bruto = 0;
        // A scale that went away is set up again when the weighing opens (on the screen): as with F6, the
        // tare in the box from then on is the station's.
        if (m_aberta && !m_balanca) {
            m_taraTexto = e.textoTara();
            m_contexto = QStringLiteral("opened with the scale unplugged");
        }
        break;
    case Tipo::QuadroBalanca:
        if (!m_balanca) {
            m_contexto = QStringLiteral("scale unplugged: nothing read");
            break;
        }
        e.quadroBalanca(p.texto);
        quadro(p.texto);
        break;
    case Tipo::Tara:
        e.tara(p.texto);
        m_taraTexto = p.texto;
        break;
    case Tipo::Confirma: {
        e.F5();
        // An empty tare box counts as zero, while a negative or unreadable text blocks the
        // weighing. The two have to be told apart by the error code, because neither gives a
        // usable value.
        const ui::TypedQuantity tara = ui::readTypedQuantity(m_taraTexto, 3);
        const bool taraLida = tara.error == ui::TypedQuantityError::Empty || (tara.value && *tara.value >= 0);
        const double t = tara.error == ui::TypedQuantityError::Empty ? 0.0 : kg3(tara.value.value_or(0));
        std::optional<Peso> esperado;
        // For 130.250 kg and the tare "2,500" the half should hold gross 130.250, tare 2.500, net
        // 127.750 and kind "B". A net of zero or less gives no weighing, and F5 then has to answer
        // with a message.
        if (m_armado && m_aguarda && taraLida && kg3(m_bruto - t) > 0) esperado = Peso{kg3(m_bruto), t, kg3(kg3(m_bruto) - t), QStringLiteral("B")};
        const QString id = m_aguarda ? m_meias[*m_aguarda].idItem : QString();
        // The reasons are tried from the most particular on: a weight lost with the scale is also
        // "nothing armed" and would vanish under that name if it were tested later.
        m_contexto = m_armadoAntesDaPerda && m_aguarda ? QStringLiteral("weight armed before the scale was lost")
                   : !m_armado || !m_aguarda ? QStringLiteral("nothing armed")
                   : !taraLida               ? QStringLiteral("unreadable tare")
                   : !esperado               ? QStringLiteral("net not above zero")
                   : m_pesoEsperado[id]      ? QStringLiteral("half weighed by the second station")
                                             : QStringLiteral("armed");
        // Only the half of the last accepted label takes the frame's gross and the tare in force (confere).
        if (esperado && !m_pesoEsperado[id]) {
            // A half the second station has weighed keeps that weighing, and F5 has to end with a
            // message instead. The text about the tare is asked for when a weight was armed and
            // the tare alone stood in its way.
            m_pesoEsperado[id] = esperado;
            esperaSemMensagem(QStringLiteral("F5"));
        } else {
            esperaMensagem(QStringLiteral("F5"), !taraLida && m_armado && m_aguarda ? QStringLiteral("Tara inválida") : QString());
        }
        // A stored or refused-by-the-server weighing ends the label's wait; a refused tare keeps it armed.
        if (esperado) {
            m_armado = false;
            m_aguarda.reset();
            m_vazia = false;
        }
        break;
    }
    case Tipo::Estorno: {
        const Meia& m = m_meias[size_t(p.alvo) % n];
        e.estorno(rotulo(size_t(p.alvo) % n, 1), m.registro, m.banda);
        const bool saiu = m_saiu.count(m.idItem) > 0;
        m_contexto = saiu ? QStringLiteral("half whose lot left") : m_pesoEsperado[m.idItem] ? QStringLiteral("weighed half")
                                                                                             : QStringLiteral("half not weighed");
        // Success is told by this text, because a refused reversal produces a message as well. A
        // half without a weighing, or one whose lot left, must not show it.
        const QString sucesso = QStringLiteral("Estorno de Etiqueta realizado com sucesso!");
        if (saiu) {
            // Shipped: the dialog does not find its label; deboned or cancelled: the server refuses it.
            if (e.mensagens().contains(sucesso)) viola(Invariante::Mensagem, QStringLiteral("reversal of a half whose lot left: \"%1\"").arg(sucesso));
            else esperaMensagem(QStringLiteral("reversal of a half whose lot left"));
        } else if (m_pesoEsperado[m.idItem]) {
            m_pesoEsperado[m.idItem].reset();
            esperaMensagem(QStringLiteral("reversal"), sucesso);
        } else if (e.mensagens().contains(sucesso)) {
            viola(Invariante::Mensagem, QStringLiteral("reversal of a half not weighed: \"%1\"").arg(sucesso));
        } else {
            esperaMensagem(QStringLiteral("reversal of a half not weighed"));
        }
        fimDialogo();
        break;
    }
    case Tipo::Baixa: {
        // A set, so that numbers running past the last half neither repeat nor break the session's
        // order: with 40 halves, 39 and the two after it become 0, 1 and 39. The half in the
        // middle of that order is then 1.
        std::set<size_t> indices;
        for (int k = 0; k < p.alvo2; ++k) indices.insert(size_t(p.alvo + k) % n);
        QVariantList itens;
        for (size_t i : indices) itens << m_meias[i].idItem;
        // The one in the middle fails: the second station weighs it while the dialog is open.
        const size_t meio = *std::next(indices.begin(), long(indices.size() / 2));
        // Copied before the dialog, because the callback below changes m_pesoEsperado. The station
        // judges a half by what it held when it was ticked, so that rule needs the state from
        // before, while the server's refusals need the state from after.
        const std::map<QString, std::optional<Peso>> antes = m_pesoEsperado;
        e.baixa(itens, p.texto.toDouble(), [&] {
            const Meia& m = m_meias[meio];
            if (m_pesoEsperado[m.idItem]) return;
            m_outraEstacao->linhas("select vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara($1, 100.5, 98.0, 2.5, $2, $3)",
                                   {m.idItem, QString::number(m.registro), QString::number(m.banda)});
            m_pesoEsperado[m.idItem] = Peso{100.5, 2.5, 98.0, QStringLiteral("B")};
            mudouFora(meio);
        });
        const ui::TypedQuantity tara = ui::readTypedQuantity(m_taraTexto, 3);
        const bool taraLida = tara.error == ui::TypedQuantityError::Empty || (tara.value && *tara.value >= 0);
        const double t = tara.error == ui::TypedQuantityError::Empty ? 0.0 : kg3(tara.value.value_or(0));
        m_contexto = taraLida ? QStringLiteral("tare read") : QStringLiteral("unreadable tare");
        // In the session's order: a half weighed on the scale when marked stops the write-off there with
        // its message; one weighed meanwhile is refused by the server; one written off before takes the new
        // write-off unless it is the same.
        int recusas = 0;
        // Counts halves that had a scale weight before the dialog. The one weighed meanwhile is
        // not among them; it does not stop the write-off but meets the server's refusal.
        const bool parou = taraLida && std::any_of(indices.begin(), indices.end(), [&](size_t i) {
            const auto& a = antes.at(m_meias[i].idItem);
            return a && a->tipo == QLatin1String("B");
        });
        if (parou) m_contexto += QStringLiteral(", a half weighed on the scale marked");
        std::map<QString, std::optional<Peso>> alternativa;   // where the rows' order decides: the other outcome
        for (size_t i : indices) {
            if (!taraLida) break;
            const QString& id = m_meias[i].idItem;
            if (antes.at(id) && antes.at(id)->tipo == QLatin1String("B")) continue;
            const double pa = m_pesoAbate[id];
            // The shrink is taken off the slaughter weight and the tare is added on top: 130.2 kg
            // at 1.5 % gives a net of 128.247, and with a tare of 2.500 a gross of 130.747. F5
            // works the other way round, measuring the gross and deriving the net.
            const double liq = kg3(pa - p.texto.toDouble() * pa / 100);
            const Peso baixa{kg3(t + liq), t, liq, QStringLiteral("M")};
            auto& esperado = m_pesoEsperado[id];
            // The server refuses two cases: a half weighed on the scale during the dialog, and a
            // write-off equal to the one already stored. A different write-off replaces the
            // earlier one.
            if (esperado && (esperado->tipo != QLatin1String("M") || mesmoPeso(esperado, baixa))) {
                // With a stop among the halves, refusals are not counted, since it is not known
                // here whether the station got as far as this half.
                if (!parou) ++recusas;
                continue;
            }
            if (parou) alternativa[id] = esperado;
            esperado = baixa;
        }
        // With a stop, which halves came before it is the grid's order: each holds one of its two outcomes.
        if (parou) {
            // A half ahead of the stop holds the write-off and one behind it the old value;
            // whichever of the two is stored becomes the expectation. A third value matches
            // neither and is left for confere to report.
            for (const auto& [id, peso] : pesosNoBanco()) {
                const auto alt = alternativa.find(id);
                if (alt == alternativa.end()) continue;
                if (mesmoPeso(peso, alt->second)) m_pesoEsperado[id] = alt->second;
            }
        }
        if (!taraLida) esperaMensagem(QStringLiteral("write-off"), QStringLiteral("Tara inválida"));
        // A screen whose rows do not know of the weighing yet leaves the refusal to the server.
        if (parou) {
            // Two refusals are allowed: the station's own text when its rows know of the weighing,
            // and one that starts with "Erro: " when it was the server that refused. Finding
            // neither means the operator was not told.
            const QStringList t = e.mensagens() + m_erros;
            if (std::none_of(t.begin(), t.end(), [](const QString& m) {
                    return m.startsWith(QStringLiteral("Operação não permitida! Existem registros já baixados selecionados!"))
                        || m.startsWith(QStringLiteral("Erro: "));
                }))
                viola(Invariante::Mensagem, QStringLiteral("write-off with a weighed half marked: shown \"%1\"").arg(t.join('|')));
        }
        // The operator reads the server's refusal in the staff's words, never a statement's state.
        for (const QString& m : e.mensagens() + m_erros)
            if (m.contains(QLatin1String("current transaction is aborted")))
                viola(Invariante::Mensagem, QStringLiteral("write-off: technical message \"%1\"").arg(m));
        if (recusas) esperaMensagem(QStringLiteral("write-off"), QStringLiteral("Erro: "));
        // Without a screen a refused half gives one message and a stored one gives none, so the
        // counts have to agree exactly. The comparison is left out for the screen and for a
        // write-off that stopped.
        if (!m_tela && !parou && taraLida && e.mensagens().size() != recusas)
            viola(Invariante::Mensagem, QStringLiteral("write-off: %1 halves refused, %2 messages: %3")
                                            .arg(recusas + int(parou)).arg(e.mensagens().size()).arg(e.mensagens().join('|')));
        fimDialogo();
        break;
    }
    case Tipo::OutraEstacaoPesa: {
        const Meia& m = m_meias[size_t(p.alvo) % n];
        try {
            m_outraEstacao->linhas("select vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara($1, 100.5, 98.0, 2.5, $2, $3)",
                                   {m.idItem, QString::number(m.registro), QString::number(m.banda)});
            // The server has to refuse a half that already holds a weight; getting here with one
            // in the model means it did not. The test comes before the model is overwritten, or it
            // would find the new weight.
            if (m_pesoEsperado[m.idItem]) viola(Invariante::PesagemUnica, QStringLiteral("the server weighed item %1 twice").arg(m.idItem));
            m_pesoEsperado[m.idItem] = Peso{100.5, 2.5, 98.0, QStringLiteral("B")};
            mudouFora(size_t(p.alvo) % n);
        } catch (const std::exception&) {
        }
        break;
    }
    case Tipo::OutraEstacaoEstorna: {
        const Meia& m = m_meias[size_t(p.alvo) % n];
        try {
            m_outraEstacao->linhas("call vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara($1, $2)",
                                   {QString::number(m.registro), QString::number(m.banda)});
            // The model changes after the call has returned, so a reversal the server refuses
            // leaves the expectation alone.
            m_pesoEsperado[m.idItem].reset();
            mudouFora(size_t(p.alvo) % n);
        } catch (const std::exception&) {
        }
        break;
    }
    case Tipo::OutraEstacaoPh: {
        // Skips the located half for the same reason as the pH run does; a value that was stored
        // also marks the half as changed from outside, so its row in the grid may lag behind for a
        // while.
        const size_t alvo = size_t(p.alvo) % n;
        if (m_localizada == alvo) break;
        try {
            m_outraEstacao->linhas("update vorta_pec.historico_abertura_camara_item set valor_ph = $1::numeric where id_hist_abertura_camara_item = $2",
                                   {p.texto, m_meias[alvo].idItem});
            m_phEsperado[m_meias[alvo].idItem] = p.texto.toDouble();
            mudouFora(alvo);
        } catch (const std::exception&) {
            // The server refused it (a half whose lot left): nothing of it to keep.
            m_contexto = m_saiu.count(m_meias[alvo].idItem) ? QStringLiteral("half whose lot left") : QStringLiteral("refused");
        }
        break;
    }
    case Tipo::Dispositivo: {
        using D = TCicloEstacao::Dispositivo;
        const D d = p.alvo < 2 ? D::Leitor : p.alvo < 4 ? D::Medidor : D::Balanca;
        const bool leitor = d == D::Leitor, ligado = p.alvo % 2 == 1;
        e.dispositivo(d, ligado);
        // A reference, so that the last line of the case writes into the right flag. Until then it
        // holds the state from before the step, which the test for a newly lost reader needs.
        bool& estado = leitor ? m_leitor : d == D::Medidor ? m_medidor : m_balanca;
        m_contexto = leitor ? QStringLiteral("reader") : d == D::Medidor ? QStringLiteral("meter") : QStringLiteral("scale");
        // A scale lost takes the weight it armed with it: no F5 stores a weight read before the loss.
        if (d == D::Balanca && !ligado) {
            // An armed weight is remembered as lost, so that the F5 after it is refused under a
            // name of its own. Unplugging the scale a second time keeps the memory.
            m_armadoAntesDaPerda = m_armadoAntesDaPerda || (m_armado && m_aguarda);
            m_armado = false;
        }
        // The change from plugged in to unplugged is what warns. Unplugging a reader already gone,
        // or a step with the meter or the scale, has to stay silent. The half is dropped too,
        // because its label has to be read again.
        if (leitor && !ligado && estado) {
            soltaMeia();
            esperaMensagem(QStringLiteral("reader unplugged"),
                           QStringLiteral("Leitor de código de barras desconectado: leia a etiqueta novamente ou selecione a meia."));
        } else {
            esperaSemMensagem(QStringLiteral("device"));
        }
        estado = ligado;
        break;
    }
    // The switch comes between other steps without touching the model: a located half, an armed
    // weight and the tare have to survive it, which the next F5 shows.
    case Tipo::Idioma:
        e.idioma(p.alvo % 3);
        esperaSemMensagem(QStringLiteral("language switch"));
        break;
    case Tipo::EscolheBalanca:
        // The scale set up again puts the company's tare in the box: the tare in force from then on.
        e.F6();
        m_taraTexto = e.textoTara();
        break;
    case Tipo::Rajada: {
        if (!m_leitor || !m_medidor) {
            m_contexto = QStringLiteral("a device unplugged: nothing sent");
            break;
        }
        // The two numbers may fall on the same half; then the second pH is the one it may take.
        const size_t b = size_t(p.alvo) % n, c = size_t(p.alvo2) % n;
        const QString phB = p.texto.section(';', 0, 0), phC = p.texto.section(';', 1, 1);
        e.rajada(rotulo(b, 1), phB, rotulo(c, 1), phC);
        const QStringList t = e.mensagens() + m_erros;
        // The screen may refuse the whole pile with one message or work through it in order. Both
        // are allowed, and the start of the message tells which happened.
        const bool recusada = std::any_of(t.begin(), t.end(), [](const QString& m) { return m.startsWith(QLatin1String("Etiquetas e leituras")); });
        m_contexto = recusada ? QStringLiteral("refused together") : QStringLiteral("handled in order");
        // Each half takes nothing or its own reading, never the other's.
        const auto agora = m_verifica->linhas("select id_hist_abertura_camara_item, valor_ph::text from vorta_pec.historico_abertura_camara_item"
                                              " where id_hist_abertura_camara_item in ($1::numeric, $2::numeric)",
                                              {m_meias[b].idItem, m_meias[c].idItem});
        for (const auto& l : agora) {
            const Ph banco = phDoTexto(l[1]);
            const double proprio = (l[0] == m_meias[c].idItem ? phC : phB).toDouble();
            if (!mesmoPh(banco, m_phEsperado[l[0]]) && !mesmoPh(banco, proprio))
                viola(Invariante::Ph, QStringLiteral("item %1 took %2 from input piled up while busy").arg(l[0], textoPh(banco)));
            // The stored value enters the model in either case, as it cannot be told beforehand
            // which of the readings were handled. A wrong one has been reported above, and confere
            // does not report it again.
            m_phEsperado[l[0]] = banco;
        }
        soltaMeia();
        m_vazia = false;
        if (recusada) break;
        // Handled in order: the second label stands, as a label read alone would.
        const bool aceita = m_aberta && !m_pesoEsperado[m_meias[c].idItem];
        if (aceita) m_localizada = m_aguarda = c;
        m_taraTexto = e.textoTara();
        break;
    }
    case Tipo::Anomalia: {
        const size_t i = size_t(p.alvo) % n;
        // Each anomaly is kept as "motive (control point)"; a motive is offered once per carcass and band.
        std::set<QString>& tem = m_anomaliaEsperada[chaveAnomalia(i)];
        // The number divided by 8 picks the place, the pH check in one case of three. The motive
        // comes from the remainder of the same number, and the division keeps the two from moving
        // together.
        const bool pontoPh = (p.alvo2 / 8) % 3 == 0;
        const QString ponto = pontoPh ? QStringLiteral("PH") : QStringLiteral("CAM");
        std::vector<QString> oferecidos;
        // A motive counts as taken by its first word, whichever control point it was recorded at:
        // "X1 (PH)" also keeps X1 from being offered at the chamber.
        for (const QString& m : m_motivos[ponto])
            if (std::none_of(tem.begin(), tem.end(), [&](const QString& t) { return t.section(' ', 0, 0) == m; })) oferecidos.push_back(m);
        if (oferecidos.empty()) {
            m_contexto = QStringLiteral("every motive recorded");
            break;
        }
        const QString motivo = oferecidos[size_t(p.alvo2) % oferecidos.size()];
        const bool recusada = anomaliaRecusada(i);
        m_contexto = recusada ? QStringLiteral("half whose lot left") : QStringLiteral("recorded");
        // A motive the model finds free and the station does not offer is a violation in itself.
        // The expectation then stays without it, since nothing can have been recorded.
        if (!e.anomalia(m_meias[i], motivo, pontoPh)) {
            viola(Invariante::Anomalias, QStringLiteral("motive %1 not offered for %2").arg(motivo, chaveAnomalia(i)));
            break;
        }
        if (recusada) {
            esperaRecusaDeSaida(QStringLiteral("anomaly ") + motivo);
        } else {
            tem.insert(QStringLiteral("%1 (%2)").arg(motivo, ponto));
            esperaSemMensagem(QStringLiteral("anomaly ") + motivo);
        }
        break;
    }
    case Tipo::AnomaliaExclui: {
        const size_t i = size_t(p.alvo) % n;
        std::set<QString>& tem = m_anomaliaEsperada[chaveAnomalia(i)];
        if (tem.empty()) {
            m_contexto = QStringLiteral("none recorded");
            break;
        }
        // A set keeps its texts sorted, so the same number picks the same anomaly when a list is
        // run again.
        const QString anomalia = *std::next(tem.begin(), long(size_t(p.alvo2) % tem.size()));
        const QString motivo = anomalia.section(' ', 0, 0);
        const bool recusada = anomaliaRecusada(i);
        m_contexto = recusada ? QStringLiteral("half whose lot left") : QStringLiteral("removed");
        if (!e.excluiAnomalia(m_meias[i], motivo)) {
            viola(Invariante::Anomalias, QStringLiteral("anomaly %1 of %2 not listed").arg(motivo, chaveAnomalia(i)));
            break;
        }
        if (recusada) {
            esperaRecusaDeSaida(QStringLiteral("anomaly removed ") + motivo);
        } else {
            tem.erase(anomalia);
            esperaSemMensagem(QStringLiteral("anomaly removed ") + motivo);
        }
        break;
    }
    case Tipo::SaidaLote: {
        // The lot of a half weighed on the scale leaves (or comes back): dispatch and boning are other areas' work.
        const Meia& m = m_meias[size_t(p.alvo) % n];
        const bool volta = p.alvo2 % 3 == 2;
        const auto& peso = m_pesoEsperado[m.idItem];
        // Leaving needs a scale weight and a lot still in the chamber, coming back a lot that
        // left. Other cases send nothing, so the model's set and the database do not part.
        if (volta ? !m_saiu.count(m.idItem) : (!peso || peso->tipo != QLatin1String("B") || m_saiu.count(m.idItem))) {
            m_contexto = QStringLiteral("nothing to move");
            break;
        }
        m_contexto = volta ? QStringLiteral("back") : QStringLiteral("left");
        static const char* const sql[] = {"update vorta_pcp.lote_entrada set expedido = 1", "update vorta_pcp.lote_entrada set cancelado = 1",
                                          "update vorta_pcp.lote_entrada set expedido = 0, cancelado = 0"};
        // Sent over the harness's own connection, since the step stands for neither of the two
        // stations. The lot is found through the half's weighing without a reversal date, that is
        // the live one.
        m_verifica->linhas((QByteArray(sql[p.alvo2 % 3]) + " where id_lote_entrada = (select q.id_lote_entrada from vorta_pcp.quarteio q"
                                                           " where q.id_registro_abate = $1 and q.banda = $2 and q.data_estorno is null)").constData(),
                           {QString::number(m.registro), QString::number(m.banda)});
        if (volta) m_saiu.erase(m.idItem);
        else m_saiu.insert(m.idItem);
        break;
    }
    default:
        throw std::runtime_error(std::string("harness: not a step of the cycle run: ") + nome(p.tipo));
    }
}

std::map<QString, std::optional<Peso>> RodadaCiclo::pesosNoBanco() const
{
    std::map<QString, std::optional<Peso>> out;
    // The net decides whether a half counts as weighed; without it gross, tare and kind are left
    // unread.
    for (const auto& l : m_verifica->linhas("select id_hist_abertura_camara_item, peso_bruto, tara, peso_liquido, tipo_pesagem"
                                            " from vorta_pec.historico_abertura_camara_item where id_historico_abertura_camara = $1",
                                            {m_sessao}))
        out[l[0]] = l[3].isNull() ? std::optional<Peso>() : Peso{l[1].toDouble(), l[2].toDouble(), l[3].toDouble(), l[4]};
    return out;
}

namespace {

// A weighing as a row of the item (gross, tare, net and kind from `primeira` on); none without a net.
std::optional<Peso> pesoDaLinha(const QStringList& l, int primeira = 2)
{
    // Index 2 is where the weights begin in the lists of itensNoBanco and of the grid. value()
    // gives an empty text past the end, so a short list counts as not weighed instead of failing.
    if (l.value(primeira + 2).isEmpty()) return std::nullopt;
    return Peso{l[primeira].toDouble(), l[primeira + 1].toDouble(), l[primeira + 2].toDouble(), l.value(primeira + 3)};
}

// The weights a history row of a weighing or write-off names.
std::optional<Peso> pesoDoHistorico(const QString& texto, const QString& tipo)
{
    // The history names net, gross and tare in that order while Peso holds gross, tare and net, so
    // the captures are taken as 2, 3, 1: "líquido 127.750, bruto 130.250, tara 2.500" gives
    // 130.25, 2.5 and 127.75. A text of another form gives none, which the caller treats as a
    // missing row.
    static const QRegularExpression pesos(QStringLiteral("líquido ([0-9.]+), bruto ([0-9.]+), tara ([0-9.]+)"));
    const QRegularExpressionMatch m = pesos.match(texto);
    if (!m.hasMatch()) return std::nullopt;
    return Peso{m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(1).toDouble(), tipo};
}

// Looks up without inserting, which operator[] would do and a const map does not allow; a missing
// key reads as an empty value.
template <class M>
typename M::mapped_type valorEm(const M& mapa, const typename M::key_type& chave)
{
    const auto it = mapa.find(chave);
    return it == mapa.end() ? typename M::mapped_type() : it->second;
}

QString textoMotivos(const std::set<QString>& m)
{
    return QLatin1Char('{') + QStringList(m.begin(), m.end()).join(',') + QLatin1Char('}');
}

} // namespace

std::map<QString, QStringList> RodadaCiclo::itensNoBanco() const
{
    std::map<QString, QStringList> out;
    // Once the item key is cut off, the positions are 0 pH, 1 status, 2 gross, 3 tare, 4 net, 5
    // kind and 6 the number of weighings without a reversal date. confere, confereHistorico and
    // pesoDaLinha count on them.
    for (const auto& l : m_verifica->linhas(
             "select i.id_hist_abertura_camara_item, i.valor_ph::text, i.resultado_classificacao, i.peso_bruto, i.tara, i.peso_liquido,"
             "       i.tipo_pesagem, (select count(*) from vorta_pcp.quarteio q where q.id_registro_abate = i.id_registro_abate"
             "           and q.banda = i.banda and q.data_estorno is null)"
             "  from vorta_pec.historico_abertura_camara_item i where i.id_historico_abertura_camara = $1", {m_sessao}))
        out[l[0]] = l.mid(1);
    return out;
}

std::map<QString, std::set<QString>> RodadaCiclo::anomaliasNoBanco() const
{
    std::map<QString, std::set<QString>> out;
    // Key and value take the forms that chaveAnomalia and the anomaly step build, "123/A" and
    // "motive (point)". They are compared as plain texts, so the forms have to change together.
    // Anomalies not marked as manual are left out, as no step records them.
    for (const auto& l : m_verifica->linhas(
             "select a.id_registro_abate::text || '/' || a.banda, a.motivo_desclassificacao || ' (' || a.ponto_controle || ')'"
             "  from vorta_pec.historico_anomalia a"
             " where a.manual = 1 and a.id_registro_abate in (select i.id_registro_abate from vorta_pec.historico_abertura_camara_item i"
             "                                                 where i.id_historico_abertura_camara = $1)", {m_sessao}))
        out[l[0]].insert(l[1]);
    return out;
}

QString RodadaCiclo::chaveAnomalia(size_t i) const
{
    const QString banda = !m_anomaliaPorBanda ? QStringLiteral("AB") : m_meias[i].banda == 1 ? QStringLiteral("A") : QStringLiteral("B");
    return QStringLiteral("%1/%2").arg(m_meias[i].registro).arg(banda);
}

bool RodadaCiclo::anomaliaRecusada(size_t i) const
{
    // With anomalies kept per carcass the other half's lot counts as well: once band 1 has left,
    // band 2 takes none either. Kept per band, the half itself decides alone.
    for (size_t k = 0; k < m_meias.size(); ++k)
        if (m_saiu.count(m_meias[k].idItem) && (k == i || (!m_anomaliaPorBanda && m_meias[k].registro == m_meias[i].registro)))
            return true;
    return false;
}

void RodadaCiclo::esperaRecusaDeSaida(const QString& quando)
{
    // Looks for the common start of the refusals, whose end says what happened to the lot, so the
    // different ways of leaving the chamber pass one check.
    const QStringList t = m_estacao->mensagens() + m_erros;
    if (std::none_of(t.begin(), t.end(), [](const QString& m) { return m.contains(QStringLiteral("Operação não permitida! Carcaça já foi")); }))
        viola(Invariante::Mensagem, quando + QStringLiteral(" on a half whose lot left the chamber: shown \"%1\"").arg(t.join('|')));
}

// Reads the stored state once and judges it from several sides. The history check has to run
// before m_itensBanco and m_anomaliasBanco are replaced, because it works out from them what the
// step changed.
void RodadaCiclo::confere()
{
    // Every half holds the pH and the weighing the model expects, and at most one live weighing.
    const std::map<QString, QStringList> itens = itensNoBanco();
    QStringList ph, peso;
    std::map<QString, std::optional<Peso>> banco;
    std::map<QString, Ph> phs;
    for (const auto& [id, l] : itens) {
        phs[id] = phDoTexto(l[0]);
        if (!mesmoPh(phs[id], m_phEsperado[id]))
            ph << QStringLiteral("item %1 holds pH %2, expected %3").arg(id, textoPh(phs[id]), textoPh(m_phEsperado[id]));
        banco[id] = pesoDaLinha(l);
        const std::optional<Peso>& p = banco[id];
        if (!mesmoPeso(p, m_pesoEsperado[id]))
            peso << QStringLiteral("item %1 holds %2, expected %3").arg(id, textoPeso(p), textoPeso(m_pesoEsperado[id]));
        else if (p && std::fabs(p->bruto - p->tara - p->liquido) > 0.0005)
            peso << QStringLiteral("item %1 holds %2: net is not gross - tare").arg(id, textoPeso(p));
        // The count of live weighings and the weight on the half are two records of one fact and
        // have to agree: one weighing with a weight, none without. Two are wrong in either case.
        const int vivas = l[6].toInt();
        if (vivas > 1 || vivas != int(p.has_value()))
            viola(Invariante::PesagemUnica, QStringLiteral("item %1 has %2 live weighings and %3").arg(id).arg(vivas)
                                                .arg(p ? QStringLiteral("a weight") : QStringLiteral("no weight")));
    }
    // Every carcass and band holds the anomalies the model expects.
    const std::map<QString, std::set<QString>> anomalias = anomaliasNoBanco();
    // The keys come from both sides, so an anomaly that vanished is found as well as one that
    // should not be there.
    std::set<QString> chaves;
    for (const auto& [k, m] : anomalias) chaves.insert(k);
    for (const auto& [k, m] : m_anomaliaEsperada) chaves.insert(k);
    QStringList anomalia;
    for (const QString& k : chaves)
        if (valorEm(anomalias, k) != valorEm(m_anomaliaEsperada, k))
            anomalia << QStringLiteral("carcass/band %1 holds %2, expected %3")
                            .arg(k, textoMotivos(valorEm(anomalias, k)), textoMotivos(valorEm(m_anomaliaEsperada, k)));
    confereHistorico(itens, anomalias);
    confereGrade(itens);
    m_itensBanco = itens;
    m_anomaliasBanco = anomalias;
    // After a mismatch the model takes over what is stored, separately for pH, weights and
    // anomalies. A wrong pH thus does not hide that a later weight is wrong, and it is reported
    // once.
    if (!ph.isEmpty()) {
        viola(Invariante::Ph, ph.join("; "));
        m_phEsperado = phs;
    }
    if (!peso.isEmpty()) {
        viola(Invariante::Peso, peso.join("; "));
        m_pesoEsperado = banco;
    }
    if (!anomalia.isEmpty()) {
        viola(Invariante::Anomalias, anomalia.join("; "));
        m_anomaliaEsperada = anomalias;
    }
}

// Every change of a half since the last step has its history row with the new value: pH, status,
// weighing, reversal and write-off per item; each anomaly recorded or removed per half it concerns.
void RodadaCiclo::confereHistorico(const std::map<QString, QStringList>& itens, const std::map<QString, std::set<QString>>& anomalias)
{
    struct Linha {
        QString campo, anterior, novo;
    };
    std::map<QString, std::map<QString, Linha>> ultima;                 // item -> kind -> newest row
    std::map<std::pair<QString, int>, std::vector<Linha>> deAnomalia;   // (carcass, band) -> rows
    for (const auto& l : m_verifica->linhas(
             "select coalesce(id_hist_abertura_camara_item::text, ''), campo, valor_anterior, valor_novo, id_historico_alteracao_carcaca::text,"
             "       id_registro_abate::text, banda::int::text"
             "  from vorta_pec.historico_alteracao_carcaca where id_historico_alteracao_carcaca > $1::numeric"
             " order by id_historico_alteracao_carcaca", {m_ultimoHistorico})) {
        const Linha h{l[1], l[2], l[3]};
        // Moves on with the rows, which come in ascending order, and so ends at the newest; the
        // next step's check starts after it.
        m_ultimoHistorico = l[4];
        // Anomaly rows are gathered by carcass and band and not by item, because the change of one
        // anomaly may concern both halves. They are kept in full, since one step may write several
        // for the same half, while of the other kinds the newest is enough.
        if (h.campo == QLatin1String("ANOMALIA")) deAnomalia[{l[5], l[6].toInt()}].push_back(h);
        else if (h.campo == QLatin1String("PESAGEM") || h.campo == QLatin1String("ESTORNO") || h.campo == QLatin1String("BAIXA_MANUAL"))
            ultima[l[0]][QStringLiteral("PESO")] = h;
        else ultima[l[0]][h.campo] = h;
    }
    QStringList falta;
    for (const auto& [id, agora] : itens) {
        const auto a = m_itensBanco.find(id);
        if (a == m_itensBanco.end()) continue;
        const QStringList& antes = a->second;
        // The newest row of a kind for this item, or none. The three weighing events share the
        // kind "PESO", so whichever came last has to explain the weight now stored.
        const auto linha = [&](const char* tipo) -> std::optional<Linha> {
            const auto it = ultima.find(id);
            if (it == ultima.end()) return std::nullopt;
            const auto h = it->second.find(QString::fromLatin1(tipo));
            return h == it->second.end() ? std::nullopt : std::optional<Linha>(h->second);
        };
        if (!mesmoPh(phDoTexto(antes[0]), phDoTexto(agora[0]))) {
            const auto h = linha("VALOR_PH");
            if (!h || !mesmoPh(phDoTexto(h->novo), phDoTexto(agora[0])))
                falta << QStringLiteral("item %1 pH went from %2 to %3").arg(id, antes[0], agora[0]);
        }
        if (antes[1] != agora[1]) {
            const auto h = linha("RESULTADO_CLASSIFICACAO");
            if (!h || h->novo != agora[1]) falta << QStringLiteral("item %1 status went from \"%2\" to \"%3\"").arg(id, antes[1], agora[1]);
        }
        const std::optional<Peso> pa = pesoDaLinha(antes), pn = pesoDaLinha(agora);
        if (!mesmoPeso(pa, pn)) {
            const auto h = linha("PESO");
            // What the half holds now tells which event must have come last: nothing means a
            // reversal, the kind "M" a write-off, anything else a weighing. For the last two the
            // weights named in the row have to be the stored ones as well.
            const QString campo = !pn ? QStringLiteral("ESTORNO") : pn->tipo == QLatin1String("M") ? QStringLiteral("BAIXA_MANUAL")
                                                                                                   : QStringLiteral("PESAGEM");
            if (!h || h->campo != campo || (pn && !mesmoPeso(pesoDoHistorico(h->novo, pn->tipo), pn)))
                falta << QStringLiteral("item %1 went from %2 to %3 (%4)").arg(id, textoPeso(pa), textoPeso(pn), campo);
        }
    }
    std::set<QString> chaves;
    for (const auto& [k, m] : anomalias) chaves.insert(k);
    for (const auto& [k, m] : m_anomaliasBanco) chaves.insert(k);
    for (const QString& k : chaves) {
        const std::set<QString> antes = valorEm(m_anomaliasBanco, k), agora = valorEm(anomalias, k);
        const QString registro = k.section('/', 0, 0), banda = k.section('/', 1, 1);
        std::vector<int> bandas;
        // "A" concerns band 1, "B" band 2 and "AB" both, so an anomaly kept for the whole carcass
        // needs a row for either half.
        if (banda != QLatin1String("B")) bandas.push_back(1);
        if (banda != QLatin1String("A")) bandas.push_back(2);
        const auto registrada = [&](const QString& motivo, bool incluida) {
            return std::all_of(bandas.begin(), bandas.end(), [&](int b) {
                const auto& linhas = deAnomalia[{registro, b}];
                return std::any_of(linhas.begin(), linhas.end(), [&](const Linha& h) {
                    // "motive (point)" against the history's "motive result (point)"
                    const QString& texto = incluida ? h.novo : h.anterior;
                    // "X1 (PH)" is found in "X1 NE (PH)": the first word and the end are compared
                    // and the result between them is ignored. The blank added after the motive
                    // keeps X1 from matching X10. An anomaly taken in is looked for in the new
                    // value, a removed one in the old.
                    return texto.startsWith(motivo.section(' ', 0, 0) + QLatin1Char(' ')) && texto.endsWith(motivo.section(' ', 1));
                });
            });
        };
        for (const QString& m : agora)
            if (!antes.count(m) && !registrada(m, true)) falta << QStringLiteral("carcass/band %1 took the anomaly %2").arg(k, m);
        for (const QString& m : antes)
            if (!agora.count(m) && !registrada(m, false)) falta << QStringLiteral("carcass/band %1 lost the anomaly %2").arg(k, m);
    }
    if (!falta.isEmpty()) viola(Invariante::Historico, falta.join("; ") + QStringLiteral(" without its history row"));
}

// Through the screen: every row of the item grid shows what the database holds, but for a half the
// second station changed until its row first shows the database's values (the grid is not live).
void RodadaCiclo::confereGrade(const std::map<QString, QStringList>& itens)
{
    // Without a screen there are no rows to compare, and the empty grid would be reported as
    // missing halves at each step.
    if (!m_tela) return;
    const std::map<QString, QStringList> linhas = m_estacao->grade();
    QStringList diferencas;
    if (linhas.size() != itens.size())
        diferencas << QStringLiteral("the grid lists %1 halves, the session has %2").arg(linhas.size()).arg(itens.size());
    for (const auto& [id, l] : linhas) {
        const auto b = itens.find(id);
        if (b == itens.end()) {
            diferencas << QStringLiteral("the grid lists item %1, not of the session").arg(id);
            continue;
        }
        // Grid and database lists have the same positions, so pH, status and weights are compared
        // index by index. Differences of one row are gathered apart, because whether they count
        // depends on who changed the half.
        const QStringList& d = b->second;
        QStringList linha;
        if (!mesmoPh(phDoTexto(l[0]), phDoTexto(d[0])))
            linha << QStringLiteral("row of item %1 shows pH \"%2\", the database holds %3").arg(id, l[0], textoPh(phDoTexto(d[0])));
        if (l[1] != d[1]) linha << QStringLiteral("row of item %1 shows status \"%2\", the database holds \"%3\"").arg(id, l[1], d[1]);
        if (!mesmoPeso(pesoDaLinha(l), pesoDaLinha(d)))
            linha << QStringLiteral("row of item %1 holds %2, the database %3").arg(id, textoPeso(pesoDaLinha(l)), textoPeso(pesoDaLinha(d)));
        // A row that shows the stored values is current again, and from then on a difference in it
        // counts. Until then a half changed by the second station is passed over, whichever part
        // of it differs.
        if (linha.isEmpty()) m_foraDaGrade.erase(id);
        else if (!m_foraDaGrade.count(id)) diferencas << linha;
    }
    if (!diferencas.isEmpty()) viola(Invariante::Grade, diferencas.join("; "));
}

} // namespace

Resultado executaCiclo(const std::vector<Passo>& passos, const Opcoes& opcoes, bool tela)
{
    RodadaCiclo r(opcoes, tela);
    return r.roda(passos);
}

Resultado executa(const std::vector<Passo>& passos, const Opcoes& opcoes)
{
    Rodada r(opcoes);
    return r.roda(passos);
}

// Removes blocks of steps and keeps the shorter list whenever it still shows the violation. Blocks
// start at half the list and are halved after a pass that removed nothing: 8 steps are tried in
// blocks of 4, 2 and 1. A try is a full run on a new database, so both limits matter; when one is
// reached, the shortest failing list found so far is returned. The list passed in is taken to fail
// and is not run first.
std::vector<Passo> encolhe(const std::vector<Passo>& passos, Invariante i, int tentativas, qint64 msMaximo,
                           const std::optional<QString>& causa, bool ciclo, bool tela)
{
    QElapsedTimer relogio;
    relogio.start();
    // The run stops at the violation looked for, but others may be recorded before it, so the
    // result is searched for the right invariant and, when given, the cause. Without the cause a
    // shorter list might fail in the same invariant for another reason and be kept.
    auto falha = [&](const std::vector<Passo>& c) {
        Opcoes o;
        o.paraNaPrimeira = true;
        o.so = i;
        o.soCausa = causa;
        const Resultado r = ciclo ? executaCiclo(c, o, tela) : executa(c, o);
        for (const Violacao& v : r.violacoes)
            if (v.invariante == i && (!causa || v.causa == *causa)) return true;
        return false;
    };
    // A time limit of zero or below means none. The clock is asked between runs, so a run in
    // progress is finished and the total may exceed the limit.
    auto tempo = [&] { return tentativas > 0 && (msMaximo <= 0 || relogio.elapsed() < msMaximo); };
    std::vector<Passo> atual = passos;
    size_t pedaco = std::max<size_t>(atual.size() / 2, 1);
    while (tempo()) {
        bool removeu = false;
        for (size_t inicio = 0; inicio < atual.size() && tempo();) {
            std::vector<Passo> candidata(atual.begin(), atual.begin() + long(inicio));
            candidata.insert(candidata.end(), atual.begin() + long(std::min(inicio + pedaco, atual.size())), atual.end());
            --tentativas;
            // An empty list is not tried, as it has no step that could fail. An exception from the
            // harness is not caught here and ends the shrinking.
            if (!candidata.empty() && falha(candidata)) {
                atual = std::move(candidata);
                removeu = true;
            } else {
                // The start moves on after a block that was needed. After a removal it stays,
                // because the next block has moved to that place.
                inicio += pedaco;
            }
        }
        if (!removeu) {
            // With blocks of one step and a pass that removed nothing, no single step can be left
            // out any more, though leaving out several together might still work.
            if (pedaco == 1) break;
            pedaco /= 2;
        }
    }
    return atual;
}

} // namespace operatorrun
