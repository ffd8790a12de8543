/*
 * Prints labels from a stored ZPL layout. ImprimirLayoutZPL reads the layout and the text of its
 * rows from the database, parses the template once into a ModeloZPL, then fills and sends it row
 * by row. Parsing turns the template into pieces that remember the field, command prefixes and
 * code page in force at their place, and filling relies on those snapshots instead of reading
 * commands again. The sending functions choose a route by port name. Failed checks and port
 * failures are thrown as ErroEtiqueta, while raw jobs stay silent.
 */
#include "labels/U_EtiquetaZPL.h"
#include "labels/U_PaginaCodigoZPL.h"
#include "labels/U_SincronizaTela.h"
#include "module/U_VORTA.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/io/PrinterPort.h"
#include "platform/io/PrinterSpool.h"
#include "platform/ui/Translation.h"
#include <QWidget>
#include <QLocale>
#include <QRegularExpression>
#include <QVarLengthArray>

int TParametrosEtiquetaList::Add(PParametrosEtiqueta parametro)
{
    // The list takes ownership here: the raw pointer is wrapped in a smart pointer, so the caller
    // must neither delete it nor add it twice.
    m_itens.emplace_back(parametro);
    return int(m_itens.size()) - 1;
}

// Searches in insertion order without regard to case, so the first of two equal names wins. The
// pointer still belongs to the list, and null means the name is absent.
PParametrosEtiqueta TParametrosEtiquetaList::GetParam(const QString& nome) const
{
    const QString procurado = QLocale().toUpper(nome);
    for (const auto& p : m_itens)
        if (QLocale().toUpper(p->nome) == procurado) return p.get();
    return nullptr;
}

namespace {

// Shortest form, so that id 12 reads "12" in the error messages. The queries bind the double
// itself, not this text.
QString numeroLayout(double idLayout) { return QString::number(idLayout, 'g', QLocale::FloatingPointShortest); }

// The name as the statement writes it (the parser keeps names upper-cased).
QString nomeComoEscrito(const QString& sql, const QString& nome)
{
    // The lookahead keeps ":LOTE" from matching inside ":LOTE_ID". The name is escaped because "$"
    // may occur in it and has a meaning of its own in a pattern.
    const QRegularExpression re(QStringLiteral(":(%1)(?![A-Za-z0-9_$#])").arg(QRegularExpression::escape(nome)),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    return m.hasMatch() ? m.captured(1) : nome;
}

// The value in the parameter's type; false when it cannot take it.
bool converteValor(const TParametrosEtiqueta& p, QVariant& convertido)
{
    const QVariant& v = p.valor;
    // A missing value becomes a null parameter for the four known types. Another type is refused
    // even when there is no value to convert.
    if (!v.isValid() || v.isNull()) {
        convertido = QVariant();
        return p.tipoDados == tdTexto || p.tipoDados == tdInteiro || p.tipoDados == tdFlutuante
            || p.tipoDados == tdDataHora;
    }
    bool ok = false;
    switch (p.tipoDados) {
    case tdTexto:
        convertido = TextoValorColuna(v);
        return true;
    case tdInteiro: {
        // Text is read in the C locale, with a dot as decimal mark whatever the host's settings.
        // The number passes through double and is rounded, not cut: "12.7" is bound as 13.
        const double d = v.typeId() == QMetaType::QString ? QLocale::c().toDouble(v.toString().trimmed(), &ok)
                                                          : v.toDouble(&ok);
        if (ok) convertido = qlonglong(qRound64(d));
        return ok;
    }
    case tdFlutuante: {
        const double d = v.typeId() == QMetaType::QString ? QLocale::c().toDouble(v.toString().trimmed(), &ok)
                                                          : v.toDouble(&ok);
        if (ok) convertido = d;
        return ok;
    }
    case tdDataHora:
        // A plain date becomes a date-time at the start of that day.
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
            convertido = v.toDateTime();
            return convertido.toDateTime().isValid();
        }
        if (v.typeId() == QMetaType::QString) {
            // The whole text must match a format, so "05/03/2024" fails the first and is taken by
            // the second as midnight. An impossible date such as "31/02/2024" fails both.
            for (const char* formato : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy"}) {
                const QDateTime dt = QDateTime::fromString(v.toString().trimmed(), QLatin1String(formato));
                if (dt.isValid()) { convertido = dt; return true; }
            }
            return false;
        }
        return false;
    default:
        return false;
    }
}

// modelo is indexed by the resolution code minus one, so code "2" selects modelo[1].
struct LayoutNovo {
    QString sql;
    QString modelo[3];   // 203, 300 and 600 dpi
};

// Gives the resolution code, not a dpi figure, for the current company and this terminal's name.
QString resolucaoEstacao()
{
    QString estacao;
    ObtemNomeTerminal(estacao);
    db::Query q(&db::dataBase());
    q.setSql(QStringLiteral("SELECT RESOLUCAO_IMPRESSORA_ZEBRA FROM vorta_pcp.parametro_balanca\n"
                            " WHERE codigo_empresa = :codigo_empresa AND estacao = :estacao"));
    q.setParam(QStringLiteral("codigo_empresa"), qlonglong(EmpresaAtual().toLongLong()));
    q.setParam(QStringLiteral("estacao"), estacao);
    q.open();
    // A station with no row of its own falls back to code "1", the 203 dpi template.
    if (q.isEmpty()) return QStringLiteral("1");
    // A station row that names no resolution would print nothing without a word.
    if (q.field(0).asString().trimmed().isEmpty())
        throw ErroEtiqueta(QStringLiteral("O campo Resolução da Impressora Zebra da estação %1 está vazio. Por favor verifique.").arg(estacao));
    return q.field(0).asString();
}

// Only rows with NOVO_LAYOUT = 1 qualify, so a layout that exists without that mark is reported as
// not found.
LayoutNovo carregaLayout(double idLayout)
{
    const QString numero = numeroLayout(idLayout);
    db::Query q(&db::dataBase());
    q.setSql(QStringLiteral("SELECT SQL, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300dpi, LAYOUT_ETIQUETA_600dpi\n"
                            "  FROM vorta_ven.layout_exp\n"
                            " WHERE ID_LAYOUT_EXP = :ID_LAYOUT_EXP AND NOVO_LAYOUT = 1"));
    q.setParam(QStringLiteral("ID_LAYOUT_EXP"), idLayout);
    q.open();
    if (q.isEmpty())
        throw ErroEtiqueta(QStringLiteral("Layout Etiqueta (%1) não localizado. Por favor verifique.").arg(numero));
    LayoutNovo l;
    l.sql = q.field(0).asString();
    // Field 0 is the statement and fields 1 to 3 are the templates. The order of the select list
    // must therefore stay in step with modelo.
    for (int i = 0; i < 3; ++i) l.modelo[i] = q.field(i + 1).asString();
    return l;
}

// Only the template for the resolution in use has to be filled. With code "3" an empty 203 dpi
// text is accepted and an empty modelo[2] raises the error.
void confereLayout(const LayoutNovo& l, const QString& resolucao, double idLayout)
{
    const QString numero = numeroLayout(idLayout);
    if (l.sql.trimmed().isEmpty())
        throw ErroEtiqueta(QStringLiteral("O campo Comando SQL do Layout Etiqueta (%1) está vazio. Por favor verifique.").arg(numero));
    static const char* const dpi[] = {"203", "300", "600"};
    for (int i = 0; i < 3; ++i)
        if (resolucao == QString::number(i + 1) && l.modelo[i].trimmed().isEmpty())
            throw ErroEtiqueta(QStringLiteral("O campo Código ZPL %1 dpi do Layout Etiqueta (%2) está vazio. Por favor verifique.")
                                   .arg(QLatin1String(dpi[i]), numero));
}

// Runs the label statement with the list's values and keeps its rows as text.
LinhasEtiqueta leLinhas(const TParametrosEtiquetaList& lista, const QString& sql, double idLayout)
{
    // The statement decides which parameters are needed: extra entries in the list are ignored.
    // Names are all looked up before any value is converted, so an unknown parameter is reported
    // first, and the second loop can dereference GetParam without a check.
    const QStringList nomes = db::parseNamedParameters(sql).names;
    for (const QString& nome : nomes)
        if (!lista.GetParam(nome))
            throw ErroEtiqueta(QStringLiteral("Parâmetro (%1) informado no SQL do Layout de Etiqueta (%2) não previsto na Rotina de Impressão")
                                   .arg(nomeComoEscrito(sql, nome), numeroLayout(idLayout)));
    db::Query q(&db::dataBase());
    q.setSql(sql);
    for (const QString& nome : nomes) {
        const TParametrosEtiqueta& p = *lista.GetParam(nome);
        QVariant valor;
        if (!converteValor(p, valor))
            throw ErroEtiqueta(QStringLiteral("Atenção Problemas no parâmetro %1 com valor %2 e tipo de dados %3")
                                   .arg(nomeComoEscrito(sql, nome), TextoValorColuna(p.valor)).arg(p.tipoDados));
        // A null value arrives here as an invalid QVariant, which converteValor accepted on
        // purpose.
        q.setParam(nome, valor);
    }
    q.open();
    LinhasEtiqueta r;
    for (const db::FieldDef& def : q.fieldDefs()) r.colunas << def.name;
    r.linhas.reserve(q.recordCount());
    // Rows are copied out as text in column order, so filling and printing work from this result
    // and no longer need the query.
    for (int row = 0; row < q.recordCount(); ++row) {
        QStringList valores;
        valores.reserve(r.colunas.size());
        for (int c = 0; c < r.colunas.size(); ++c) valores << TextoValorColuna(q.value(row, c));
        r.linhas << valores;
    }
    return r;
}

}

// One conversion serves row values, text parameters and error messages, so a value looks the same
// in all three. Null gives an empty string.
QString TextoValorColuna(const QVariant& valor)
{
    if (!valor.isValid() || valor.isNull()) return {};
    switch (valor.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = valor.toDateTime();
        // Midnight is taken to mean "no time": 05/03/2024 00:00:00 prints as "05/03/2024", while
        // 14:30:00 on that day keeps its time. A genuine midnight also loses it.
        return dt.toString(dt.time() == QTime(0, 0) ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QDate:
        return valor.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::Double:
    case QMetaType::Float: {
        // Labels carry numbers as the plant writes them, whatever the host's locale.
        QLocale local(QLocale::Portuguese, QLocale::Brazil);
        // Without this option 1234.5 would come out as "1.234,5" instead of "1234,5".
        local.setNumberOptions(QLocale::OmitGroupSeparator);
        return local.toString(valor.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    default:
        return valor.toString();
    }
}

namespace {

// The trailing space belongs to the prefix: its length is what gets cut off to reach the column
// name.
const QString kUnicode = QStringLiteral("UNICODE ");

// The column a placeholder names, or -1: the template must write the
// placeholder once with the column's exact name.
int colunaDoMarcador(const QString& modelo, const QStringList& colunas, const QString& nome, bool unicode)
{
    const QString abre = unicode ? QStringLiteral("<<") + kUnicode : QStringLiteral("<<");
    // With a column LOTE, "<<lote>>" is accepted only if "<<LOTE>>" also stands somewhere in the
    // template. The search for the exact spelling covers the whole text, not just this
    // placeholder.
    const QString procurado = unicode ? nome.mid(kUnicode.size()) : nome;
    for (int c = 0; c < colunas.size(); ++c)
        if (procurado.compare(colunas[c], Qt::CaseInsensitive) == 0 && modelo.contains(abre + colunas[c] + QStringLiteral(">>")))
            return c;
    return -1;
}

// Cuts the template into literal text and column references. With a column LOTE, "^FD<<LOTE>>^FS"
// becomes the text "^FD", column 0 and the text "^FS".
QVector<ModeloZPL::Peca> pecasDoModelo(const QString& modelo, const QStringList& colunas)
{
    QVector<ModeloZPL::Peca> pecas;
    QString texto;
    qsizetype i = 0;
    for (;;) {
        const qsizetype abre = modelo.indexOf(QLatin1String("<<"), i);
        // An opening "<<" with no ">>" after it ends the search, and the rest of the template
        // stays literal text.
        const qsizetype fecha = abre < 0 ? -1 : modelo.indexOf(QLatin1String(">>"), abre + 2);
        if (fecha < 0) break;
        const qsizetype inicio = modelo.lastIndexOf(QLatin1String("<<"), fecha - 1);   // "<<<x>>" names x
        const QString nome = modelo.mid(inicio + 2, fecha - inicio - 2);
        // Text before the marker is collected first, including a spare "<" that is not part of it.
        texto += QStringView(modelo).mid(i, inicio - i);
        const bool unicode = nome.startsWith(kUnicode, Qt::CaseInsensitive);
        // The prefixed reading is tried first. If no column fits, the whole name is tried, so a
        // column really called "UNICODE X" is still found.
        int coluna = unicode ? colunaDoMarcador(modelo, colunas, nome, true) : -1;
        const bool comoUnicode = coluna >= 0;
        if (coluna < 0) coluna = colunaDoMarcador(modelo, colunas, nome, false);
        if (coluna < 0) {
            // An unmatched marker is kept as written, where marcadoresNaoPreenchidos can find it
            // later.
            texto += QStringView(modelo).mid(inicio, fecha + 2 - inicio);
        } else {
            // Text is flushed only when a column follows, so literal stretches around an unmatched
            // marker join into one piece and analisa sees their commands whole.
            if (!texto.isEmpty()) pecas << ModeloZPL::Peca{texto};
            texto.clear();
            pecas << ModeloZPL::Peca{{}, coluna, comoUnicode};
        }
        i = fecha + 2;
    }
    texto += QStringView(modelo).mid(i);
    if (!texto.isEmpty()) pecas << ModeloZPL::Peca{texto};
    return pecas;
}

// Lists the markers left in literal text, brackets included, once each and in order of appearance.
// The pattern refuses a "<<" inside a marker, so it finds the innermost one, as pecasDoModelo
// does.
QStringList marcadoresNaoPreenchidos(const QVector<ModeloZPL::Peca>& pecas)
{
    static const QRegularExpression marcador(QStringLiteral("<<(?:(?!<<).)*?>>"));
    QStringList nomes;
    for (const ModeloZPL::Peca& p : pecas)
        if (p.coluna < 0)
            for (auto it = marcador.globalMatch(p.texto); it.hasNext();) {
                const QString m = it.next().captured();
                if (!nomes.contains(m)) nomes << m;
            }
    return nomes;
}

// "^" and "~" count even after the template has changed its prefixes, in addition to the two in
// force at this point.
bool perigoso(char16_t c, QChar formato, QChar controle)
{
    return c == u'^' || c == u'~' || c == formato || c == controle || c < 0x20 || c == 0x7F;
}

// The value with the command prefixes, control characters and, where the
// field reads hex, the indicator itself written as indicator + two hex digits.
void escreveCodificado(QString& out, const QString& valor, QChar indicador, bool comIndicador, QChar formato, QChar controle)
{
    static const char hexa[] = "0123456789ABCDEF";
    for (const QChar ch : valor) {
        const char16_t c = ch.unicode();
        // In "a_b" the "_" must be written as "_5F" when the field reads hex, or the printer would
        // take "_b" as the start of a code. Likewise "A^B" becomes "A_5EB".
        if (perigoso(c, formato, controle) || (comIndicador && ch == indicador)) {
            out += indicador;
            out += QLatin1Char(hexa[(c >> 4) & 0xF]);
            out += QLatin1Char(hexa[c & 0xF]);
        } else {
            out += ch;
        }
    }
}

bool alemAscii(const QString& texto)
{
    for (const QChar ch : texto)
        if (ch.unicode() > 0x7F) return true;
    return false;
}

}

QString TextoDoHexUnicode(const QString& hexa)
{
    QString texto;
    HexParaTexto(hexa.toLatin1(), texto);
    return texto;
}

ModeloZPL::ModeloZPL(const QString& modelo, const QStringList& colunas)
{
    const QVector<Peca> pecas = pecasDoModelo(modelo, colunas);
    m_semColuna = marcadoresNaoPreenchidos(pecas);
    analisa(pecas);
}

// Takes pieces already resolved by the caller, so no unmatched markers are collected. Utf8 allows
// monta to add ^CI commands of its own.
ModeloZPL::ModeloZPL(const QVector<Peca>& pecas, Codificacao codificacao)
    : m_declaraUtf8(codificacao == Codificacao::Utf8)
{
    analisa(pecas);
}

// Splits the layout's text where field data begins and ends, after each
// "^XA" and after each "^CI", so that filling a row needs no second look at
// the commands.
void ModeloZPL::analisa(const QVector<Peca>& pecas)
{
    // This state lives across pieces: a column between "^FD" and "^FS" is a piece of its own and
    // must still know that it lies in field data.
    bool emDados = false;
    bool fhPendente = false;
    QChar indicador = QLatin1Char('_');
    QChar formato = QLatin1Char('^'), controle = QLatin1Char('~');
    int pagina = -1;          // not known before the first ^CI
    int formatoAtual = -1;
    bool ciNoFormato = false;
    // Each piece takes a copy of the state at the moment it is made. Pending text must therefore
    // be cut before a command changes that state, or it would carry the prefixes, page or field
    // that follow it.
    const auto novo = [&](const QString& texto, int coluna = -1, bool unicode = false) {
        Trecho t{texto, coluna, unicode, emDados ? int(m_campos.size()) - 1 : -1};
        t.formato = formato;
        t.controle = controle;
        t.pagina = pagina;
        return t;
    };
    for (const Peca& p : pecas) {
        if (p.coluna >= 0) {
            m_unicode = m_unicode || p.unicode;
            m_trechos << novo({}, p.coluna, p.unicode);
            continue;
        }
        const QString& t = p.texto;
        m_modeloAlemAscii = m_modeloAlemAscii || alemAscii(t);
        qsizetype inicio = 0;
        // Emits the text up to the given position. The start moves even when there is nothing to
        // emit.
        const auto corta = [&](qsizetype ate) {
            if (ate > inicio) m_trechos << novo(t.mid(inicio, ate - inicio));
            inicio = ate;
        };
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] != formato && t[i] != controle) continue;
            // The cut comes before emDados is cleared, so that the text ahead of the command still
            // counts as data of its field.
            corta(i);
            emDados = false;   // any command ends the field's data
            const QString comando = t.mid(i + 1, 2).toUpper();
            if (comando == QLatin1String("CC") || comando == QLatin1String("CT")) {
                if (i + 3 >= t.size()) continue;
                // The command with its new character, such as "^CC!", is four characters long and
                // is cut under the old prefix. Only what follows uses the new one.
                corta(i + 4);
                (comando == QLatin1String("CC") ? formato : controle) = t[i + 3];
                // Steps over the new prefix character, which would otherwise be read as the start
                // of a command.
                i += 3;
                continue;
            }
            // Commands with the control prefix matter only for ending field data and for changing
            // prefixes. The rest of the loop concerns the format prefix.
            if (t[i] != formato) continue;
            if (comando == QLatin1String("FD") || comando == QLatin1String("FV")) {
                // Records whether the template itself asked for hex, since monta must not add a
                // second ^FH to such a field.
                m_campos << Campo{fhPendente, indicador};
                // ^FH and its indicator hold for this field only.
                fhPendente = false;
                indicador = QLatin1Char('_');
                // Marks a format whose data begins before any ^CI of its own, so that monta can
                // repeat the declared page at its start.
                if (formatoAtual >= 0 && !ciNoFormato) m_formatoSemCI[formatoAtual] = true;
                // The opening command is a piece of its own, made while emDados is still false:
                // its campo stays -1 and abreCampo names the field. That gives monta a place to
                // put ^FH in front of it.
                Trecho abre = novo(t.mid(i, 3));
                abre.abreCampo = int(m_campos.size()) - 1;
                m_trechos << abre;
                inicio = i + 3;
                i += 2;
                emDados = true;
            } else if (comando == QLatin1String("FH")) {
                // "^FH\^FD" sets the indicator to "\", while "^FH^FD" or a following space leaves
                // "_". The end of the text is treated as if a prefix followed.
                const QChar proximo = i + 3 < t.size() ? t[i + 3] : formato;
                fhPendente = true;
                indicador = proximo == formato || proximo == controle || proximo.isSpace() ? QLatin1Char('_') : proximo;
            } else if (comando == QLatin1String("CI")) {
                qsizetype fim = i + 3;
                while (fim < t.size() && t[fim].isDigit()) ++fim;
                bool ok = false;
                const int numero = t.mid(i + 3, fim - i - 3).toInt(&ok);
                // A ^CI without a readable number changes no page, and its text stays in the
                // pending stretch.
                if (!ok) continue;
                // The ^CI command itself still belongs to the old page; the new one applies from
                // the next character.
                corta(fim);
                pagina = numero;
                ciNoFormato = true;
                // The first ^CI of the whole template is kept as the declared page, even if a
                // later one selects another.
                if (m_paginaDeclarada < 0) m_paginaDeclarada = numero;
                i = fim - 1;
            } else if (comando == QLatin1String("XA")) {
                corta(i + 3);
                formatoAtual = int(m_formatoSemCI.size());
                m_formatoSemCI << false;
                ciNoFormato = false;
                // Each format starts again from the declared page, although the one before it may
                // have ended in another.
                if (m_paginaDeclarada >= 0) pagina = m_paginaDeclarada;
                // An empty piece straight after ^XA, where monta may insert a ^CI before anything
                // else in the format.
                Trecho abre = novo({});
                abre.abreFormato = formatoAtual;
                m_trechos << abre;
                i += 2;
            }
        }
        corta(t.size());
    }
    // The control prefix in force at the end of the template goes along when the bytes are sent.
    // toLatin1 gives 0 for a character outside Latin-1, and "~" is used then.
    m_controleFinal = controle.toLatin1() ? controle.toLatin1() : '~';
    // Before its first ^CI a template is in the page it declares.
    const int inicial = m_paginaDeclarada >= 0 ? m_paginaDeclarada : 28;
    // Done after the scan because the first ^CI may stand late in the template. Literal text in
    // pages other than 28 is adapted once here, while column values are adapted for each row in
    // monta.
    for (Trecho& t : m_trechos) {
        if (t.pagina < 0) t.pagina = inicial;
        if (t.coluna < 0 && t.pagina != 28) t.texto = PaginaCodigoZPL::doNumero(t.pagina).ajusta(t.texto, &m_substituidosModelo);
    }
}

// Builds one label in two passes over the same pieces. The first converts the values and settles
// which fields need hex; the second writes. They can't be merged, because ^FH stands before the
// field's data and depends on all of it. The text is in one string, and trocas, when given,
// receives the offsets where the code page changes.
QString ModeloZPL::monta(const QStringList& valores, QStringList* substituidos, QVector<QPair<qsizetype, int>>* trocas) const
{
    // First the values: which fields need the hex indicator, and whether any
    // text goes beyond ASCII.
    QVarLengthArray<bool, 32> hexa(m_campos.size());
    // A field whose template has ^FH is always written as hex; the others turn to it only if a
    // value requires it.
    for (qsizetype c = 0; c < m_campos.size(); ++c) hexa[c] = m_campos[c].temFH;
    QVarLengthArray<QString, 8> convertidos;
    bool valorAlemAscii = false;
    qsizetype tamanho = 0;
    const QString vazio;
    if (substituidos) *substituidos << m_substituidosModelo;
    for (const Trecho& t : m_trechos) {
        if (t.coluna < 0) {
            tamanho += t.texto.size();
            continue;
        }
        // A row shorter than the column list gives an empty value instead of failing.
        const QString& cru = t.coluna < valores.size() ? valores[t.coluna] : vazio;
        QString v = t.unicode ? TextoDoHexUnicode(cru) : cru;
        // The value is adapted to the page before its characters are examined, so the checks below
        // see what will really be written.
        if (t.pagina != 28) v = PaginaCodigoZPL::doNumero(t.pagina).ajusta(v, substituidos);
        tamanho += v.size();
        for (const QChar ch : v) {
            // One such character decides for the whole field, including the other columns and
            // literal text that share it.
            if (ch.unicode() > 0x7F) valorAlemAscii = true;
            else if (t.campo >= 0 && perigoso(ch.unicode(), t.formato, t.controle)) hexa[t.campo] = true;
        }
        // Converted values are stored in the order of the column pieces, and the second pass takes
        // them back through proximo in the same order.
        convertidos.append(std::move(v));
    }
    // A ^CI28 is added only if the caller chose UTF-8, the template declares no page and something
    // goes beyond ASCII. A plain ASCII label keeps its commands unchanged.
    const bool declara28 = m_declaraUtf8 && m_paginaDeclarada < 0 && (m_modeloAlemAscii || valorAlemAscii);
    QString out;
    out.reserve(tamanho + tamanho / 8 + 16);
    qsizetype proximo = 0;
    int paginaAtual = -1;
    for (const Trecho& t : m_trechos) {
        // The first piece always differs from -1, so the list begins with offset 0 and its page.
        if (trocas && t.pagina != paginaAtual) {
            *trocas << qMakePair(out.size(), t.pagina);
            paginaAtual = t.pagina;
        }
        if (t.abreFormato >= 0) {
            if (declara28) out += t.formato + QLatin1String("CI28");
            else if (m_declaraUtf8 && m_paginaDeclarada >= 0 && m_formatoSemCI[t.abreFormato])
                out += t.formato + QStringLiteral("CI%1").arg(m_paginaDeclarada);
        } else if (t.coluna >= 0) {
            const QString& v = convertidos[proximo++];
            // Outside field data no ^FH can apply, so "^" is written as the plain characters
            // "_5E". The value then can't begin a command, though the code is not turned back.
            if (t.campo < 0) escreveCodificado(out, v, QLatin1Char('_'), false, t.formato, t.controle);
            else if (hexa[t.campo]) escreveCodificado(out, v, m_campos[t.campo].indicador, true, t.formato, t.controle);
            else out += v;
        } else {
            // A field given the indicator here: its own "_" must be read as "_" too.
            const int campo = t.abreCampo >= 0 ? t.abreCampo : t.campo;
            const bool fhAcrescentado = campo >= 0 && hexa[campo] && !m_campos[campo].temFH;
            // With no ^FH in the template and the value "A^B", "^FD<<LOTE>>^FS" becomes
            // "^FH^FDA_5EB^FS". A value without such characters leaves the field as it was.
            if (t.abreCampo >= 0 && fhAcrescentado) out += t.formato + QLatin1String("FH");
            if (t.campo >= 0 && fhAcrescentado) out += QString(t.texto).replace(QLatin1Char('_'), QLatin1String("_5F"));
            else out += t.texto;
        }
    }
    // The caller may pass the same list for each row, so repeats are dropped after each label.
    if (substituidos) substituidos->removeDuplicates();
    return out;
}

QString ModeloZPL::preenche(const QStringList& valores, QStringList* substituidos) const
{
    return monta(valores, substituidos, nullptr);
}

// Same label as preenche, but encoded for the printer according to the code page of each stretch.
QByteArray ModeloZPL::bytes(const QStringList& valores, QStringList* substituidos) const
{
    QVector<QPair<qsizetype, int>> trocas;
    const QString texto = monta(valores, substituidos, &trocas);
    // A label wholly in page 28, or an empty one, is encoded in one go. A single stretch in
    // another page still needs its own table below.
    if (trocas.size() <= 1 && (trocas.isEmpty() || trocas.first().second == 28)) return texto.toUtf8();
    QByteArray out;
    out.reserve(texto.size() + 16);
    for (qsizetype i = 0; i < trocas.size(); ++i) {
        // A stretch ends where the next begins, and the last one runs to the end of the text.
        const qsizetype fim = i + 1 < trocas.size() ? trocas[i + 1].first : texto.size();
        out += PaginaCodigoZPL::doNumero(trocas[i].second).codifica(texto.mid(trocas[i].first, fim - trocas[i].first));
    }
    return out;
}

// Parses the template on every call and leaves unmatched markers in the result. unicode is only
// ever set to true, so the caller must initialise it.
QString PreencheLayoutZPL(const QString& modelo, const QStringList& colunas, const QStringList& valores, bool* unicode)
{
    const ModeloZPL preparado(modelo, colunas);
    if (unicode && preparado.temUnicode()) *unicode = true;
    return preparado.preenche(valores);
}

bool ImprimirLayoutZPL(const TParametrosEtiquetaList& lista, const QString& porta, const QString& sqlFixa,
                       const QString& resolucao, double idLayout, io::Delivery* entrega, QStringList* substituidos)
{
    LinhasEtiqueta dados;
    QString modelo;
    // The results come back through captured references and are read straight afterwards, so
    // ExecutaNaTela has to finish the work before it returns.
    ExecutaNaTela([&] {
        const QString res = resolucao.isEmpty() ? resolucaoEstacao() : resolucao;
        const LayoutNovo layout = carregaLayout(idLayout);
        confereLayout(layout, res, idLayout);
        const int indice = res.toInt() - 1;
        // The text is compared as well as the number, as in confereLayout: "02" reads as 2 but is
        // not the code "2".
        if (indice >= 0 && indice < 3 && res == QString::number(indice + 1)) modelo = layout.modelo[indice];
        // A fixed statement replaces the layout's own, yet confereLayout has already required the
        // layout's to be filled.
        dados = leLinhas(lista, sqlFixa.isEmpty() ? layout.sql : sqlFixa, idLayout);
    });
    // No rows counts as success with nothing printed, and the template's markers are not checked
    // in that case.
    if (dados.linhas.isEmpty()) return true;
    const ModeloZPL preparado(modelo, dados.colunas);
    // Checked before the first row is sent, so a bad marker doesn't stop a batch halfway.
    if (!preparado.marcadoresSemColuna().isEmpty())
        throw ErroEtiqueta(QStringLiteral("O marcador %1 do Layout Etiqueta (%2) não corresponde a nenhuma coluna do comando SQL. "
                                          "Por favor verifique.")
                               .arg(preparado.marcadoresSemColuna().first(), numeroLayout(idLayout)));
    for (const QStringList& valores : dados.linhas) {
        // Each row is a separate delivery. A failure throws and ends the loop, but labels already
        // sent stay sent and their use stays recorded.
        const io::Delivery d = EnviarBytesImpressora(preparado.bytes(valores, substituidos), porta, preparado.prefixoControle());
        // Overwritten for each row, so the caller ends up with the outcome of the last one.
        if (entrega) *entrega = d;
        ExecutaNaTela([&] { MarcaUsoLayout(QStringLiteral("Data_Base"), idLayout); });
    }
    return true;
}

// The text goes out as UTF-8 whatever the unnamed flag says. Blank text is reported as written
// without reaching a printer.
io::Delivery EnviarImpressora(const QString& texto, const QString& porta, bool /*unicode*/)
{
    if (texto.trimmed().isEmpty()) return io::Delivery::Written;
    return EnviarBytesImpressora(texto.toUtf8(), porta);
}

io::Delivery EnviarBytesImpressora(const QByteArray& bytes, const QString& porta, char controle)
{
    if (bytes.trimmed().isEmpty()) return io::Delivery::Written;
    // "GENERIC" is recognised in any case, but "TSPRN" below must match exactly. Other names are
    // treated as a port to write to.
    if (porta.toUpper() == QLatin1String("GENERIC")) {
        ImprimirRawBytes(QStringLiteral("Generic"), bytes);
        // Sent rather than Written, because ImprimirRawBytes gives no result to judge by.
        return io::Delivery::Sent;
    }
    if (porta == QLatin1String("TSPRN")) {
        ImprimeTextoImpressoraAtual(bytes, porta);
        return io::Delivery::Sent;
    }
    // Only this route adds a line end after the label; the spooled ones pass the bytes unchanged.
    return EscrevePortaImpressora(bytes + "\r\n", porta, controle);
}

void ImprimeTextoImpressoraAtual(const QByteArray& texto, const QString& porta)
{
    const io::SpoolOutcome r = io::spoolData(io::currentPrinter(), texto, QStringLiteral("Spooler Document Name"),
                                             io::SpoolFormat::Text);
    // The two steps with a message of their own are tested first, and the remaining failures share
    // the general text.
    if (r.step == io::SpoolStep::NoPrinter)
        throw ErroEtiqueta(QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(porta));
    if (r.step == io::SpoolStep::Unanswered)
        throw ErroEtiqueta(QStringLiteral("Problemas ao enviar dados para a impressora !\r"
                                          "o servidor de impressão não respondeu em %1 s").arg(io::kSpoolTimeoutMs / 1000));
    if (!r.ok()) throw ErroEtiqueta(QStringLiteral("Problemas ao enviar dados para a impressora !"));
}

QString TextoSituacaoImpressora(const io::PrinterStatus& s)
{
    static const ui::Texts cabecalho{QStringLiteral("A impressora recebeu a etiqueta mas não pode imprimi-la:"),
                                     QStringLiteral("La impresora recibió la etiqueta pero no puede imprimirla:"),
                                     QStringLiteral("The printer received the label but cannot print it:")};
    // Pairs each status flag with its message through a member pointer, so a new reason needs only
    // a new row here.
    static const struct { bool io::PrinterStatus::*bandeira; ui::Texts texto; } motivos[] = {
        {&io::PrinterStatus::paperOut, {QStringLiteral("Impressora sem etiquetas"), QStringLiteral("Impresora sin etiquetas"),
                                        QStringLiteral("Printer out of labels")}},
        {&io::PrinterStatus::ribbonOut, {QStringLiteral("Impressora sem ribbon"), QStringLiteral("Impresora sin cinta"),
                                         QStringLiteral("Printer out of ribbon")}},
        {&io::PrinterStatus::headOpen, {QStringLiteral("Cabeça da impressora aberta"), QStringLiteral("Cabezal de la impresora abierto"),
                                        QStringLiteral("Printer head open")}},
        {&io::PrinterStatus::paused, {QStringLiteral("Impressora em pausa"), QStringLiteral("Impresora en pausa"),
                                      QStringLiteral("Printer paused")}},
        {&io::PrinterStatus::bufferFull, {QStringLiteral("Memória de recepção da impressora cheia"),
                                          QStringLiteral("Memoria de recepción de la impresora llena"),
                                          QStringLiteral("Printer receive buffer full")}},
    };
    // Read on each call: the tables are static, but the active language may change between calls.
    const int idioma = ui::languageDispatcher().activeLanguage();
    QString texto = cabecalho.in(idioma);
    // Several flags may be set at once, and each adds its own line under the heading.
    for (const auto& m : motivos)
        if (s.*m.bandeira) texto += QLatin1Char('\r') + m.texto.in(idioma);
    return texto;
}

// Writes to the port and then judges the status that came back. Both a failed write and a printer
// unable to print end in ErroEtiqueta, so a returned value means neither occurred.
io::Delivery EscrevePortaImpressora(const QByteArray& dados, const QString& porta, char controle)
{
    io::PrinterReply resposta;
    try {
        resposta = io::writeToPrinterPort(porta, dados, io::kPrinterPortTimeoutMs, controle);
    } catch (const io::PortFailure& f) {
        // Handlers are tried in order. This one keeps the stage and reason of a port failure,
        // while other standard exceptions get the general connection message below.
        QString texto;
        switch (f.stage()) {
        case io::PortStage::Write: texto = QStringLiteral("Problemas ao enviar dados para a impressora !"); break;
        case io::PortStage::Close: texto = QStringLiteral("Problemas ao fechar a conexão com a impressora !"); break;
        case io::PortStage::Open: texto = QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(porta); break;
        }
        const QString motivo = f.reason(ui::languageDispatcher().activeLanguage());
        // The reason goes on a line of its own, and is left out when there is none so the message
        // doesn't end in an empty line.
        throw ErroEtiqueta(motivo.isEmpty() ? texto : texto + QLatin1Char('\r') + motivo);
    } catch (const std::exception&) {
        throw ErroEtiqueta(QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(porta));
    }
    // Tested after the write and outside the try block, so this error keeps its text instead of
    // being replaced by a handler's. The data has already gone out by then.
    if (!resposta.status.canPrint()) throw ErroEtiqueta(TextoSituacaoImpressora(resposta.status));
    return resposta.delivery;
}

void ImprimirRawBytes(const QString& fragmentoNome, const QByteArray& bytes)
{
    try {
        // Takes the first installed name containing the fragment, ignoring case, or else the
        // current printer. A match also becomes the current printer, which affects later jobs
        // through ImprimeTextoImpressoraAtual. An empty fragment matches the first name.
        const auto escolhe = [&](const QStringList& instaladas) {
            for (const QString& nome : instaladas)
                if (nome.toUpper().contains(fragmentoNome.toUpper())) {
                    io::setCurrentPrinter(nome);
                    return nome;
                }
            return io::currentPrinter();
        };
        io::spoolDataTo(escolhe, bytes, QStringLiteral("Spooler Document Name"), io::SpoolFormat::Raw);
    } catch (...) {
        // A raw job reports nothing: the label is simply not on the printer.
    }
}

void ImprimirRaw(const QString& fragmentoNome, const QString& texto)
{
    ImprimirRawBytes(fragmentoNome, texto.toUtf8());
}

// Loads one tracked receipt item with its received, produced and remaining weight.
void BuscarRastreioOrigem(TRastreioOrigem& rastreio, double idRastreioOrigem)
{
    // Cleared before the query, so an unknown or ignored item leaves default values and not those
    // of an earlier call.
    rastreio = TRastreioOrigem{};
    db::Query q(&db::dataBase());
    // Entries tied to a receipt item count as received. Those without one, but with id_tabela_pcp
    // and no return item, count as produced; others add nothing. Entries of 100 and 50 received
    // and 120 produced give a Saldo of 30. The inner join means an item without any lote_entrada
    // row yields no result.
    q.setSql(QStringLiteral(
        "SELECT r.id_recepcao_produto AS id_ordemRecebimento, i.id_recepcao_item_rastreado, r.data_recepcao,\n"
        "       pr.codigo_produto AS \"Produto\", substr(pr.descricao, 1, 40) AS \"Descrição\",\n"
        "       i.sif AS \"SIF\", nvl(i.tipo, r.tipo_certificado) AS \"Tipo Doc\",\n"
        "       nvl(i.documento, r.certificado_sanitario) AS \"Documento\",\n"
        "       i.data_producao AS \"Data Produção\", i.data_validade AS \"Data Validade\", i.lote AS \"Lote\",\n"
        "       pr.codigo_unidade_medida,\n"
        "       sum(CASE WHEN l.id_item_recepcao_produto IS NOT NULL THEN l.peso ELSE 0 END) AS \"Recepcionado\",\n"
        "       sum(CASE WHEN l.id_item_recepcao_produto IS NULL AND l.id_tabela_pcp IS NOT NULL\n"
        "                 AND l.id_item_lote_devolucao IS NULL THEN l.peso ELSE 0 END) AS \"Produzido\",\n"
        "       sum(CASE WHEN l.id_item_recepcao_produto IS NOT NULL THEN l.peso ELSE 0 END)\n"
        "     - sum(CASE WHEN l.id_item_recepcao_produto IS NULL AND l.id_tabela_pcp IS NOT NULL\n"
        "                 AND l.id_item_lote_devolucao IS NULL THEN l.peso ELSE 0 END) AS \"Saldo\"\n"
        "  FROM vorta_pcp.recepcao_item_rastreado i\n"
        "  JOIN vorta_ven.recepcao_produto r ON r.id_recepcao_produto = i.id_recepcao_produto\n"
        "  JOIN vorta_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto\n"
        "  JOIN vorta_pcp.lote_entrada l ON l.id_rastreio_origem = i.id_recepcao_item_rastreado\n"
        " WHERE nvl(i.ignorar_recepcao, 0) = 0\n"
        "   AND i.id_recepcao_item_rastreado = :id_recepcao_item_rastreado\n"
        " GROUP BY r.id_recepcao_produto, i.id_recepcao_item_rastreado, r.data_recepcao, pr.codigo_produto,\n"
        "          substr(pr.descricao, 1, 40), i.sif, nvl(i.tipo, r.tipo_certificado),\n"
        "          nvl(i.documento, r.certificado_sanitario), i.data_producao, i.data_validade, i.lote,\n"
        "          pr.codigo_unidade_medida"));
    q.setParam(QStringLiteral("id_recepcao_item_rastreado"), idRastreioOrigem);
    q.open();
    if (q.isEmpty()) return;
    // Fields are fetched by the aliases in the select list, so an alias has to be renamed in both
    // places.
    rastreio.idOrdemRecebimento = q.fieldByName(QStringLiteral("id_ordemRecebimento")).asFloat();
    rastreio.idRastreioOrigem = q.fieldByName(QStringLiteral("id_recepcao_item_rastreado")).asFloat();
    rastreio.dataRecebimento = q.fieldByName(QStringLiteral("data_recepcao")).asDateTime();
    rastreio.pesoRecepcionado = q.fieldByName(QStringLiteral("Recepcionado")).asFloat();
    rastreio.pesoProduzido = q.fieldByName(QStringLiteral("Produzido")).asFloat();
    rastreio.saldoProduzir = q.fieldByName(QStringLiteral("Saldo")).asFloat();
    rastreio.unidadeMedida = q.fieldByName(QStringLiteral("codigo_unidade_medida")).asString();
}
