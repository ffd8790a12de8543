#pragma once
#include "platform/db/Dataset.h"
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

namespace db { class Connection; }

// Labels of the old kind: records of fields (vorta_ven.layout_exp_registro /
// layout_exp_campo) turned into one statement whose columns are the finished
// pieces of text, named X<record> so that the pieces of a record share a
// line.

struct CampoLayout {
    int ordemRegistro = 0;
    QString tipo;          // "V" column value, "U" column of hexadecimal UTF-16LE text, other: constant
    QString formato;
    int tamanho = 0;
    QString conteudo;      // constant text or column name
    QString nome;          // the field's name in the layout
    bool fixo = true;      // fixed-width record
    bool eliminaEspaco = false;
};

// A text as an SQL string literal (single quotes, inner quotes doubled).
QString LiteralSql(const QString& texto);

// The fields statement (PRG# 7570) of a layout, in record and field order.
QStringList SqlCamposLayout();
// The field of the statement's current row. Without FIXO and
// ELIMINA_ESPACO_VAZIO (the pH screen's reading) every field is fixed width
// and every kind other than "V" is constant text.
CampoLayout CampoDoRegistro(db::Dataset& q, bool comFixo);
QVector<CampoLayout> CamposLayout(db::Connection& conexao, double idLayout);

// Column expression of a field over the opened data statement, with its
// "AS X<r>" name; empty when the column's type yields no text. A field
// naming a column the statement lacks raises ErroEtiqueta naming both.
QString MontarCampoLayout(const CampoLayout& campo, const db::Dataset& dados);
// The field's column carries a value of the data statement (the others carry
// the layout's own text).
bool CampoDeValor(const CampoLayout& campo);

// The printer language of an old-kind layout: ZPL when its own text holds
// ZPL commands, else lines of text.
enum class LinguagemLayout { Linhas, ZPL };
LinguagemLayout LinguagemDoLayout(const QVector<CampoLayout>& campos);

// Adds a column expression to the select list being built ("SELECT " first,
// then ", " and a line break before each further one); false when the
// expression is empty and nothing was added. Pieces of the same record
// share their name; the grouping needs nothing more.
bool AcrescentaColuna(QString& select, const QString& coluna);
// The final statement: the select list over the data statement, or one null
// column per row when the layout has no field.
QString SqlExportacao(const QString& select, const QString& sqlDados);

struct LinhasExportacao {
    QStringList nomes;
    QVector<QStringList> linhas;
};
LinhasExportacao ExecutaExportacao(db::Connection& conexao, const QString& sql, const QVariantMap& parametros);

// Lines of one row: consecutive columns of the same group share a line; each
// line is trimmed. Values of the data statement (deValor, per column) are
// text for the printer, never commands: in ZPL they are encoded as in the
// new kind's templates; in lines of text their control characters become
// blanks, so a value never starts a line of its own.
QStringList LinhasDoRegistro(const QStringList& nomes, const QStringList& valores, const QVector<bool>& deValor,
                             LinguagemLayout linguagem);
// Text of a layout with Unicode fields: every column of every row in order,
// columns named UNICODE decoded from hexadecimal UTF-16LE, values protected
// as in LinhasDoRegistro.
QString TextoDireto(const LinhasExportacao& linhas, const QVector<bool>& deValor, LinguagemLayout linguagem);

// Text of the lines in the 8-bit code page, each ended by CR LF.
QByteArray TextoLinhas8Bits(const QStringList& linhas);
