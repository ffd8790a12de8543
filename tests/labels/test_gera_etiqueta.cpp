// The label worker: box numbers, primary and secondary layouts, the label
// lock across jobs, the confirmation pause, old-kind layouts and spooling.
#include "labels/U_EtiquetaZPL.h"
#include "labels/U_LayoutExportacao.h"
#include "labels_fixture.h"
#include "platform/db/Query.h"
#include "platform/io/PrinterSpool.h"
#include "tests/io/ImpressoraDefeituosa.h"
#include "platform/ui/Translation.h"
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>

// Stores label layouts in the database, starts label jobs with them and compares what comes out:
// file contents, bytes received by a fake printer, status bar texts and the messages shown to the
// operator. CriarEtq only starts a job, so a test has to wait with aguardaEtiquetas before it
// reads a result. Messages add up over the jobs of one test, while output files are removed
// between jobs so that old labels are not counted. The box number sequence, the label lock and the
// screen language outlive a job, so tests measure the sequence from its earlier value and put the
// other two back.
class GeraEtiquetaTest : public LabelTest {
protected:
    // Stores a layout whose label text is the template zpl, with <<name>> standing for a column of
    // sql. Quotes are doubled because both texts become SQL literals. They go in through a single
    // two-argument arg call, so a percent marker inside one text is not filled with the other.
    void layoutNovo(int id, const QString& sql, const QString& zpl)
    {
        tdb.exec(QStringLiteral("insert into vorta_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, layout_etiqueta)"
                                " values (%1, 'teste %1', '%2', 1, '%3')")
                     .arg(id).arg(QString(sql).replace("'", "''"), QString(zpl).replace("'", "''")));
    }
    TEtiqueta trabalho(int layout, const QString& porta, int quantidade = 1)
    {
        TEtiqueta e;
        e.imprimeTesteira = true;
        e.idLayoutImpressao = layout;
        e.portaImpressora = porta;
        e.qtdEtiquetas = quantidade;
        return e;
    }
    // Runs one job to its end. ASSERT_TRUE leaves just this helper when the wait fails, so the
    // calling test goes on with its next line and its own checks.
    void executa(const TEtiqueta& e)
    {
        TGeraEtiquetaTesteira::CriarEtq(e, false);
        ASSERT_TRUE(aguardaEtiquetas());
    }
    // Splits at CR LF and drops empty pieces, so the line end after the last label does not count
    // as a label.
    QStringList linhas(const QString& f) const { return QString::fromUtf8(conteudo(f)).split("\r\n", Qt::SkipEmptyParts); }
    // The last box number given (0 before the first).
    double sequenciaCaixa() const
    {
        // Until the first nextval, PostgreSQL keeps is_called false and last_value holds the
        // number still to be given. A fresh sequence starting at 1 therefore yields 1 - 1 = 0.
        // Reading the sequence this way uses up no number.
        return scalar("select case when is_called then last_value else last_value - 1 end from vorta_pcp.sq_numero_caixa").toDouble();
    }
};

TEST_F(GeraEtiquetaTest, BoxNumberIsNewForEveryLabelUnlessExempt)
{
    layoutNovo(201, "select :NUMERO_CAIXA as caixa", "<<caixa>>");
    const QString f = arquivo("caixas.prn");
    const double antes = sequenciaCaixa();
    executa(trabalho(201, f, 3));
    const QStringList vazio = linhas(f);
    ASSERT_EQ(vazio.size(), 3);
    // The numbers follow on from the value read before the job and are padded to eight digits. If
    // antes is 0, the three labels carry 00000001, 00000002 and 00000003.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vazio[i], QStringLiteral("%1").arg(qlonglong(antes) + 1 + i, 8, 10, QLatin1Char('0')));

    QFile::remove(f);
    TEtiqueta dada = trabalho(201, f, 2);
    // A number given with the job serves its first label alone. The second label draws from the
    // sequence, which stands at antes + 3 by now, and so gets antes + 4.
    dada.numeroCaixa = "CX-1";
    executa(dada);
    EXPECT_EQ(linhas(f), (QStringList{"CX-1", QStringLiteral("%1").arg(qlonglong(antes) + 4, 8, 10, QLatin1Char('0'))}));

    QFile::remove(f);
    TEtiqueta isento = trabalho(201, f, 2);
    isento.numeroCaixa = "Isento";
    executa(isento);
    EXPECT_EQ(linhas(f), (QStringList{"Isento", "Isento"}));
    // Three numbers went to the first job and one to the second. The exempt job printed two labels
    // and left the sequence where it was.
    EXPECT_EQ(sequenciaCaixa(), antes + 4);
}

TEST_F(GeraEtiquetaTest, BoxNumberFollowsTheCompanysPatternAndFactoryCode)
{
    layoutNovo(202, "select :NUMERO_CAIXA as caixa", "<<caixa>>");
    const QString linha = scalar("select id_linha_producao from vorta_pcp.linha_producao where codigo_empresa = 1 order by 1 limit 1");
    tdb.exec("update vorta_pcp.linha_producao set codigo_fabrica = '7' where id_linha_producao = " + linha);
    // Six zeros in the pattern mean six digits, and the factory code follows them padded to three.
    // Sequence number 42 with factory code 7 would give 000042007.
    tdb.exec("update vorta_pcp.parametro_numero_etiqueta set formato_numero_caixa = '000000', imprime_empresa = 1 where codigo_empresa = 1");
    const QString f = arquivo("fabrica.prn");
    TEtiqueta e = trabalho(202, f);
    e.idLinhaProducao = linha.toDouble();
    executa(e);
    // Read after the job, so the sequence's last number is the one this label was given.
    const QString esperado = QStringLiteral("%1").arg(qlonglong(sequenciaCaixa()), 6, 10, QLatin1Char('0')) + "007";
    EXPECT_EQ(linhas(f), QStringList{esperado});

    // A factory code that is not a number leaves the box without a number.
    tdb.exec("update vorta_pcp.linha_producao set codigo_fabrica = 'X1' where id_linha_producao = " + linha);
    // Without this the file of the first run would still be there, and its absence could not show
    // that the second run sent nothing.
    QFile::remove(f);
    executa(e);
    EXPECT_FALSE(QFile::exists(f));   // the label text is blank and nothing is sent
}

TEST_F(GeraEtiquetaTest, SecondaryLayoutPrintsAfterThePrimaryOnly)
{
    layoutNovo(210, "select 'primaria' as t", "<<t>>");
    layoutNovo(211, "select 'secundaria' as t", "<<t>>");
    layoutNovo(212, "select 1 as t where :NAO_EXISTE = 1", "<<t>>");
    const QString f = arquivo("sec.prn");
    // The secondary layout id is a floating-point field. A fraction below 1, such as 0.9, has to
    // count as no secondary layout just as 0 does, without a message about a missing layout.
    for (double semSecundaria : {0.0, 0.9}) {
        QFile::remove(f);
        TEtiqueta e = trabalho(210, f);
        e.idLayoutImpressaoSecundaria = semSecundaria;
        executa(e);
        EXPECT_EQ(linhas(f), QStringList{"primaria"}) << semSecundaria;
    }
    QFile::remove(f);
    TEtiqueta duas = trabalho(210, f, 2);
    duas.idLayoutImpressaoSecundaria = 211;
    executa(duas);
    // The secondary follows its own primary label by label. The job does not print both primaries
    // first and the secondaries after them.
    EXPECT_EQ(linhas(f), (QStringList{"primaria", "secundaria", "primaria", "secundaria"}));

    // A failing primary shows its message and the secondary is not tried.
    QFile::remove(f);
    TEtiqueta falha = trabalho(212, f);
    falha.idLayoutImpressaoSecundaria = 211;
    executa(falha);
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_EQ(mensagens(), QStringList{"Parâmetro (NAO_EXISTE) informado no SQL do Layout de Etiqueta (212) não previsto na Rotina de Impressão"});
}

TEST_F(GeraEtiquetaTest, MissingLayoutEndsTheJobAndReleasesTheLock)
{
    layoutNovo(220, "select 'ok' as t", "<<t>>");
    const QString f = arquivo("lock.prn");
    // Layout 999 is not stored. The job asks for three labels but gives a single message, since a
    // missing layout ends the job at once instead of failing label by label. The second job is
    // started without waiting, so it can print only if the first one lets go of the lock.
    TGeraEtiquetaTesteira::CriarEtq(trabalho(999, f, 3), false);
    TGeraEtiquetaTesteira::CriarEtq(trabalho(220, f), false);
    ASSERT_TRUE(aguardaEtiquetas());
    EXPECT_EQ(mensagens(), QStringList{"Verifique a existência do Layout Informado(999)!"});
    EXPECT_EQ(linhas(f), QStringList{"ok"});
    EXPECT_TRUE(TravaEtiquetas().tryLock());
    // A successful tryLock takes the lock for this thread. Leaving it taken would block the port
    // jobs of later tests.
    TravaEtiquetas().unlock();
}

TEST_F(GeraEtiquetaTest, ScreenStepsReportProgressAndThePauseFollowsOnlyPrintedLabels)
{
    layoutNovo(230, "select 'x' as t", "<<t>>");
    QStatusBar barra;
    QProgressBar progresso;
    QWidget painel;
    QStringList textos;
    // The signal also fires with an empty text when the bar is cleared, and those are left out of
    // the list.
    QObject::connect(&barra, &QStatusBar::messageChanged, [&](const QString& t) { if (!t.isEmpty()) textos << t; });
    int mostrado = 0;
    // Counts how often the panel is shown. The job hides it again before it ends, so looking at
    // the panel afterwards could not tell whether it had appeared. Returning false lets the event
    // go on to the panel.
    struct Observa : QObject {
        int* n;
        bool eventFilter(QObject*, QEvent* e) override { if (e->type() == QEvent::Show) ++*n; return false; }
    } observa;
    observa.n = &mostrado;
    painel.installEventFilter(&observa);

    // A quantity of zero still prints one label. The first status text shows the quantity as
    // given, 1 de 0, while the closing text and the progress bar use the corrected total of 1.
    TEtiqueta e = trabalho(230, arquivo("passos.prn"), 0);
    e.BarraStatus = &barra;
    e.BarraProgressao = &progresso;
    e.pnlConfirmaPesagem = &painel;
    QElapsedTimer t;
    t.start();
    executa(e);
    // The confirmation panel stays up for a pause before the job goes on, and that pause accounts
    // for the 800 ms.
    EXPECT_GE(t.elapsed(), 800);
    EXPECT_EQ(textos, (QStringList{"Etiquetas : 1 de 0", "Etiquetas Impressas: 1 de 1"}));
    EXPECT_EQ(progresso.maximum(), 1);
    EXPECT_EQ(progresso.value(), 1);
    EXPECT_EQ(mostrado, 1);
    EXPECT_TRUE(painel.isHidden());

    // A label that was not printed gets no confirmation, and so no pause.
    TEtiqueta falha = trabalho(230, arquivo("nao/existe.prn"), 2);
    falha.pnlConfirmaPesagem = &painel;
    executa(falha);
    EXPECT_EQ(mostrado, 1);
    // One message for each of the two labels: a label that cannot be written does not end the job,
    // unlike a layout that is missing.
    EXPECT_EQ(mensagens().size(), 2);
}

TEST_F(GeraEtiquetaTest, LabelThePrinterDroppedIsNotPrintedAndGetsNoPause)
{
    layoutNovo(231, "select 'x' as t", "^XA^FD<<t>>^FS^XZ");
    // This printer accepts the connection and then drops it. An accepted connection is therefore
    // no proof that a label was printed, and the panel must stay hidden.
    ImpressoraDefeituosa impressora(ImpressoraDefeituosa::Defeito::AceitaEDerruba);
    QWidget painel;
    int mostrado = 0;
    struct Observa : QObject {
        int* n;
        bool eventFilter(QObject*, QEvent* e) override { if (e->type() == QEvent::Show) ++*n; return false; }
    } observa;
    observa.n = &mostrado;
    painel.installEventFilter(&observa);
    TEtiqueta e = trabalho(231, impressora.destino(), 2);
    e.pnlConfirmaPesagem = &painel;
    executa(e);
    EXPECT_EQ(mostrado, 0);
    // The drop reaches us as a reset or as a close, depending on when it lands; both fail the label.
    const QRegularExpression derrubada(
        "^Problemas ao enviar dados para a impressora !\r(conexão reiniciada pela impressora|.*fechou a conexão sem informar sua situação)$");
    // Checked before the loop, which would pass on an empty list without testing anything.
    ASSERT_EQ(mensagens().size(), 2);
    for (const QString& m : mensagens())
        EXPECT_TRUE(derrubada.match(m).hasMatch()) << m.toStdString();
}

TEST_F(GeraEtiquetaTest, LabelNobodyReadIsNotPrintedAndGetsNoPause)
{
    layoutNovo(232, "select 'x' as t", "^XA^FD<<t>>^FS^XZ");
    ImpressoraZebra impressora(ImpressoraZebra::Modo::NuncaLe);
    QWidget painel;
    int mostrado = 0;
    struct Observa : QObject {
        int* n;
        bool eventFilter(QObject*, QEvent* e) override { if (e->type() == QEvent::Show) ++*n; return false; }
    } observa;
    observa.n = &mostrado;
    painel.installEventFilter(&observa);
    TEtiqueta e = trabalho(232, impressora.destino(), 2);
    e.pnlConfirmaPesagem = &painel;
    executa(e);
    EXPECT_EQ(mostrado, 0);
    // The list holds the same text twice, once for each label. The second label is still tried
    // after the first has run out of time.
    EXPECT_EQ(mensagens(), QStringList(2, QString::fromUtf8("Problemas ao enviar dados para a impressora !\r"
                                                              "a impressora não informou sua situação em 5 s")));
}

struct CasoSituacao {
    const char* nome;
    int idioma;
    // The flags are filled by position. As the cases show, the order is paper out, head open,
    // buffer full, paused and ribbon out, so moving a field in PrinterStatus would silently change
    // what each case tests.
    io::PrinterStatus situacao;
    // Empty when the operator should see no message.
    const char* mensagem;
};

// GoogleTest finds this function through the argument's type and prints the case name when a test
// fails. Without it the struct would be shown as raw bytes.
void PrintTo(const CasoSituacao& c, std::ostream* os) { *os << c.nome; }

class SituacaoDaImpressora : public GeraEtiquetaTest, public ::testing::WithParamInterface<CasoSituacao> {};

TEST_P(SituacaoDaImpressora, FlagsBecomeTheOperatorsMessage)
{
    const CasoSituacao& c = GetParam();
    layoutNovo(233, "select 'x' as t", "^XA^FD<<t>>^FS^XZ");
    ImpressoraZebra impressora(ImpressoraZebra::Modo::MantemAberta, c.situacao);
    // The language has to be active while the job runs, because the message is worded then. It
    // goes back to Portuguese right after, before any check, so a failure here does not leave
    // later tests in another language.
    ui::languageDispatcher().setActiveLanguage(c.idioma);
    QStatusBar barra;
    TEtiqueta e = trabalho(233, impressora.destino(), 1);
    e.BarraStatus = &barra;
    executa(e);
    ui::languageDispatcher().setActiveLanguage(ui::Portuguese);
    const QString esperada = QString::fromUtf8(c.mensagem);
    EXPECT_EQ(mensagens(), esperada.isEmpty() ? QStringList() : QStringList(esperada));
    // The printer was asked for its status once for the one label, even where the answer reported
    // a problem.
    EXPECT_EQ(impressora.respostas(), 1);
}

// Two flags at once give one message with a line for each, joined by a carriage return. The empty
// braces of ReadyIsSilent leave the flags at their defaults, which must mean a ready printer. The
// last argument takes the test name from nome, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Estados, SituacaoDaImpressora,
    ::testing::Values(
        CasoSituacao{"PaperOut", ui::Portuguese, {true, false, false, false, false},
                     "A impressora recebeu a etiqueta mas não pode imprimi-la:\rImpressora sem etiquetas"},
        CasoSituacao{"HeadOpenAndPaused", ui::Portuguese, {false, true, false, true, false},
                     "A impressora recebeu a etiqueta mas não pode imprimi-la:\rCabeça da impressora aberta\rImpressora em pausa"},
        CasoSituacao{"RibbonOutSpanish", ui::Spanish, {false, false, false, false, true},
                     "La impresora recibió la etiqueta pero no puede imprimirla:\rImpresora sin cinta"},
        CasoSituacao{"BufferFullEnglish", ui::English, {false, false, true, false, false},
                     "The printer received the label but cannot print it:\rPrinter receive buffer full"},
        CasoSituacao{"ReadyIsSilent", ui::English, {}, ""}),
    [](const auto& info) { return std::string(info.param.nome); });

// Why a printer did not take the label and the status bar's count follow the screen's language.
struct CasoIdioma {
    const char* nome;
    int idioma;
    // Selects both the mode of the fake printer and the address the job is given. SoEnvia switches
    // the status query off, and Recusa points the job at a port where nobody listens.
    enum { Imprime, SoEnvia, Recusa, NuncaLe } impressora;
    const char* motivo;        // the reason the message ends with; none when printed or sent
    QStringList barra;         // the status bar's texts of a label printed or sent
};

void PrintTo(const CasoIdioma& c, std::ostream* os) { *os << c.nome; }

class PortaNoIdioma : public GeraEtiquetaTest, public ::testing::WithParamInterface<CasoIdioma> {};

TEST_P(PortaNoIdioma, ReasonAndStatusBarFollowTheLanguage)
{
    const CasoIdioma& c = GetParam();
    layoutNovo(237, "select 'x' as t", "^XA^FD<<t>>^FS^XZ");
    // Finds a port that will refuse connections. A fake printer is started just to be given a free
    // port, and its number is taken from behind the last colon of the address. The printer is gone
    // when the block ends, so nothing listens there any more.
    int fechada = 0;
    {
        ImpressoraRede semNinguem;
        fechada = semNinguem.destino().section(':', -1).toInt();
    }
    // A refused case also gets a printer here, but its job is sent to the closed port instead.
    ImpressoraZebra impressora(c.impressora == CasoIdioma::NuncaLe ? ImpressoraZebra::Modo::NuncaLe
                               : c.impressora == CasoIdioma::SoEnvia ? ImpressoraZebra::Modo::SemSituacao
                                                                     : ImpressoraZebra::Modo::MantemAberta);
    const QString destino = c.impressora == CasoIdioma::Recusa ? QStringLiteral("tcp://127.0.0.1:%1").arg(fechada)
                            : c.impressora == CasoIdioma::SoEnvia ? impressora.destino() + "?status=0"
                                                                  : impressora.destino();
    QStatusBar barra;
    QStringList textos;
    QObject::connect(&barra, &QStatusBar::messageChanged, [&](const QString& t) { if (!t.isEmpty()) textos << t; });
    TEtiqueta e = trabalho(237, destino, 1);
    e.BarraStatus = &barra;
    ui::languageDispatcher().setActiveLanguage(c.idioma);
    executa(e);
    ui::languageDispatcher().setActiveLanguage(ui::Portuguese);
    // A case with a reason expects one failure message. Just its last line is compared, after the
    // final carriage return, since the text before it is not what this test is about. The status
    // bar texts are compared for printed and sent labels alone.
    if (*c.motivo) {
        ASSERT_EQ(mensagens().size(), 1) << mensagens().join("|").toStdString();
        EXPECT_TRUE(mensagens().first().endsWith(QLatin1Char('\r') + QString::fromUtf8(c.motivo))) << mensagens().first().toStdString();
    } else {
        EXPECT_TRUE(mensagens().isEmpty()) << mensagens().join("|").toStdString();
        EXPECT_EQ(textos, c.barra);
    }
}

// The closing status text depends on proof. A label whose printer answered counts as printed, and
// one sent with the status query off counts as sent.
INSTANTIATE_TEST_SUITE_P(
    Idiomas, PortaNoIdioma,
    ::testing::Values(
        CasoIdioma{"PrintedSpanish", ui::Spanish, CasoIdioma::Imprime, "", {"Etiquetas : 1 de 1", "Etiquetas Impresas: 1 de 1"}},
        CasoIdioma{"SentEnglish", ui::English, CasoIdioma::SoEnvia, "", {"Labels : 1 of 1", "Labels Sent: 1 of 1"}},
        CasoIdioma{"RefusedPortuguese", ui::Portuguese, CasoIdioma::Recusa, "conexão recusada pela impressora", {}},
        CasoIdioma{"RefusedSpanish", ui::Spanish, CasoIdioma::Recusa, "conexión rechazada por la impresora", {}},
        CasoIdioma{"RefusedEnglish", ui::English, CasoIdioma::Recusa, "connection refused by the printer", {}},
        CasoIdioma{"NeverReadsSpanish", ui::Spanish, CasoIdioma::NuncaLe, "la impresora no informó su estado en 5 s", {}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(GeraEtiquetaTest, PrinterThatKeepsTheConnectionOpenCostsOnlyTheStatusRoundTrip)
{
    // Every row of the statement becomes a label of its own, so a quantity of 1 with six rows
    // sends six labels.
    layoutNovo(234, "select g as t from generate_series(1, 6) g", "^XA^FD<<t>>^FS^XZ");
    ImpressoraRede impressora;
    QStatusBar barra;
    QStringList textos;
    QObject::connect(&barra, &QStatusBar::messageChanged, [&](const QString& t) { if (!t.isEmpty()) textos << t; });
    TEtiqueta e = trabalho(234, impressora.destino(), 1);
    e.BarraStatus = &barra;
    executa(e);
    EXPECT_TRUE(mensagens().isEmpty()) << mensagens().join("|").toStdString();
    // Each label proved by its answer, its connection ended by the station: the printer ends none.
    EXPECT_EQ(impressora.respostas(), 6);
    EXPECT_EQ(impressora.conexoes().size(), 6);
    // The status bar counts the quantity asked for, not the rows, and so ends at 1 de 1 after six
    // labels.
    EXPECT_EQ(textos.last(), "Etiquetas Impressas: 1 de 1");
}

TEST_F(GeraEtiquetaTest, PrinterWithoutStatusGetsTheLabelSentNeverPrinted)
{
    layoutNovo(235, "select 'x' as t", "^XA^FD<<t>>^FS^XZ");
    ImpressoraZebra impressora(ImpressoraZebra::Modo::SemSituacao);
    QStatusBar barra;
    QStringList textos;
    QObject::connect(&barra, &QStatusBar::messageChanged, [&](const QString& t) { if (!t.isEmpty()) textos << t; });
    // The ?status=0 at the end of the address tells the job not to ask this printer for its
    // status. With no answer to rely on, the bar says Enviadas instead of Impressas.
    TEtiqueta e = trabalho(235, impressora.destino() + "?status=0", 1);
    e.BarraStatus = &barra;
    executa(e);
    EXPECT_TRUE(mensagens().isEmpty()) << mensagens().join("|").toStdString();
    EXPECT_EQ(textos, (QStringList{"Etiquetas : 1 de 1", "Etiquetas Enviadas: 1 de 1"}));
}

TEST_F(GeraEtiquetaTest, CharactersTheCodePageLacksArePrintedVisiblyAndReportedOnce)
{
    layoutNovo(236, "select 'Ł' || g as t from generate_series(1, 2) g", "^XA^CI27^FD<<t>>^FS^XZ");
    ImpressoraRede impressora;
    executa(trabalho(236, impressora.destino(), 1));
    // The character set chosen by ^CI27 has no Ł, so a question mark takes its place and the rest
    // of the value is kept. Both labels are affected, yet the message comes once for the job.
    EXPECT_EQ(impressora.conexoes(), (QList<QByteArray>{"^XA^CI27^FD?1^FS^XZ\r\n", "^XA^CI27^FD?2^FS^XZ\r\n"}));
    EXPECT_EQ(mensagens(), QStringList(QString::fromUtf8("A página de código da etiqueta não tem os caracteres Ł; eles foram impressos como \"?\".")));
}

TEST_F(GeraEtiquetaTest, TenJobsAtOnceReachThePrinterOneAfterTheOther)
{
    // The badge puts the job's name into its labels, so the bytes that reach the printer tell
    // which job sent them.
    layoutNovo(240, "select :CRACHA || '-' || g as t from generate_series(1, 3) g", "^XA^FD<<t>>^FS^XZ");
    ImpressoraRede impressora;
    for (int j = 0; j < 10; ++j) {
        TEtiqueta e = trabalho(240, impressora.destino());
        e.cracha = QStringLiteral("J%1").arg(j);
        TGeraEtiquetaTesteira::CriarEtq(e, false);
    }
    ASSERT_TRUE(aguardaEtiquetas(60000));
    const QList<QByteArray> recebidos = impressora.conexoes();
    // Ten jobs of three rows each, with one connection for each label.
    ASSERT_EQ(recebidos.size(), 30);
    QStringList trabalhos;
    for (int i = 0; i < recebidos.size(); ++i) {
        // The order in which the jobs get the lock is not fixed, so the pattern accepts any job
        // name and the checks below look only at groups of three. Connection 4, for example, must
        // be label 4 % 3 + 1 = 2 of the same job as connection 3.
        const QRegularExpressionMatch m = QRegularExpression("^\\^XA\\^FD(J\\d)-(\\d)\\^FS\\^XZ\r\n$").match(QString::fromLatin1(recebidos[i]));
        ASSERT_TRUE(m.hasMatch()) << recebidos[i].toStdString();
        EXPECT_EQ(m.captured(2).toInt(), i % 3 + 1);      // labels of a job come whole and in order
        if (i % 3 == 0) trabalhos << m.captured(1);
        else EXPECT_EQ(m.captured(1), trabalhos.last()); // never another job's label in between
    }
    trabalhos.sort();
    EXPECT_EQ(trabalhos.size(), 10);
    // Returns how many entries it removed. Zero means that ten different jobs came through, with
    // none printed twice.
    EXPECT_EQ(trabalhos.removeDuplicates(), 0);
}

TEST_F(GeraEtiquetaTest, NewKindParametersComeFromTheJob)
{
    layoutNovo(250, "select to_char(:DATA, 'DD/MM/YYYY') || '|' || :EMPRESA || '|' || :LOTE_EXTRA || '|' || :EMPRESA_CONECTADA as t",
               "<<t>>");
    // Extra parameters are given as rows of name and value. The row has to be posted before the
    // job reads the table.
    db::MemoryTable adicionais({{"parametro", db::FieldType::String}, {"valor", db::FieldType::String}});
    adicionais.open();
    adicionais.append();
    adicionais.fieldByName("parametro").setValue("LOTE_EXTRA");
    adicionais.fieldByName("valor").setValue("L77");
    adicionais.post();
    const QString f = arquivo("param.prn");
    TEtiqueta e = trabalho(250, f, 2);
    e.dataProducao = QDateTime(QDate(2026, 5, 6), QTime(0, 0));
    e.codigoEmpresa = 1;
    e.codigoProduto = "PROD-9";
    // The job holds a pointer to this local table, so the test must wait for the job before the
    // table goes out of scope.
    e.Q_ParametrosAdicionais = &adicionais;
    // Internal-label mode: the job runs once and EMPRESA carries the product code.
    TGeraEtiquetaTesteira::CriarEtq(e, true);
    ASSERT_TRUE(aguardaEtiquetas());
    // One line although the quantity is 2. The date was passed as a date, since to_char formats it
    // in the statement, and the last value is the connected company.
    EXPECT_EQ(linhas(f), QStringList{"06/05/2026|PROD-9|L77|1"});
    // Outside it, the extra parameters are not taken and EMPRESA is the company.
    QFile::remove(f);
    executa(e);
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_EQ(mensagens().last(), "Parâmetro (LOTE_EXTRA) informado no SQL do Layout de Etiqueta (250) não previsto na Rotina de Impressão");
}

// Old-kind layouts have no template. Their text is put together from records, each made of fields
// that are either fixed text or a column of the layout's statement. A test stores the layout
// first, then its records, then their fields, each naming the one before by id.
class LayoutAntigoTest : public GeraEtiquetaTest {
protected:
    // The values go in through chained arg calls, so sql must not contain a percent sign followed
    // by a digit, which a later call would fill in.
    void layoutAntigo(int id, const QString& sql, bool ativo = true)
    {
        tdb.exec(QStringLiteral("insert into vorta_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout)"
                                " values (%1, 'antigo %1', '%2', %3, 0)").arg(id).arg(QString(sql).replace("'", "''")).arg(ativo ? 1 : 0));
    }
    // ordem places the record within the lines of one row. The tests that depend on padded field
    // widths set fixo.
    void registro(int idRegistro, int layout, int ordem, bool fixo)
    {
        tdb.exec(QStringLiteral("insert into vorta_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo)"
                                " values (%1, %2, %3, %4)").arg(idRegistro).arg(layout).arg(ordem).arg(fixo ? 1 : 0));
    }
    // Type C prints conteudo as it stands, and type V prints the column that conteudo names. A
    // null formato is stored as SQL null. Quotes in conteudo are not doubled here, so it must not
    // contain any.
    void campo(int idRegistro, int ordem, const char* tipo, const char* formato, int tamanho, const char* conteudo, int elimina = 0)
    {
        tdb.exec(QStringLiteral("insert into vorta_ven.layout_exp_campo (id_layout_exp_registro, ordem, tipo, formato, tamanho, conteudo,"
                                " elimina_espaco_vazio) values (%1, %2, '%3', %4, %5, '%6', %7)")
                     .arg(idRegistro).arg(ordem).arg(QLatin1String(tipo))
                     .arg(formato ? "'" + QString::fromLatin1(formato) + "'" : QStringLiteral("null"))
                     .arg(tamanho).arg(QString::fromUtf8(conteudo)).arg(elimina));
    }
};

TEST_F(LayoutAntigoTest, OneRecordOfThreeFieldsIsOneLineWithCommaDecimals)
{
    layoutAntigo(301, "select 12.5 as peso, timestamp '2026-03-04 00:00:00' as data where CAST(:NUMERO_CAIXA AS text) is not null");
    registro(3011, 301, 1, true);
    campo(3011, 1, "C", nullptr, 5, "PESO:");
    campo(3011, 2, "V", "9990D00", 8, "peso");
    campo(3011, 3, "V", "DD/MM/YYYY", 10, "data");
    const QString f = arquivo("antigo.prn");
    TEtiqueta e = trabalho(301, f);
    e.numeroCaixa = "ISENTO";
    executa(e);
    // Fixed widths: 5, 8 and 10 characters.
    EXPECT_EQ(conteudo(f), "PESO:12,50   04/03/2026\r\n");
    EXPECT_TRUE(mensagens().isEmpty()) << mensagens().join('|').toStdString();
    // Printing also records when the layout was last used. The insert above left that column out.
    EXPECT_EQ(scalar("select data_utilizacao is not null from vorta_ven.layout_exp where id_layout_exp = 301"), "t");
}

TEST_F(LayoutAntigoTest, RecordsOfEachRowComeInRecordOrder)
{
    // Lines of the temporary file: record 1 and 2 of row 1, then of row 2.
    tdb.exec("insert into vorta_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout) values"
             " (302, 'antigo', 'select g as n from generate_series(1, 2) g', 1, 0)");
    registro(3021, 302, 1, false);
    registro(3022, 302, 2, false);
    campo(3021, 1, "C", nullptr, 0, "A");
    campo(3021, 2, "V", "0", 0, "n");
    campo(3022, 1, "C", nullptr, 0, "B");
    campo(3022, 2, "V", "0", 0, "n");
    // Goes through the export functions step by step, because the port receives the lines already
    // joined and could not show where each one ends.
    db::Connection& c = db::dataBase();
    db::Query dados(&c);
    dados.setSql("select g as n from generate_series(1, 2) g");
    dados.open();
    QString select;
    QVector<bool> deValor;
    // A flag is added only when the field really became a column, which keeps deValor in step with
    // the columns of the select. If they drifted apart, fixed text would be taken for a value and
    // the other way round.
    for (const CampoLayout& cl : CamposLayout(c, 302))
        if (AcrescentaColuna(select, MontarCampoLayout(cl, dados))) deValor << CampoDeValor(cl);
    const LinhasExportacao r = ExecutaExportacao(c, SqlExportacao(select, dados.sqlText()), {});
    QStringList todas;
    for (const QStringList& l : r.linhas) todas += LinhasDoRegistro(r.nomes, l, deValor, LinguagemLayout::Linhas);
    // Two rows with two records each give four lines, row by row. The blank in A 1 is the place
    // that to_char keeps for the sign with the format 0.
    EXPECT_EQ(todas, (QStringList{"A 1", "B 1", "A 2", "B 2"}));

    // The port gets the file's lines joined, as one text.
    const QString f = arquivo("registros.prn");
    executa(trabalho(302, f));
    EXPECT_EQ(conteudo(f), "A 1B 1A 2B 2\r\n");
}

TEST_F(LayoutAntigoTest, NoRowsReportsTheParametersAndPrintsNothing)
{
    // The job has badge C123 and band 2, so neither condition holds and the statement returns no
    // row. The message then lists the parameters the statement used, with their values and their
    // number.
    layoutAntigo(303, "select 1 as n where :CRACHA = 'nenhum' and :BANDA = 9");
    registro(3031, 303, 1, true);
    campo(3031, 1, "V", "0", 3, "n");
    const QString f = arquivo("semlinhas.prn");
    TEtiqueta e = trabalho(303, f);
    e.cracha = "C123";
    e.banda = 2;
    executa(e);
    EXPECT_FALSE(QFile::exists(f));
    ASSERT_EQ(mensagens().size(), 1);
    EXPECT_EQ(mensagens()[0], "Etiqueta não impressa, faça a pesagem novamente.Layout (303) ! Parametros: CRACHA = C123\rBANDA = 2\r"
                              "Total parametros: 2");
}

TEST_F(LayoutAntigoTest, InactiveLayoutAndUnknownParameterAreReported)
{
    layoutAntigo(304, "select 1 as n", false);
    layoutAntigo(305, "select 1 as n where :OUTRO = 1");
    const QString f = arquivo("inativo.prn");
    executa(trabalho(304, f));
    executa(trabalho(305, f));
    EXPECT_FALSE(QFile::exists(f));
    const QStringList m = mensagens();
    // The inactive layout accounts for two messages, its own notice and the general print error.
    // The unknown parameter adds the third, worded by the database layer.
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m[0], "O Layout Informado(304) encontra-se inativo! Por favor, verifique!");
    EXPECT_TRUE(m[1].startsWith("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r304 - antigo 304!")) << m[1].toStdString();
    EXPECT_TRUE(m[2].endsWith("No value for parameter 'OUTRO'")) << m[2].toStdString();
}

TEST_F(LayoutAntigoTest, FieldNamingAColumnTheStatementLacksStopsTheLabel)
{
    layoutAntigo(309, "select 'x' as t");
    registro(3091, 309, 1, true);
    campo(3091, 1, "V", nullptr, 1, "t");
    // Inserted directly because campo does not fill the nome column, and the message has to call
    // the field by that name. The first field is valid, which shows that a label is not printed
    // with just the fields that can be read.
    tdb.exec("insert into vorta_ven.layout_exp_campo (id_layout_exp_registro, ordem, tipo, tamanho, conteudo, nome)"
             " values (3091, 2, 'V', 17, 'codigo_barras', 'CODIGO_BARRAS')");
    const QString f = arquivo("semcoluna.prn");
    executa(trabalho(309, f));
    EXPECT_FALSE(QFile::exists(f));
    ASSERT_EQ(mensagens().size(), 1);
    EXPECT_TRUE(mensagens()[0].endsWith("O campo CODIGO_BARRAS do Layout de Etiqueta lê a coluna codigo_barras, que o comando SQL não "
                                        "retorna. Por favor verifique."))
        << mensagens()[0].toStdString();
}

TEST_F(LayoutAntigoTest, ZplLayoutValuesStayText)
{
    layoutAntigo(310, "select 'A^XZ~JA_1' as t, 'ok' as u");
    registro(3101, 310, 1, false);
    campo(3101, 1, "C", nullptr, 0, "^XA^FO10,10^FD");
    campo(3101, 2, "V", nullptr, 0, "t");
    campo(3101, 3, "C", nullptr, 0, "^FS^FO10,60^FD");
    campo(3101, 4, "V", nullptr, 0, "u");
    campo(3101, 5, "C", nullptr, 0, "^FS^XZ");
    const QString f = arquivo("antigozpl.prn");
    executa(trabalho(310, f));
    // In a value, ^ becomes _5E, ~ becomes _7E and _ becomes _5F, and ^FH is put before that field
    // so the printer reads them back as characters. Unescaped, the ^XZ inside the value would end
    // the label early. The value ok needs none of this and gets no ^FH. The layout's own commands
    // in the fixed fields stay as they are.
    EXPECT_EQ(conteudo(f), "^XA^FO10,10^FH^FDA_5EXZ_7EJA_5F1^FS^FO10,60^FDok^FS^XZ\r\n");
    EXPECT_TRUE(mensagens().isEmpty()) << mensagens().join('|').toStdString();
}

TEST_F(LayoutAntigoTest, TakenFileNameGetsTheTimeAndIsNotOverwritten)
{
    layoutAntigo(306, "select 'novo' as t");
    registro(3061, 306, 1, true);
    campo(3061, 1, "V", nullptr, 4, "t");
    const QString pastaVorta = QDir::tempPath() + "/VORTA/";
    QDir().mkpath(pastaVorta);
    // The unique part keeps the name clear of files left in this shared folder by other runs.
    const QString ocupado = pastaVorta + "etiqueta_OCUPADO-" + QUuid::createUuid().toString(QUuid::Id128);
    {
        QFile o(ocupado);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write("antigo");
    }
    const QString f = arquivo("ocupado.prn");
    TEtiqueta e = trabalho(306, f);
    e.numeroCaixa = "ISENTO";
    // The temporary file is named after the box number. Taking the part behind etiqueta_ makes the
    // job want exactly the name that is already in use.
    e.numeroCaixa = ocupado.section("etiqueta_", 1);
    executa(e);
    EXPECT_EQ(conteudo(f), "novo\r\n");
    EXPECT_EQ(conteudo(ocupado), "antigo");
    // The pattern asks for at least one more character after the taken name. It finds a file with
    // the time added that the job failed to delete, but not the occupied file itself.
    const QStringList sobras = QDir(pastaVorta).entryList({"etiqueta_" + e.numeroCaixa + "?*"}, QDir::Files);
    EXPECT_TRUE(sobras.isEmpty()) << sobras.join(',').toStdString();
    QFile::remove(ocupado);
}

TEST_F(LayoutAntigoTest, SpoolJobGoesToTheCurrentPrinterWithoutTheLock)
{
    CupsPrivado cups({"Etiquetadora"}, "Etiquetadora");
    io::setCurrentPrinter("Etiquetadora");
    layoutAntigo(307, "select 'ZPL' as t");
    registro(3071, 307, 1, true);
    campo(3071, 1, "V", nullptr, 3, "t");
    TEtiqueta e = trabalho(307, QString());
    e.usaSpoolImpressora = true;
    TravaEtiquetas().lock();   // a port job holding the lock does not hold up a spool job
    TGeraEtiquetaTesteira::CriarEtq(e, false);
    // Kept in a variable so that the lock is released before the assertion. An assertion that
    // failed first would leave the test with the lock still held.
    const bool terminou = aguardaEtiquetas(15000);
    TravaEtiquetas().unlock();
    ASSERT_TRUE(terminou);
    const QList<QByteArray> jobs = cups.trabalhos(1);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0], "ZPL\r\n");
}

TEST_F(LayoutAntigoTest, ClassificationPrintMarksTheSlaughterRecord)
{
    const QString registroId = scalar("select id_registro_abate from vorta_pec.registro_abate where cracha is not null order by 1 limit 1");
    const QString cracha = scalar("select cracha from vorta_pec.registro_abate where id_registro_abate = " + registroId);
    const QString data = scalar("select to_char(data_abate, 'YYYY-MM-DD') from vorta_pec.registro_abate where id_registro_abate = " + registroId);
    // Clears the marks on all records, so those found later were set by the jobs below.
    tdb.exec("update vorta_pec.registro_abate set imprimiu = 0, segunda_via = 0");
    layoutAntigo(308, "select 'x' as t");
    registro(3081, 308, 1, true);
    campo(3081, 1, "V", nullptr, 1, "t");
    TEtiqueta e = trabalho(308, arquivo("marca.prn"));
    e.setaImpressaoClassificacaoFinalRastreabilidade = true;
    e.cracha = cracha;
    e.dataAbate = QDateTime::fromString(data, "yyyy-MM-dd");
    e.codigoEmpresa = 1;
    executa(e);
    // The job marks records by the first four characters of the badge together with the day and
    // the company, so more than one record can match. bool_and requires the mark on all of them,
    // and it yields null rather than true if none match.
    const QString alvo = "from vorta_pec.registro_abate where substr(cracha, 1, 4) = substr('" + cracha
        + "', 1, 4) and data_abate = date '" + data + "' and codigo_empresa = 1";
    EXPECT_EQ(scalar("select bool_and(imprimiu = 1) " + alvo), "t");
    EXPECT_EQ(scalar("select bool_or(segunda_via = 1) " + alvo), "f");
    // A second copy of printed labels marks the copy and who asked for it.
    e.seta2ViaImpressa = true;
    executa(e);
    EXPECT_EQ(scalar("select bool_and(segunda_via = 1 and usuario_segunda_via = '" + role + "') " + alvo), "t");
}

TEST_F(GeraEtiquetaTest, ModuleEndingWhileAJobRunsEndsTheJob)
{
    // Two rows for each of five labels would make ten connections. Fewer than ten show that the
    // job stopped early instead of running to its end.
    layoutNovo(260, "select g as t from generate_series(1, 2) g", "<<t>>");
    ImpressoraRede impressora;
    TGeraEtiquetaTesteira::CriarEtq(trabalho(260, impressora.destino(), 5), false);
    LibExit();   // the host unloads the module without waiting for the job
    ASSERT_TRUE(aguardaEtiquetas(10000));
    EXPECT_LT(impressora.conexoes().size(), 10);
    // Brings the module back up and gives it its database connection again, in that order, for the
    // tests that follow in the same process.
    ModuleStartup();
    DBSync(nullptr, host, nullptr);
}
