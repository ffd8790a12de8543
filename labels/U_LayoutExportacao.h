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

// The fields statement (PRG# 7570) of a layout, in record and field order.
QStringList SqlCamposLayout();
// The field of the statement's current row. Without FIXO and
// ELIMINA_ESPACO_VAZIO (the pH screen's reading) every field is fixed width
// and every kind other than "V" is constant text.
CampoLayout CampoDoRegistro(db::Dataset& q, bool comFixo);
QVector<CampoLayout> CamposLayout(db::Connection& conexao, double idLayout);

// Column expression of a field over the opened data statement, with its
// "AS X<r>" name; empty when the column's type yields no text.
QString MontarCampoLayout(const CampoLayout& campo, const db::Dataset& dados);

// Adds a column expression to the select list being built ("SELECT " first,
// then ", " and a line break before each further one). Pieces of the same
// record share their name; the grouping needs nothing more.
void AcrescentaColuna(QString& select, const QString& coluna);
// The final statement: the select list over the data statement, or one null
// column per row when the layout has no field.
QString SqlExportacao(const QString& select, const QString& sqlDados);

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
