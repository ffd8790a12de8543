/*
 * Builds label text by letting the database format it. The layout's fields are read in order, each
 * becomes a column expression over the opened data statement, and the expressions are joined into
 * one select whose rows are then fetched as text. Those rows become either trimmed lines, one per
 * record, or one continuous text for Unicode layouts. The deValor flags tie the two halves
 * together: they must follow the columns that were really added, since they decide which texts are
 * protected as data and which pass through as the layout's own commands.
 */
#include "labels/U_LayoutExportacao.h"
#include "labels/U_EtiquetaZPL.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include <libpq-fe.h>

namespace {
// Doubling inner double quotes keeps a name such as a"b one identifier: "a""b".
QString coluna(const QString& s) { return QLatin1Char('"') + QString(s).replace('"', QLatin1String("\"\"")) + QLatin1Char('"'); }
// The third argument of TO_CHAR. Once SQL undoubles its quotes it reads
// NLS_NUMERIC_CHARACTERS=',.', a decimal comma and a point between thousands.
const QString kNls = QStringLiteral(", 'NLS_NUMERIC_CHARACTERS='',.'''");

QString grupo(const QString& nome)
{
    // The group is what stands before the first underscore: X3_1 and X3_2 both give X3, and a name
    // without one is its own group.
    const int i = nome.indexOf('_');
    return i < 0 ? nome : nome.left(i);
}
}

QString LiteralSql(const QString& texto)
{
    return QLatin1Char('\'') + QString(texto).replace('\'', QLatin1String("''")) + QLatin1Char('\'');
}

QStringList SqlCamposLayout()
{
    // The ordering matters beyond looks: LinhasDoRegistro joins only neighbouring columns, so the
    // fields of a record must come out together.
    return {QStringLiteral("SELECT /*PRG# 7570*/ R.ORDEM AS ORDEM_REGISTRO, L.ID_LAYOUT_EXP_CAMPO, L.ID_LAYOUT_EXP_REGISTRO,"),
            QStringLiteral("       L.ORDEM, L.TIPO, L.FORMATO, L.TAMANHO, L.CONTEUDO, L.NOME, L.ELIMINA_ESPACO_VAZIO, R.FIXO"),
            QStringLiteral("  FROM vorta_ven.layout_exp_campo L, vorta_ven.layout_exp_registro R"),
            QStringLiteral(" WHERE L.ID_LAYOUT_EXP_REGISTRO = R.ID_LAYOUT_EXP_REGISTRO"),
            QStringLiteral("   AND R.ID_LAYOUT_EXP = :ID_LAYOUT_EXP"),
            QStringLiteral(" ORDER BY R.ORDEM, L.ORDEM")};
}

CampoLayout CampoDoRegistro(db::Dataset& q, bool comFixo)
{
    CampoLayout c;
    c.ordemRegistro = int(q.fieldByName(QStringLiteral("ORDEM_REGISTRO")).asInteger());
    c.tipo = q.fieldByName(QStringLiteral("TIPO")).asString();
    c.formato = q.fieldByName(QStringLiteral("FORMATO")).asString();
    c.tamanho = int(q.fieldByName(QStringLiteral("TAMANHO")).asInteger());
    c.conteudo = q.fieldByName(QStringLiteral("CONTEUDO")).asString();
    c.nome = q.fieldByName(QStringLiteral("NOME")).asString();
    // Without comFixo the two columns are not even looked up, and the struct's defaults stand:
    // fixed width, blanks kept.
    if (comFixo) {
        c.fixo = q.fieldByName(QStringLiteral("FIXO")).asInteger() == 1;
        c.eliminaEspaco = q.fieldByName(QStringLiteral("ELIMINA_ESPACO_VAZIO")).asInteger() == 1;
    } else if (c.tipo != QLatin1String("V")) {
        c.tipo = QStringLiteral("C");
    }
    return c;
}

QVector<CampoLayout> CamposLayout(db::Connection& conexao, double idLayout)
{
    db::Query q(&conexao);
    q.setSql(SqlCamposLayout());
    q.setParam(QStringLiteral("ID_LAYOUT_EXP"), idLayout);
    q.open();
    QVector<CampoLayout> campos;
    for (q.first(); !q.eof(); q.next()) campos << CampoDoRegistro(q, true);
    return campos;
}

bool CampoDeValor(const CampoLayout& campo)
{
    return campo.tipo == QLatin1String("V") || campo.tipo == QLatin1String("U");
}

LinguagemLayout LinguagemDoLayout(const QVector<CampoLayout>& campos)
{
    // One caret or tilde, the characters that open ZPL commands, in one constant field is enough.
    // Column fields are skipped because their conteudo is a column name, not printed text.
    for (const CampoLayout& c : campos)
        if (!CampoDeValor(c) && (c.conteudo.contains(QLatin1Char('^')) || c.conteudo.contains(QLatin1Char('~'))))
            return LinguagemLayout::ZPL;
    return LinguagemLayout::Linhas;
}

QString MontarCampoLayout(const CampoLayout& campo, const db::Dataset& dados)
{
    QString texto;   // the piece before padding or trimming
    bool jaAparado = false;   // numbers are trimmed inside the padding
    if (!CampoDeValor(campo)) {
        texto = LiteralSql(campo.conteudo);
    } else {
        // Needs the data statement already open, since the column's type decides how it is turned
        // into text.
        const int i = dados.fieldIndex(campo.conteudo);
        // Leaving the field out would print a label without it (a missing barcode) without a word.
        if (i < 0)
            throw ErroEtiqueta(QStringLiteral("O campo %1 do Layout de Etiqueta lê a coluna %2, que o comando SQL não retorna. "
                                              "Por favor verifique.")
                                   .arg(campo.nome.isEmpty() ? campo.conteudo : campo.nome, campo.conteudo));
        switch (dados.fieldDefs()[i].type) {
        case db::FieldType::Integer:
        case db::FieldType::Float:
            texto = QStringLiteral("TO_CHAR(%1, %2%3)").arg(coluna(campo.conteudo), LiteralSql(campo.formato), kNls);
            // TO_CHAR leaves room for a sign in front of a number, and that blank would use up
            // part of a fixed width.
            jaAparado = true;
            break;
        case db::FieldType::DateTime:
            texto = QStringLiteral("TO_CHAR(%1 , %2)").arg(coluna(campo.conteudo), LiteralSql(campo.formato));
            break;
        case db::FieldType::String:
            texto = coluna(campo.conteudo);
            break;
        default:
            // An empty expression makes AcrescentaColuna add nothing, so the caller must not add a
            // deValor flag for this field either.
            return {};
        }
    }
    QString expressao;
    // Trimming wins over fixed width when both are set. RPAD also cuts: with tamanho 5, 'abc'
    // gains two blanks and 'abcdefg' becomes 'abcde'.
    if (campo.eliminaEspaco) expressao = QStringLiteral("TRIM(%1)").arg(texto);
    else if (campo.fixo) expressao = QStringLiteral("RPAD(%1, %2)").arg(jaAparado ? QStringLiteral("TRIM(%1)").arg(texto) : texto).arg(campo.tamanho);
    else expressao = texto;
    // The suffix travels in the column name, where TextoDireto later finds the columns to decode:
    // record 2 gives X2UNICODE.
    const QString sufixo = campo.tipo == QLatin1String("U") ? QStringLiteral("UNICODE") : QString();
    return expressao + QStringLiteral(" AS X%1%2").arg(campo.ordemRegistro).arg(sufixo);
}

bool AcrescentaColuna(QString& select, const QString& coluna)
{
    if (coluna.trimmed().isEmpty()) return false;
    // An empty select marks the first column, so the caller starts with an empty string and passes
    // the same one each time.
    select += (select.isEmpty() ? QStringLiteral("SELECT ") : QStringLiteral(", \r\n")) + coluna;
    return true;
}

QString SqlExportacao(const QString& select, const QString& sqlDados)
{
    // The data statement becomes a subquery, so it must not end in a semicolon. This form keeps
    // one row per data row, which still yields one blank line each.
    if (select.isEmpty()) return QStringLiteral("SELECT NULL LINHA FROM (") + sqlDados + QStringLiteral(") T");
    return select + QStringLiteral("   FROM (") + sqlDados + QStringLiteral(") T");
}

LinhasExportacao ExecutaExportacao(db::Connection& conexao, const QString& sql, const QVariantMap& parametros)
{
    const db::Result r = conexao.exec(sql, parametros);
    LinhasExportacao out;
    const int colunas = PQnfields(r.get());
    // PostgreSQL folds unquoted aliases to lower case; upper case restores the X names and lets
    // the search for UNICODE match.
    for (int c = 0; c < colunas; ++c) out.nomes << QString::fromUtf8(PQfname(r.get(), c)).toUpper();
    const int linhas = PQntuples(r.get());
    out.linhas.reserve(linhas);
    for (int l = 0; l < linhas; ++l) {
        QStringList valores;
        // libpq returns an empty string for a null, so nulls and empty texts look alike from here
        // on.
        for (int c = 0; c < colunas; ++c) valores << QString::fromUtf8(PQgetvalue(r.get(), l, c));
        out.linhas << valores;
    }
    return out;
}

namespace {
// A value in lines of text: control characters would start lines of their own.
QString semControle(const QString& valor)
{
    QString v = valor;
    // Each control character becomes one blank, so the length stays the same: a CR LF pair turns
    // into two blanks.
    for (QChar& ch : v)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) ch = QLatin1Char(' ');
    return v;
}

// The columns [de, ate) of a row as one text, values protected for the language.
QString textoDasColunas(const QStringList& nomes, const QStringList& valores, const QVector<bool>& deValor,
                        LinguagemLayout linguagem, qsizetype de, qsizetype ate, ModeloZPL::Codificacao codificacao,
                        bool decodificaUnicode)
{
    // A column beyond the end of deValor counts as the layout's own text.
    const auto ehValor = [&](qsizetype c) { return c < deValor.size() && deValor[c]; };
    const auto unicode = [&](qsizetype c) { return decodificaUnicode && nomes[c].contains(QLatin1String("UNICODE")); };
    if (linguagem == LinguagemLayout::ZPL) {
        QVector<ModeloZPL::Peca> pecas;
        for (qsizetype c = de; c < ate; ++c) {
            // A value goes in as a column index rather than as text, so that preenche encodes it;
            // constants go in as they are and keep their commands.
            if (ehValor(c)) pecas << ModeloZPL::Peca{{}, int(c), unicode(c)};
            else if (unicode(c)) pecas << ModeloZPL::Peca{TextoDoHexUnicode(valores[c])};
            else pecas << ModeloZPL::Peca{valores[c]};
        }
        // The whole row is passed, because the indexes count from its first column and not from
        // de.
        return ModeloZPL(pecas, codificacao).preenche(valores);
    }
    QString texto;
    for (qsizetype c = de; c < ate; ++c) {
        // Decoding comes before semControle, as control characters are hidden while the text is
        // still hexadecimal.
        const QString v = unicode(c) ? TextoDoHexUnicode(valores[c]) : valores[c];
        texto += ehValor(c) ? semControle(v) : v;
    }
    return texto;
}
}

QStringList LinhasDoRegistro(const QStringList& nomes, const QStringList& valores, const QVector<bool>& deValor,
                             LinguagemLayout linguagem)
{
    QStringList linhas;
    qsizetype inicio = 0;
    for (qsizetype c = 1; c <= nomes.size(); ++c) {
        // With names X1, X1, X2 the loop skips c = 1, emits columns 0 and 1 at c = 2, and emits
        // column 2 at c = 3, the extra turn that closes the last group.
        if (c < nomes.size() && grupo(nomes[c]) == grupo(nomes[c - 1])) continue;
        linhas << textoDasColunas(nomes, valores, deValor, linguagem, inicio, c, ModeloZPL::Codificacao::Bytes8, false).trimmed();
        inicio = c;
    }
    if (nomes.isEmpty()) linhas << QString();
    return linhas;
}

QString TextoDireto(const LinhasExportacao& linhas, const QVector<bool>& deValor, LinguagemLayout linguagem)
{
    QString texto;
    // Columns and rows are joined with no separator and no trimming; line breaks come from the
    // layout's own text.
    for (const QStringList& linha : linhas.linhas)
        texto += textoDasColunas(linhas.nomes, linha, deValor, linguagem, 0, linha.size(), ModeloZPL::Codificacao::Utf8, true);
    return texto;
}

QByteArray TextoLinhas8Bits(const QStringList& linhas)
{
    QByteArray out;
    // Each line gets its ending, the last one too: "A" and "B" give six bytes, and an empty line
    // gives just CR LF.
    for (const QString& l : linhas) out += l.toLatin1() + "\r\n";
    return out;
}
