/*
 * Gives the screens one-call access to server values, sequences and session parameters, plus a few
 * text and dataset helpers. Most database routines get a bound query from scratch, then open or
 * execute it themselves, and it is destroyed when they return. Database errors reach the caller,
 * except in LogotipoEmpresa, which answers with no image, and ProximoValorSequencia, which rewords
 * them. GravaClausulaIn and ApagaClausulaIn form a pair around a key chosen by the caller: one
 * adds a row per call, the other removes all rows of that key.
 */
#include "module/U_VORTA.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include <QHostInfo>
#include <QStringList>

namespace {
// Opens a scratch query on "Data_Base" with the given statement and values.
std::unique_ptr<db::Query> scratch(const QStringList& sql, const QVariantMap& params = {})
{
    // The query comes back with its values bound but not yet opened; the caller decides between
    // open and execSql.
    auto q = std::make_unique<db::Query>(&db::dataBase());
    q->setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q->setParam(it.key(), it.value());
    return q;
}

// First column of the first row. No row gives an invalid QVariant, for which isNull is also true,
// so callers treat a missing row and a null column alike.
QVariant firstValue(db::Query& q)
{
    q.open();
    return q.isEmpty() ? QVariant() : q.field(0).value();
}
}

QDateTime DataHoraServidor()
{
    // The plant's time, whatever time zone the session was given.
    auto q = scratch({QStringLiteral("SELECT vorta_pec.hora_planta() \"Data\" FROM DUAL")});
    q->open();
    return q->fieldByName(QStringLiteral("Data")).asDateTime();
}

QString UsuarioBanco()
{
    // The alias is quoted because USER is a reserved word in SQL.
    auto q = scratch({QStringLiteral("select user \"USER\" from dual")});
    q->open();
    return q->fieldByName(QStringLiteral("USER")).asString();
}

QVariant EmpresaAtual()
{
    auto q = scratch({QStringLiteral("select vorta.pkg_vorta_get_empresa() EMPRESA from dual")});
    q->open();
    const QVariant v = q->fieldByName(QStringLiteral("EMPRESA")).value();
    // Null is passed on rather than turned into 0, so a caller can tell that no company is set.
    return v.isNull() ? v : QVariant(v.toInt());
}

QString NomeEmpresa(double codigoEmpresa)
{
    // Zero and negative codes are answered without a query. A code that is not in the table gives
    // empty text.
    if (codigoEmpresa <= 0) return QStringLiteral("<Todas>");
    auto q = scratch({QStringLiteral("select RAZAO_SOCIAL NOME from VORTA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa")},
                     {{QStringLiteral("empresa"), codigoEmpresa}});
    return firstValue(*q).toString().toUpper();
}

std::optional<QImage> LogotipoEmpresa()
{
    try {
        auto q = scratch({QStringLiteral("SELECT LOGOTIPO FROM VORTA_FIS.EMPRESA"),
                          QStringLiteral(" WHERE CODIGO_EMPRESA = VORTA.PKG_VORTA_GET_EMPRESA()")});
        const QVariant v = firstValue(*q);
        if (v.isNull()) return std::nullopt;
        QImage img;
        // Bytes that QImage cannot decode count as no logo, just like a null column or a missing
        // row.
        if (!img.loadFromData(v.toByteArray())) return std::nullopt;
        return img;
    } catch (const std::exception&) {
        return std::nullopt;   // a missing logo never stops a report
    }
}

void BuscaCampo(const QString& tabela, const QString& campo, const QString& campoChave, QVariant& resultado,
                const QVariant& valorChave, const QString& condicaoExtra)
{
    // The key is compared as text, so a numeric 42 travels as "42". A null key is bound as null,
    // and since "= NULL" matches no row, resultado becomes null.
    QStringList sql{QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :1").arg(campo, tabela, campoChave)};
    // The parentheses keep an OR inside the extra condition from bypassing the key test: "A = 1 OR
    // B = 2" still applies only to rows with the given key.
    if (!condicaoExtra.isEmpty()) sql << QStringLiteral("AND (%1)").arg(condicaoExtra);
    auto q = scratch(sql, {{QStringLiteral("1"), valorChave.isNull() ? QVariant() : QVariant(valorChave.toString())}});
    resultado = firstValue(*q);
}

void LeConfiguracao(const QString& campo, QVariant& resultado)
{
    // There is no WHERE clause, so the value comes from the first row the server returns.
    auto q = scratch({QStringLiteral("SELECT %1 FROM VORTA.CONFIG_VORTA").arg(campo)});
    resultado = firstValue(*q);
}

// Each successful call uses up a number: nextval is not undone by a rollback, so gaps in the
// numbering are normal. The name is trimmed and lower-cased before the lookup.
double ProximoValorSequencia(const QString& sequencia)
{
    const QString nome = sequencia.trimmed();
    // The name is bound, not spliced: nextval takes it as a regclass text.
    auto q = scratch({QStringLiteral("SELECT nextval(lower(CAST(:seq AS text))::regclass) SEQUENCIAL FROM DUAL")}, {{QStringLiteral("seq"), nome}});
    try {
        q->open();
    } catch (const std::exception&) {
        throw db::DbError(QStringLiteral("Sequence %1 não existe!").arg(nome));
    }
    return q->fieldByName(QStringLiteral("SEQUENCIAL")).asFloat();
}

// Stores one value of a list under chave, in the column that suits its type. A type not listed,
// such as a 64-bit integer, a bool or an invalid QVariant, throws before anything is written.
void GravaClausulaIn(int chave, const QVariant& valor)
{
    QString coluna;
    switch (valor.typeId()) {
    case QMetaType::Short: case QMetaType::Int: case QMetaType::Float: case QMetaType::Double:
    case QMetaType::UChar:
        // The text also closes the column list opened in the INSERT: an integer gives "( CHAVE ,
        // NUMERO ) " followed by VALUES.
        coluna = QStringLiteral("NUMERO ) ");
        break;
    case QMetaType::QDateTime: case QMetaType::QDate:
        coluna = QStringLiteral("DATA )");
        break;
    case QMetaType::QString: case QMetaType::QByteArray:
        coluna = QStringLiteral("CARACTER ) ");
        break;
    default:
        throw db::DbError(QStringLiteral("Tipo de dado inválido!"));
    }
    // All values are bound as text. Dates are written year first, which does not depend on
    // regional settings, and milliseconds are dropped.
    QVariant dados;
    if (valor.typeId() == QMetaType::QDateTime)
        dados = valor.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    else if (valor.typeId() == QMetaType::QDate)
        dados = valor.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    else
        dados = valor.toString();
    auto q = scratch({QStringLiteral("INSERT INTO VORTA.CLAUSULA_IN ( CHAVE , ") + coluna,
                      QStringLiteral("VALUES ( :CHAVE , :DADOS )")},
                     {{QStringLiteral("CHAVE"), qlonglong(chave)}, {QStringLiteral("DADOS"), dados}});
    q->execSql();
}

void ApagaClausulaIn(int chave)
{
    auto q = scratch({QStringLiteral("DELETE FROM VORTA.CLAUSULA_IN WHERE CHAVE = :Chave")},
                     {{QStringLiteral("Chave"), qlonglong(chave)}});
    q->execSql();
}

// Runs on the connection named by alias, not on the main one. The function is selected only for
// its effect, so the result is not read.
void MarcaUsoLayout(const QString& alias, double idLayout)
{
    db::Query q(&db::byAlias(alias));
    q.setSql(QStringList{QStringLiteral(" select "),
                         QStringLiteral("   vorta_ven.pkg_layout_exp_setar_data_utilizacao(:id_layout_exp) "),
                         QStringLiteral(" from dual ")});
    q.setParam(QStringLiteral("id_layout_exp"), idLayout);
    q.execSql();
}

// Reads the "*BDE*" rows into "name=value" lines ordered by n_value, then deletes them. A row
// named "*BDE*X" with value 5 gives "X=5". Since the rows are consumed, a second call returns
// empty text unless new ones have been written.
void LeParametrosSessao(QString& parametros)
{
    QStringList linhas;
    db::Query q(&db::dataBase());
    q.setSql(QStringLiteral("select * from vorta.vorta_session where name like '*BDE*%' order by n_value"));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        QString nome = q.fieldByName(QStringLiteral("name")).asString();
        nome.remove(QStringLiteral("*BDE*"));
        linhas << nome + '=' + q.fieldByName(QStringLiteral("c_value")).asString();
    }
    q.close();
    // Nothing to delete when the host left nothing.
    if (!linhas.isEmpty()) {
        q.setSql(QStringLiteral("delete from vorta.vorta_session where name like '*BDE*%'"));
        q.execSql();
    }
    parametros = linhas.join('\n');
}

QString NomeComputador()
{
    // Drops the domain, then cuts: "estacao-financeiro-02.rede" becomes "estacao-finance".
    return QHostInfo::localHostName().section('.', 0, 0).left(15);
}

void ObtemNomeTerminal(QString& nome)
{
    const QString lido = qEnvironmentVariable("ClientName");
    const QString aparado = lido.trimmed();
    // Values that do not identify a terminal fall back to the computer's name; "PC1" does, being
    // shorter than four characters. The checks use the trimmed text, but an accepted name is
    // returned as read, in upper case.
    const bool usaComputador = aparado.isEmpty() || aparado == QLatin1String("Console")
                               || aparado == QLatin1String("MS Sans Serif") || aparado.size() < 4
                               || lido.contains('?') || lido.contains(QChar(0xFF));
    nome = (usaComputador ? NomeComputador() : lido).toUpper();
}

bool RegistroAlterado(db::Dataset* dataset)
{
    if (!dataset || !dataset->active() || dataset->isEmpty()) return false;
    const auto state = dataset->state();
    for (int i = 0; i < dataset->fieldCount(); ++i) {
        db::Field& f = dataset->field(i);
        // Blobs go by their own modified flag in whatever state the dataset is, which avoids
        // comparing their contents.
        if (f.isBlob()) {
            if (f.blobModified()) return true;
        } else if (state == db::DatasetState::Edit) {
            // Null and empty text both convert to "", so nullness is compared separately to catch
            // a change from one to the other.
            if (f.value().toString() != f.oldValue().toString() || f.value().isNull() != f.oldValue().isNull())
                return true;
        } else if (state == db::DatasetState::Insert) {
            if (!f.isNull()) return true;
        }
    }
    return false;
}

void HexParaTexto(const QByteArray& hex, QString& texto)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (int i = 0; i + 1 < hex.size(); i += 2) {
        bool ok = false;
        const int b = hex.mid(i, 2).toInt(&ok, 16);
        if (!ok) break;   // a bad digit ends the decoding; what was read stays
        bytes.append(char(b));
    }
    // Two bytes make one UTF-16 unit in the machine's byte order: on a little-endian machine
    // "41004200" gives "AB". A leftover hex digit or byte is dropped.
    const int chars = int(bytes.size() / 2);
    texto = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), chars);
}

void SubstituiTexto(const QString& texto, const QString& procura, const QString& troca, QString& resultado)
{
    // An empty search text would match at the same position forever, so the text is returned
    // unchanged.
    if (procura.isEmpty()) { resultado = texto; return; }
    // Cleared before texto is read, so the two must not be the same string; SubstituiNaSQL passes
    // a separate one for this reason.
    resultado.clear();
    int from = 0;
    for (int at = texto.indexOf(procura, from); at >= 0; at = texto.indexOf(procura, from)) {
        resultado += texto.mid(from, at - from) + troca;
        // Continues after the match in the source, so inserted text is not searched again:
        // replacing "a" with "aa" in "aba" gives "aabaa" and ends.
        from = at + procura.size();
    }
    resultado += texto.mid(from);
}

// Works line by line, so a search text that spans two lines of the statement is not found.
void SubstituiNaSQL(db::Query& query, const QString& procura, const QString& troca)
{
    QStringList linhas = query.sql();
    for (QString& linha : linhas) {
        QString nova;
        SubstituiTexto(linha, procura, troca, nova);
        linha = nova;
    }
    query.setSql(linhas);
}

QVariant Condicional(const QVariant& condicao, const QVariant& seVerdadeiro, const QVariant& seFalso)
{
    // Both values are already evaluated when the call is made, unlike with the plain operator. A
    // null condition counts as false, as do the texts "0", "false" and "".
    return condicao.toBool() ? seVerdadeiro : seFalso;
}
