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
    bool fixo = true;      // fixed-width record
    bool eliminaEspaco = false;
};

// Fields of a layout in record and field order (the pH screen's reading
// leaves FIXO and ELIMINA_ESPACO_VAZIO out: every field is fixed width).
QVector<CampoLayout> CamposLayout(db::Connection& conexao, double idLayout, bool comFixo);

// Column expression of a field over the opened data statement, with its
// "AS X<r>" name; empty when the column's type yields no text.
QString MontarCampoLayout(const CampoLayout& campo, const db::Dataset& dados);

// The final statement: the columns over the data statement. Columns of the
// same name get "_1", "_2"... so the group (name up to the first "_") stays.
QString SqlExportacao(const QStringList& colunas, const QString& sqlDados);

struct LinhasExportacao {
    QStringList nomes;
    QVector<QStringList> linhas;
};
LinhasExportacao ExecutaExportacao(db::Connection& conexao, const QString& sql, const QVariantMap& parametros);

// Lines of one row: consecutive columns of the same group share a line; each
// line is trimmed.
QStringList LinhasDoRegistro(const QStringList& nomes, const QStringList& valores);

// Text of the lines in the 8-bit code page, each ended by CR LF.
QByteArray TextoLinhas8Bits(const QStringList& linhas);
