#pragma once
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>
#include <optional>

namespace db { class Dataset; class Query; }

// Small routines shared by the screens. Each database routine runs one
// statement on a scratch query bound to "Data_Base" and keeps no state.

QDateTime DataHoraServidor();
QString UsuarioBanco();
QVariant EmpresaAtual();
QString NomeEmpresa(double codigoEmpresa);
std::optional<QImage> LogotipoEmpresa();

// Table and column names come from the caller's own code, never from input;
// the compared value always travels as a bound parameter.
void BuscaCampo(const QString& tabela, const QString& campo, const QString& campoChave, QVariant& resultado,
                const QVariant& valorChave, const QString& condicaoExtra = {});
void LeConfiguracao(const QString& campo, QVariant& resultado);
double ProximoValorSequencia(const QString& sequencia);

void GravaClausulaIn(int chave, const QVariant& valor);
void ApagaClausulaIn(int chave);
void MarcaUsoLayout(const QString& alias, double idLayout);

void LeParametrosSessao(QString& parametros);
void ObtemNomeTerminal(QString& nome);
bool RegistroAlterado(db::Dataset* dataset);
void HexParaTexto(const QByteArray& hex, QString& texto);
void SubstituiTexto(const QString& texto, const QString& procura, const QString& troca, QString& resultado);
void SubstituiNaSQL(db::Query& query, const QString& procura, const QString& troca);
QVariant Condicional(const QVariant& condicao, const QVariant& seVerdadeiro, const QVariant& seFalso);

// The computer's own name (at most 15 characters); tests may replace it.
QString NomeComputador();
