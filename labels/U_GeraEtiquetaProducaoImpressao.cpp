// Printing of one label of a job and its box number.
#include "labels/U_EtiquetaZPL.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/U_LayoutExportacao.h"
#include "labels/U_SincronizaTela.h"
#include "module/U_VORTA.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/io/PrinterPort.h"
#include "platform/io/PrinterSpool.h"
#include "platform/ui/Translation.h"
#include <QWidget>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <functional>

namespace {

// Gives the shortest text that reads back as the same double, so an id of 42 becomes "42" with no
// decimals. The lookups by key and the messages below both rely on that form.
QString numero(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// A number in a pattern of "0" (digit, zero-filled) and "#" (digit when
// present) placeholders; other characters are copied. Digits beyond the
// placeholders go before the first one.
QString formataNumero(double valor, const QString& padrao)
{
    // Works on the rounded absolute value, halves going away from zero; the sign is added again in
    // the last line.
    QString digitos = QString::number(qlonglong(std::llround(std::fabs(valor))));
    const qsizetype zeros = padrao.count('0');
    // Only "0" placeholders count for the filling: 42 with "00000000" becomes "00000042", while
    // "#" never adds a zero.
    if (digitos.size() < zeros) digitos = QString(zeros - digitos.size(), '0') + digitos;
    QString out;
    // resto is the number of digits still to place. The pattern is walked from its right end, so
    // the units digit meets the last placeholder: 1234 with "00-00" gives "12-34".
    qsizetype resto = digitos.size();
    for (qsizetype i = padrao.size() - 1; i >= 0; --i) {
        const QChar c = padrao[i];
        if (c == '0' || c == '#') {
            if (resto > 0) out.prepend(digitos[--resto]);
        } else {
            out.prepend(c);
        }
    }
    // Puts the digits that found no placeholder before the first digit written, after any literal
    // prefix: 123 with "A00" gives "A123", and 123456 with "00-00" gives "1234-56". A pattern
    // without placeholders gets the whole number at its end.
    const qsizetype primeiro = out.indexOf(QRegularExpression(QStringLiteral("[0-9]")));
    out.insert(primeiro < 0 ? out.size() : primeiro, digitos.left(resto));
    return (valor < 0 ? QStringLiteral("-") : QString()) + out;
}

// One row of the table of values that a new layout may ask for by name.
struct ParametroOferecido {
    // An empty name switches the row off; the table uses this to offer different rows for internal
    // labels.
    const char* nome;
    quint8 tipo;
    // A function rather than a value, so that rows needing a database lookup cost nothing unless
    // the layout names them.
    std::function<QVariant()> valor;
};
}

// Looks the company up from the job's production line. The layout methods call it only when
// idLinhaProducao is not zero and otherwise use the job's own company; GerarNumeroCaixa calls it
// without that check.
QVariant TGeraEtiquetaTesteira::empresaDaLinha() const
{
    QVariant empresa;
    BuscaCampo(QStringLiteral("VORTA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
               QStringLiteral("ID_LINHA_PRODUCAO"), empresa, numero(etiqueta.idLinhaProducao));
    return empresa;
}

// Builds the box number from the next sequence value in the company's format, followed by the
// factory code in three digits when the company asks for it. With the default format, sequence
// 1234 and factory 7 give "00001234007"; without the factory part, "00001234". An empty result
// means that no number could be made.
QString TGeraEtiquetaTesteira::GerarNumeroCaixa()
{
    QString caixa;
    ExecutaNaTela([&] {
        db::Connection& conexao = db::byAlias(dataBaseNameThread);
        // This query has its own try block, so its failure does not stop the numbering below;
        // codigoFabricaCodBar then keeps the value it had.
        try {
            db::Query q(&conexao);
            q.setSql(QStringLiteral("select codigo_fabrica from vorta_pcp.linha_producao where id_linha_producao = :id_linha_producao"));
            q.setParam(QStringLiteral("id_linha_producao"), etiqueta.idLinhaProducao);
            q.open();
            // Stored in the job, not in a local, because layouts printed later read it as
            // CODIGO_FABRICA.
            etiqueta.codigoFabricaCodBar = q.isEmpty() ? QString() : q.field(0).asString();
        } catch (const std::exception&) {
        }
        try {
            const QVariant empresa = empresaDaLinha();
            db::Query p(&conexao);
            p.setSql(QStringLiteral("select p.* from vorta_pcp.parametro_numero_etiqueta p, vorta_fis.empresa e\n"
                                    " where p.codigo_empresa = e.codigo_empresa and e.codigo_empresa = :codigo_empresa"));
            p.setParam(QStringLiteral("codigo_empresa"), numeroOuNulo(empresa));
            p.open();
            // A company without a parameter row is not an error: the format stays empty, which
            // selects eight digits below, and no factory code is added.
            const QString formato = p.isEmpty() ? QString() : p.fieldByName(QStringLiteral("formato_numero_caixa")).asString();
            const bool imprimeEmpresa = !p.isEmpty() && p.fieldByName(QStringLiteral("imprime_empresa")).asInteger() == 1;
            // The value is drawn before the factory code is checked, so a number can be used up
            // without a box receiving it.
            const double seq = ProximoValorSequencia(QStringLiteral("VORTA_PCP.SQ_NUMERO_CAIXA"));
            QString n = formataNumero(seq, formato.isEmpty() ? QStringLiteral("00000000") : formato);
            if (imprimeEmpresa) {
                bool ok = false;
                const double fabrica = etiqueta.codigoFabricaCodBar.trimmed().toDouble(&ok);
                // Leaves only the lambda. caixa is still empty here, so a blank or non-numeric
                // factory code yields no number instead of one lacking its suffix.
                if (!ok) return;
                n += formataNumero(fabrica, QStringLiteral("000"));
            }
            caixa = n;
        } catch (const std::exception&) {
            caixa.clear();
        }
    });
    return caixa;
}

// Prints the main layout, or the secondary one when selecao is 1. It reads the layout's record and
// hands over to the new or the old printing routine; the result is kept in etiquetaImpressa as
// well as returned.
bool TGeraEtiquetaTesteira::ImprimirEtiqueta(int selecao)
{
    double idLayout = etiqueta.idLayoutImpressao;
    if (selecao == 1) {
        // A job without a secondary layout counts as done: the caller gets true and
        // etiquetaImpressa keeps the result of the previous label.
        if (std::trunc(etiqueta.idLayoutImpressaoSecundaria) < 1) return true;
        idLayout = etiqueta.idLayoutImpressaoSecundaria;
    }
    bool achou = false, ativo = true, novo = false;
    QString descricao, sqlLayout;
    ExecutaNaTela([&] {
        db::Query q(&db::byAlias(dataBaseNameThread));
        q.setSql(QStringLiteral("SELECT ID_LAYOUT_EXP, DESCRICAO, PREFIXO, EXTENSAO, TIPO, ID_IDIOMA, SQL, ATIVO,\n"
                                "       nvl(NOVO_LAYOUT, 0) AS NOVO_LAYOUT\n"
                                "  FROM vorta_ven.layout_exp WHERE ID_LAYOUT_EXP = :ID_LAYOUT"));
        q.setParam(QStringLiteral("ID_LAYOUT"), idLayout);
        q.open();
        achou = !q.isEmpty();
        // Ends the lambda only; the missing layout is reported after it, where achou is tested.
        if (!achou) return;
        descricao = q.fieldByName(QStringLiteral("DESCRICAO")).asString();
        sqlLayout = q.fieldByName(QStringLiteral("SQL")).asString();
        ativo = q.fieldByName(QStringLiteral("ATIVO")).asInteger() != 0;
        // The query turns a null NOVO_LAYOUT into 0, so layouts that never had the field set go to
        // the old routine.
        novo = q.fieldByName(QStringLiteral("NOVO_LAYOUT")).asInteger() == 1;
    });
    if (!achou) {
        mensagem(QStringLiteral("Verifique a existência do Layout Informado(%1)!").arg(numero(idLayout)), 20);
        // A missing layout ends the job by exception, whereas a label that fails to print is
        // reported through a false result.
        throw FimDoTrabalho{};
    }
    etiquetaImpressa = novo ? imprimeLayoutNovo(idLayout, sqlLayout) : imprimeLayoutAntigo(idLayout, descricao, sqlLayout, ativo);
    return etiquetaImpressa;
}

// Collects the parameters that the layout's SQL names, adds the job's extra ones and lets
// ImprimirLayoutZPL print. Errors become a message and a false result, except ModuloEncerrado,
// which goes on to the caller.
bool TGeraEtiquetaTesteira::imprimeLayoutNovo(double idLayout, const QString& sqlLayout)
{
    TParametrosEtiquetaList lista;
    ExecutaNaTela([&] {
        const TEtiqueta& e = etiqueta;
        // Decides which rows carry a name. In an internal label EMPRESA holds the product code as
        // text; in the others it holds the company number. The two rows exclude each other, so
        // EMPRESA is added at most once from this table.
        const bool interna = e.etiquetaInterna;
        const auto empresa = [&] { return e.idLinhaProducao != 0 ? numeroOuNulo(empresaDaLinha()) : numeroOuNulo(e.codigoEmpresa); };
        const std::vector<ParametroOferecido> oferecidos{
            {"ID_LOTE_ENTRADA", tdFlutuante, [&] { return numeroOuNulo(e.idLoteEntrada); }},
            {"NUMERO_CAIXA", tdTexto, [&] { return QVariant(e.numeroCaixa); }},
            {"ID_IDIOMA", tdFlutuante, [&] { return numeroOuNulo(e.idIdioma); }},
            {"MAQUINA", tdTexto, [&] {
                 QString estacao;
                 ObtemNomeTerminal(estacao);
                 QVariant maquina;
                 // Both sides of the comparison are in upper case, so the terminal is found
                 // however its name was typed in ESTACAO.
                 BuscaCampo(QStringLiteral("VORTA_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"),
                            QStringLiteral("upper(ESTACAO)"), maquina, estacao.toUpper());
                 return maquina;
             }},
            {"DATA_IMPRESSA", tdDataHora, [&] { return QVariant(e.dataImpressa); }},
            {"DATA_PRODUCAO", tdDataHora, [&] { return QVariant(e.dataProducao); }},
            {"DATA", tdDataHora, [&] { return QVariant(e.dataProducao); }},
            {"PESO", tdFlutuante, [&] { return QVariant(e.pesoLiquido); }},
            {"NUMERO_LOTE", tdFlutuante, [&] { return QVariant(e.numeroLote); }},
            {"DATA_VALIDADE", tdDataHora, [&] { return QVariant(e.dataValidade); }},
            {"QUANTIDADE", tdFlutuante, [&] { return QVariant(e.qtdPC); }},
            {"CODIGO_PRODUTO", tdTexto, [&] { return QVariant(e.codigoProduto); }},
            {"TARA_CAIXA", tdFlutuante, [&] { return QVariant(e.taraCaixa); }},
            {"TARA_EMBALAGEM", tdFlutuante, [&] { return QVariant(e.taraEmbalagem); }},
            {"PESO_BRUTO", tdFlutuante, [&] { return QVariant(e.pesoBruto); }},
            {"PESO_LIQUIDO", tdFlutuante, [&] { return QVariant(e.pesoLiquido); }},
            {"SEQUENCIAL_PRODUTO", tdFlutuante, [&] { return QVariant(e.sequencialProduto); }},
            {"CODIGO_EMPRESA", tdFlutuante, empresa},
            {interna ? "" : "EMPRESA", tdFlutuante, empresa},
            {"CLIENTE", tdFlutuante, [&] { return numeroOuNulo(e.codigoCliente); }},
            {"CODIGO_FABRICA", tdTexto, [&] { return QVariant(e.codigoFabricaCodBar); }},
            {"PRODUTO_SIMILAR", tdTexto, [&] { return e.codigoProdutoSimilar; }},
            {"SEQUENCIAL_PRODUTO_SIMILAR", tdFlutuante, [&] { return numeroOuNulo(e.sequencialProdutoSimilar); }},
            {"ID_CARCACA_PESAGEM", tdFlutuante, [&] { return numeroOuNulo(e.idCarcacaPesagem); }},
            {"CRACHA", tdTexto, [&] { return QVariant(e.cracha); }},
            {"DATA_ABATE", tdDataHora, [&] { return e.dataAbate; }},
            {"EMPRESA_CONECTADA", tdFlutuante, [&] { return EmpresaAtual(); }},
            {"ID_PALLET", tdFlutuante, [&] { return numeroOuNulo(e.idPallet); }},
            {"ID_GANCHEIRA", tdFlutuante, [&] { return numeroOuNulo(e.idGancheira); }},
            {"BANDA", tdInteiro, [&] { return QVariant(e.banda); }},
            {"RASTREABILIDADE", tdTexto, [&] { return QVariant(e.rastreabilidade); }},
            {"ID_TABELA_PCP", tdFlutuante, [&] { return numeroOuNulo(e.idTabelaPcp); }},
            {"ID_ITEM_TABELA_PCP", tdFlutuante, [&] { return numeroOuNulo(e.idItemTabelaPcp); }},
            {interna ? "REPRESENTANTE" : "", tdInteiro, [&] { return QVariant(quantidadeEtiquetasInternas); }},
            {interna ? "QUANTIDADE_ETIQUETAS" : "", tdInteiro, [&] { return QVariant(quantidadeEtiquetasInternas); }},
            {interna ? "EMPRESA" : "", tdTexto, [&] { return QVariant(e.codigoProduto); }},
            {interna ? "CODIGO_BARRA" : "", tdTexto, [&] { return QVariant(e.codigoBarrasEtiquetaInterna); }},
        };
        const QStringList doLayout = db::parseNamedParameters(sqlLayout).names;
        for (const ParametroOferecido& p : oferecidos) {
            const QString nome = QLatin1String(p.nome);
            // The value function runs only here, after the name has matched. The comparison is
            // case-sensitive, and a name in the SQL that no row offers is simply not added.
            if (!nome.isEmpty() && doLayout.contains(nome))
                lista.Add(new TParametrosEtiqueta{nome, p.valor(), p.tipo});
        }
        // The extra parameters are added without checking them against the layout's SQL, always as
        // text. Going back to the first row lets the same dataset serve every label of the job.
        if (db::Dataset* extra = e.Q_ParametrosAdicionais) {
            for (extra->first(); !extra->eof(); extra->next())
                lista.Add(new TParametrosEtiqueta{extra->fieldByName(QStringLiteral("parametro")).asString(),
                                                  extra->fieldByName(QStringLiteral("valor")).asString(), tdTexto});
        }
    });
    try {
        io::Delivery entrega = io::Delivery::Written;
        QStringList substituidos;
        const bool impresso = ImprimirLayoutZPL(lista, etiqueta.portaImpressora, etiqueta.sqlFixaImpressao, QString(), idLayout,
                                                &entrega, &substituidos);
        // Accumulates instead of overwriting: once one label was only sent, a later one that was
        // written does not clear the flag.
        etiquetaSoEnviada = etiquetaSoEnviada || entrega == io::Delivery::Sent;
        avisaSubstituidos(substituidos);
        return impresso;
    } catch (const ModuloEncerrado&) {
        // Caught ahead of the general handler so that closing the module is never turned into a
        // printing error.
        throw;
    } catch (const std::exception& e) {
        // ErroEtiqueta carries its text as a QString; for other exceptions the bytes of what() are
        // read as UTF-8.
        const auto* etq = dynamic_cast<const ErroEtiqueta*>(&e);
        mensagem(etq ? etq->mensagem() : QString::fromUtf8(e.what()), 20);
        return false;
    }
}

// Warns once per character, not once per label. If "€" was already reported and the next label
// replaces "€" and "Ω", the message names only "Ω"; if nothing is new, there is no message.
void TGeraEtiquetaTesteira::avisaSubstituidos(const QStringList& caracteres)
{
    QStringList novos;
    for (const QString& c : caracteres)
        if (!m_substituidosAvisados.contains(c)) novos << c;
    if (novos.isEmpty()) return;
    m_substituidosAvisados << novos;
    static const ui::Texts aviso{
        QStringLiteral("A página de código da etiqueta não tem os caracteres %1; eles foram impressos como \"?\"."),
        QStringLiteral("La página de códigos de la etiqueta no tiene los caracteres %1; se imprimieron como \"?\"."),
        QStringLiteral("The label's code page lacks the characters %1; they were printed as \"?\".")};
    mensagem(aviso.in(ui::languageDispatcher().activeLanguage()).arg(novos.join(QStringLiteral(" "))), 20);
}

// Chooses a free name but does not create the file. The box number alone is tried first, then the
// same name with date and time added.
QString TGeraEtiquetaTesteira::nomeArquivoTemporario() const
{
    const QString pasta = QDir::tempPath() + QStringLiteral("/VORTA/");
    QDir().mkpath(pasta);
    QString nome = pasta + QStringLiteral("etiqueta_") + etiqueta.numeroCaixa;
    for (int tentativa = 0; QFile::exists(nome); ++tentativa) {
        // Up to eleven names with a time are tried, for tentativa 0 to 10. The exception is caught
        // in imprimeLayoutAntigo, where arquivo then stays empty.
        if (tentativa == 11)
            throw ErroEtiqueta(QStringLiteral("Não foi possível criar o arquivo temporário da etiqueta: %1").arg(nome));
        nome = pasta + QStringLiteral("etiqueta_") + etiqueta.numeroCaixa
            + QDateTime::currentDateTime().toString(QStringLiteral("ddMMyy_HH_mm_ss"));
    }
    return nome;
}

// Runs the layout's fields as an export query and turns the rows into printer text. That text goes
// straight to the port when a field of type "U" asks for it; otherwise it passes through a
// temporary file, which is printed by spooler or port and then deleted. Each failure cancels the
// label under a numbered reason.
bool TGeraEtiquetaTesteira::imprimeLayoutAntigo(double idLayout, const QString& descricao, const QString& sqlLayout, bool ativo)
{
    QString arquivo;
    // direto becomes true only after the query has run, so an error before that point still
    // reaches the file printing step below, with no file written.
    bool direto = false, impresso = false;
    try {
        arquivo = nomeArquivoTemporario();
        if (!ativo) {
            const QString m = QStringLiteral("O Layout Informado(%1) encontra-se inativo! Por favor, verifique!").arg(numero(idLayout));
            mensagem(m, 20);
            // Goes to the handler at the end of this try block, which cancels the label.
            throw ErroEtiqueta(m);
        }
        LinhasExportacao linhas;
        QVector<bool> deValor;
        LinguagemLayout linguagem = LinguagemLayout::Linhas;
        QVariantMap valores;
        QStringList nomes;
        ExecutaNaTela([&] {
            db::Connection& conexao = db::byAlias(dataBaseNameThread);
            // A fixed SQL in the job takes precedence over the layout's own; blanks alone count as
            // none.
            const QString sqlDados = etiqueta.sqlFixaImpressao.trimmed().isEmpty() ? sqlLayout : etiqueta.sqlFixaImpressao.trimmed();
            const TEtiqueta& e = etiqueta;
            const QVariant empresa = e.idLinhaProducao != 0 ? numeroOuNulo(empresaDaLinha()) : QVariant();
            // The job's company also steps in when the line exists but its lookup gave nothing.
            const QVariant empresaJob = empresa.isNull() ? numeroOuNulo(e.codigoEmpresa) : empresa;
            const QHash<QString, std::function<QVariant()>> fontes{
                {"ID_LOTE_ENTRADA", [&] { return numeroOuNulo(e.idLoteEntrada); }},
                {"NUMERO_CAIXA", [&] { return QVariant(e.numeroCaixa); }},
                {"ID_IDIOMA", [&] { return numeroOuNulo(e.idIdioma); }},
                {"MAQUINA", [&] {
                     QString estacao;
                     ObtemNomeTerminal(estacao);
                     QVariant m;
                     BuscaCampo(QStringLiteral("VORTA_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"),
                                QStringLiteral("upper(ESTACAO)"), m, estacao.toUpper());
                     return m;
                 }},
                {"DATA_IMPRESSA", [&] { return QVariant(e.dataImpressa); }},
                {"DATA_PRODUCAO", [&] { return QVariant(e.dataProducao); }},
                {"PESO", [&] { return QVariant(e.pesoLiquido); }},
                {"NUMERO_LOTE", [&] { return QVariant(e.numeroLote); }},
                {"DATA_VALIDADE", [&] { return QVariant(e.dataValidade); }},
                {"QUANTIDADE", [&] { return QVariant(double(e.qtdPC)); }},
                {"CODIGO_PRODUTO", [&] { return QVariant(e.codigoProduto); }},
                {"TARA_CAIXA", [&] { return QVariant(e.taraCaixa); }},
                {"TARA_EMBALAGEM", [&] { return QVariant(e.taraEmbalagem); }},
                {"PESO_BRUTO", [&] { return QVariant(e.pesoBruto); }},
                {"PESO_LIQUIDO", [&] { return QVariant(e.pesoLiquido); }},
                {"SEQUENCIAL_PRODUTO", [&] { return QVariant(e.sequencialProduto); }},
                {"CLIENTE", [&] { return numeroOuNulo(e.codigoCliente); }},
                {"CODIGO_FABRICA", [&] { return QVariant(e.codigoFabricaCodBar); }},
                {"PRODUTO_SIMILAR", [&] { return e.codigoProdutoSimilar; }},
                {"SEQUENCIAL_PRODUTO_SIMILAR", [&] { return numeroOuNulo(e.sequencialProdutoSimilar); }},
                {"ID_CARCACA_PESAGEM", [&] { return numeroOuNulo(e.idCarcacaPesagem); }},
                {"CRACHA", [&] { return QVariant(e.cracha); }},
                {"DATA_ABATE", [&] { return e.dataAbate.isNull() ? QVariant() : QVariant(e.dataAbate.toDateTime()); }},
                {"EMPRESA_CONECTADA", [&] { return EmpresaAtual(); }},
                {"ID_PALLET", [&] { return numeroOuNulo(e.idPallet); }},
                {"ID_GANCHEIRA", [&] { return numeroOuNulo(e.idGancheira); }},
                {"BANDA", [&] { return QVariant(e.banda); }},
                {"CODIGO_EMPRESA", [&] { return empresaJob; }},
                {"EMPRESA", [&] { return empresaJob; }},
            };
            nomes = db::parseNamedParameters(sqlDados).names;
            db::Query dados(&conexao);
            dados.setSql(sqlDados);
            for (const QString& nome : nomes) {
                // Each parameter named in the SQL needs a source here; an unknown name stops the
                // label before the query runs.
                if (!fontes.contains(nome))
                    throw ErroEtiqueta(QStringLiteral("No value for parameter '%1'").arg(nome));
                // The values are kept because the export query needs them again, and the message
                // for an empty result lists them.
                valores.insert(nome, fontes.value(nome)());
                dados.setParam(nome, valores.value(nome));
            }
            dados.open();
            QString select;
            const QVector<CampoLayout> campos = CamposLayout(conexao, idLayout);
            linguagem = LinguagemDoLayout(campos);
            for (const CampoLayout& c : campos) {
                // One such field is enough to send the whole label directly. The flag is a member
                // and is set back at the end of this method.
                if (c.tipo == QLatin1String("U")) Impressaodll = true;
                // An entry is added only when the column was, so that position i of deValor always
                // describes column i of the export.
                if (AcrescentaColuna(select, MontarCampoLayout(c, dados))) deValor << CampoDeValor(c);
            }
            linhas = ExecutaExportacao(conexao, SqlExportacao(select, sqlDados), valores);
        });
        direto = Impressaodll;
        // No rows means nothing to print: the label is cancelled with the parameters in the text,
        // so the user can see which values found no data.
        if (linhas.linhas.isEmpty()) {
            QString lista;
            for (const QString& nome : nomes) lista += nome + QStringLiteral(" = ") + TextoValorColuna(valores.value(nome)) + QLatin1Char('\r');
            const QString m = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (%1) ! Parametros: %2Total parametros: %3")
                                  .arg(numero(idLayout), lista).arg(nomes.size());
            mensagem(m, 20);
            CancelarEtiqueta(QStringLiteral("02-") + m);
        } else if (direto) {
            etiquetaSoEnviada = EnviarImpressora(TextoDireto(linhas, deValor, linguagem), etiqueta.portaImpressora, true)
                == io::Delivery::Sent;
            // Reached whether the data was written or only sent; a failure has to leave
            // EnviarImpressora as an exception to be noticed.
            impresso = true;
        } else {
            QStringList texto;
            for (const QStringList& linha : linhas.linhas) texto += LinhasDoRegistro(linhas.nomes, linha, deValor, linguagem);
            // f closes at the end of this block, so its buffered text is in the file before the
            // printing step opens it again.
            QFile f(arquivo);
            // NewOnly refuses an existing file, which protects one created by someone else after
            // the name was chosen.
            if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(TextoLinhas8Bits(texto)) < 0)
                throw ErroEtiqueta(QStringLiteral("Problemas ao gravar o arquivo de impressão \"%1\"!").arg(arquivo));
        }
    } catch (const ModuloEncerrado&) {
        throw;
    } catch (const std::exception& e) {
        const auto* etq = dynamic_cast<const ErroEtiqueta*>(&e);
        const QString m = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r%1 - %2!\r\r%3")
                              .arg(numero(idLayout), descricao, etq ? etq->mensagem() : QString::fromUtf8(e.what()));
        mensagem(m, 9);
        CancelarEtiqueta(QStringLiteral("03-") + m);
    }
    // This and the marking of the slaughter record run whatever the outcome above, and before the
    // file is printed. Layout 0 is not marked.
    if (idLayout != 0) ExecutaNaTela([&] { MarcaUsoLayout(dataBaseNameThread, idLayout); });
    if (etiqueta.setaImpressaoClassificacaoFinalRastreabilidade && !etiqueta.cracha.trimmed().isEmpty())
        MarcarImpressaoRegistroAbate();
    if (!direto) {
        // The two routines report in opposite ways: the spooler one returns 0 on success, the port
        // one returns true on failure. Without a file both report failure, so a label already
        // cancelled above with 02 or 03 is cancelled here again with 04.
        impresso = etiqueta.usaSpoolImpressora ? ImprimirArquivoSpool(arquivo, QString()) == 0
                                               : !ImprimirArquivoPorta(arquivo, etiqueta.portaImpressora);
        if (!impresso) CancelarEtiqueta(QStringLiteral("04-Falha na impressão"));
        if (!arquivo.isEmpty()) QFile::remove(arquivo);
    }
    // Without this reset, a later label with no "U" field would also be sent directly.
    Impressaodll = false;
    return impresso;
}

// Returns true on failure and false on success. A missing file gives true without a message, since
// the step that did not write it has already reported why.
bool TGeraEtiquetaTesteira::ImprimirArquivoPorta(const QString& arquivo, const QString& porta)
{
    if (arquivo.isEmpty() || !QFile::exists(arquivo)) return true;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        mensagem(QStringLiteral("Problemas ao acessar o arquivo de impressão \"%1\"!").arg(arquivo), 20);
        return true;
    }
    QByteArray conteudo;
    while (!f.atEnd()) {
        QByteArray linha = f.readLine();
        // An empty read is a failure only when the file also reports an error.
        if (linha.isEmpty() && f.error() != QFileDevice::NoError) {
            mensagem(QStringLiteral("Problemas ao ler o arquivo de impressão \"%1\"!").arg(arquivo), 20);
            return true;
        }
        while (linha.endsWith('\n') || linha.endsWith('\r')) linha.chop(1);
        // Lines are joined with nothing between them: "^XA\r\n^XZ\r\n" becomes "^XA^XZ".
        conteudo += linha;
    }
    // A file holding only line ends counts as printed, and nothing is sent.
    if (conteudo.isEmpty()) return false;
    // Latin-1 maps each byte to one character, so no byte of the label is lost in the conversion.
    const QString texto = QString::fromLatin1(conteudo);
    // Upper case serves only the comparisons; the printing calls receive the port as it was given.
    const QString nome = porta.toUpper();
    if (nome == QLatin1String("GENERIC")) {
        ImprimirRaw(porta, texto);
        return false;
    }
    try {
        // Only the branch for real ports adds a final line end and updates etiquetaSoEnviada.
        if (nome == QLatin1String("TSPRN") || nome == QLatin1String("PRN")) ImprimeTextoImpressoraAtual(conteudo, porta);
        else etiquetaSoEnviada = EscrevePortaImpressora(conteudo + "\r\n", porta) == io::Delivery::Sent;
        return false;
    } catch (const ErroEtiqueta& e) {
        // Only ErroEtiqueta becomes a message and a true result; other exceptions, and those of
        // the GENERIC branch above, pass to the caller.
        mensagem(e.mensagem(), 20);
    }
    return true;
}

// Sends the file to the spooler unchanged and returns 0 on success, otherwise a code that is never
// 0. An empty impressora means the current printer.
int TGeraEtiquetaTesteira::ImprimirArquivoSpool(const QString& arquivo, const QString& impressora)
{
    const QString nome = impressora.isEmpty() ? io::currentPrinter() : impressora;
    QFile f(arquivo);
    io::SpoolOutcome r;
    // When the file cannot be read, the printer is checked first: a printer that is not installed
    // is reported as such, and only otherwise does the missing file appear as a transfer error.
    if (arquivo.isEmpty() || !f.open(QIODevice::ReadOnly))
        r = io::installedPrinters().contains(nome) ? io::SpoolOutcome{io::SpoolStep::Transfer, ENOENT}
                                                   : io::SpoolOutcome{io::SpoolStep::NoPrinter, 0};
    else r = io::spoolData(nome, f.readAll(), QStringLiteral("Spooler Document Name"), io::SpoolFormat::Raw);
    // That message shows no technical code, and clearing it makes the method return 1 for a
    // missing printer.
    if (r.step == io::SpoolStep::NoPrinter) r.code = 0;
    const QString tecnico = QStringLiteral("\r\rCódigo Técnico do Erro => %1").arg(r.code);
    switch (r.step) {
    case io::SpoolStep::Done: return 0;
    case io::SpoolStep::NoPrinter:
        mensagem(QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou use impressão "
                                "diretamente para porta da Impressora selecionando por exemplo a porta \"LPT1\"!"), 9);
        break;
    case io::SpoolStep::CreateJob:
        mensagem(QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!") + tecnico, 9);
        break;
    case io::SpoolStep::Transfer:
        mensagem(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!") + tecnico, 9);
        break;
    case io::SpoolStep::Schedule:
        mensagem(QStringLiteral("Problemas ao escalonar impressão na fila de Impressão!") + tecnico, 9);
        break;
    case io::SpoolStep::Unanswered:
        mensagem(QStringLiteral("O servidor de impressão não respondeu em %1 s.").arg(io::kSpoolTimeoutMs / 1000) + tecnico, 9);
        break;
    }
    // A failed step can carry code 0, which the caller would take for success, so it becomes 1.
    return r.code ? r.code : 1;
}

// Marks the slaughter records of the label as printed, or as printed a second time when the job is
// for a second copy.
void TGeraEtiquetaTesteira::MarcarImpressaoRegistroAbate()
{
    ExecutaNaTela([&] {
        // Only the first four characters of the badge are compared, so records "12341" and "12342"
        // of the same date and company are marked together.
        const QString filtro = QStringLiteral(" WHERE SUBSTR(CRACHA, 1, 4) = SUBSTR(:CRACHA, 1, 4)\n"
                                              "   AND DATA_ABATE = :DATA_ABATE AND CODIGO_EMPRESA = :CODIGO_EMPRESA");
        // Shared by both statements; USUARIO is used only by the one for second copies.
        const QVariantMap valores{{QStringLiteral("CRACHA"), etiqueta.cracha},
                                  {QStringLiteral("DATA_ABATE"), etiqueta.dataAbate.toDateTime()},
                                  {QStringLiteral("CODIGO_EMPRESA"), numeroOuNulo(etiqueta.codigoEmpresa)},
                                  {QStringLiteral("USUARIO"), UsuarioBanco().trimmed()}};
        // The first update marks as second copy the records already printed, and the other runs
        // only if it found none. With one record printed and another not, only the printed one
        // changes; with none printed, all matching records get IMPRIMIU = 1 and no second copy is
        // noted.
        const QString sql = etiqueta.seta2ViaImpressa
            ? QStringLiteral("WITH segunda AS (UPDATE vorta_pec.registro_abate SET SEGUNDA_VIA = 1, USUARIO_SEGUNDA_VIA = :USUARIO\n")
                  + filtro + QStringLiteral(" AND nvl(IMPRIMIU, 0) = 1 RETURNING 1)\n"
                                            "UPDATE vorta_pec.registro_abate SET IMPRIMIU = 1\n")
                  + filtro + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM segunda)")
            : QStringLiteral("UPDATE vorta_pec.registro_abate SET IMPRIMIU = 1\n") + filtro;
        db::byAlias(dataBaseNameThread).exec(sql, valores);
    });
}
