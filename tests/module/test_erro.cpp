/*
 * Exercises the translation of errors into what the user reads, against a real database session. A
 * test raises or invents an error, hands it to F_Erro.Translate and reads the open dialog from
 * inside a scripted modal handler, so nobody has to click. Expected texts are either literals or
 * the answer of the server's own wording function, asked over a second connection. A text holding
 * CTB_ONLINE takes another path: the inconsistencies of the session are recorded, listed in their
 * own screen if there are some, then cleared. Wrappers around the two server routines note their
 * calls, which is how the tests check that order.
 */
#include "module/U_Erro.h"
#include "module/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Screenshot.h"
#include "tests/module/test_erro_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// F_Erro is a member, so a new dialog is built for each test before SetUp registers the
// "Data_Base" alias. Its constructor therefore cannot count on the database; the connection is
// there once Translate is called.
class ErroTest : public testsupport::ModuleSessionTest {
protected:
    // The error the server raises for a label layout that does not exist.
    db::DbError serverError()
    {
        // Runs on conn, the session behind "Data_Base", so the error is of the same kind the
        // module would catch. Layout -1 is the missing one.
        db::Query q(&conn);
        q.setSql(QStringLiteral("select vorta_ven.pkg_layout_exp_setar_data_utilizacao(-1)"));
        try {
            q.open();
        } catch (const db::DbError& e) {
            return e;
        }
        // ADD_FAILURE does not leave the function, as a fatal assertion would have to, so an empty
        // error is returned and the caller's own checks decide how far the test goes.
        ADD_FAILURE() << "the server accepted a layout that does not exist";
        return db::DbError(QString());
    }

    // The server function's wording for a text, asked on a connection of its own.
    QString wordingOf(const QString& technical)
    {
        // A second connection gives an answer that does not depend on the tested session or on the
        // state of its transaction.
        PGconn* c = tdb.connect();
        // Keeps the UTF-8 bytes alive until PQexecParams has returned, since values holds a bare
        // pointer into them.
        const QByteArray text = technical.toUtf8();
        // An empty text is sent as SQL NULL, not as ''.
        const char* values[] = {technical.isEmpty() ? nullptr : text.constData()};
        PGresult* r = PQexecParams(c, "select vorta.pkg_erro_mensagem_erro($1::text)", 1, nullptr, values,
                                   nullptr, nullptr, 0);
        // The text is copied out before PQclear frees it. A NULL answer arrives as an empty
        // string, which callers can test with isEmpty.
        const QString out = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
        PQfinish(c);
        return out;
    }

    // Shows an error and returns what the dialog showed.
    QString translate(const QString& technical)
    {
        QString shown;
        // The memo is read while the dialog is on show. If no dialog opens, shown stays empty and
        // a comparison with a real wording fails.
        script.onModal([&](QDialog* d) {
            shown = static_cast<TF_Erro*>(d)->Memo1->toPlainText();
            return int(QDialog::Accepted);
        });
        F_Erro.Translate(technical);
        return shown;
    }

    // Every call of the two accounting routines is noted in order.
    void logAccountingCalls()
    {
        // The serial column gives the order of the calls, which accountingCalls relies on.
        tdb.exec(QStringLiteral("CREATE TABLE public.chamadas (seq serial, rotina text)"));
        for (const char* r : {"grava_inconsistencia", "zera_inconsistencia"}) {
            const QString name = QStringLiteral("vorta_fis.pkg_inconsistencia_contabil_%1").arg(r);
            // The real routine steps aside and a wrapper takes its name, so the module calls the
            // wrapper without knowing. For "grava_inconsistencia" the real one becomes
            // pkg_inconsistencia_contabil_grava_inconsistencia_real. RENAME TO takes a name
            // without schema, hence the name written out again.
            tdb.exec(QStringLiteral("ALTER FUNCTION %1() RENAME TO pkg_inconsistencia_contabil_%2_real").arg(name, r));
            // The note is written before the real routine runs, in the same transaction. If that
            // routine raises an error, the note is rolled back with it.
            tdb.exec(QStringLiteral("CREATE FUNCTION %1() RETURNS void LANGUAGE plpgsql AS $$ BEGIN"
                                    " INSERT INTO public.chamadas (rotina) VALUES ('%2');"
                                    " PERFORM %1_real(); END $$").arg(name, r));
        }
    }
    QString accountingCalls()
    {
        // string_agg over no rows gives NULL; coalesce makes it an empty text, meaning no calls.
        // Asking in the module's session also shows notes that are not committed yet.
        return sessionScalar(QStringLiteral("select coalesce(string_agg(rotina, ',' order by seq), '') from public.chamadas"));
    }
    void registerInconsistency(int chave, const QString& descricao)
    {
        // Has to run in the module's session, because pending rows are kept by session id. The key
        // is used twice: 11 gives chave 11 and document DOC-11.
        sessionExec(QStringLiteral("select vorta_fis.pkg_inconsistencia_contabil_registra_inconsistencia("
                                   "1, '2026-12-10', %1, 'NF SAIDA', 'DOC-%1', '%2')").arg(chave).arg(descricao));
    }

    // Declared before F_Erro, so it exists before the dialog is built and is destroyed after it.
    ui::ScriptedInteraction script;
    TF_Erro F_Erro;
};

} // namespace

TEST_F(ErroTest, ShowsTheServersWordingAndKeepsTheTechnicalText)
{
    const db::DbError error = serverError();
    // Fatal on purpose: with another error the wording expected below would mean nothing.
    ASSERT_TRUE(error.message().contains(QStringLiteral("VORTA-20301")));
    QString shown;
    script.onModal([&](QDialog* d) {
        auto* dialog = static_cast<TF_Erro*>(d);
        shown = dialog->Memo1->toPlainText();
        ui::saveScreenshot(dialog, QStringLiteral("TF_Erro"));
        return int(QDialog::Accepted);
    });

    F_Erro.Translate(error);

    // A literal rather than wordingOf, so the server's sentence is pinned too: the code
    // VORTA-20301 stays in the technical text and is not shown.
    EXPECT_EQ(shown, QStringLiteral("Layout de etiqueta -1 não cadastrado."));
    EXPECT_EQ(F_Erro.sMensagemTecnica, error.message());
    ASSERT_EQ(script.records().size(), 1);
    EXPECT_EQ(script.records()[0].kind, ui::MessageKind::Modal);
    EXPECT_EQ(script.records()[0].title, QStringLiteral("Mensagem"));
    EXPECT_EQ(script.records()[0].dialogClass, QStringLiteral("TF_Erro"));
}

// Covers a constraint violation, a plain text from outside the database, a text with an
// Oracle-style code and an empty text. The dialog must show exactly what the function answers to
// each.
TEST_F(ErroTest, EveryTextIsWordedByTheServerFunction)
{
    const QString cases[] = {
        QStringLiteral("ERROR:  duplicate key value violates unique constraint \"pk_empresa\""),
        QStringLiteral("falha de comunicação com a balança"),
        QStringLiteral("ORA-20010: Carcaça já pesada"),
        QString(),
    };
    for (const QString& technical : cases) {
        const QString expected = wordingOf(technical);
        // An empty expectation would also match a dialog that did not open, so it stops the test.
        ASSERT_FALSE(expected.isEmpty()) << technical.toStdString();
        EXPECT_EQ(translate(technical), expected) << technical.toStdString();
        EXPECT_EQ(F_Erro.sMensagemTecnica, technical);
    }
    // Each showing replaces what the last one showed.
    EXPECT_EQ(script.records().size(), 4);
}

// Goes in as a standard exception. The accented "não" coming back intact shows that the bytes of
// what() are read as UTF-8.
TEST_F(ErroTest, ErrorsOutsideTheDatabaseAreTranslatedByTheirMessage)
{
    const std::runtime_error error("Porta COM9 não encontrada");
    QString shown;
    script.onModal([&](QDialog* d) {
        shown = static_cast<TF_Erro*>(d)->Memo1->toPlainText();
        return int(QDialog::Accepted);
    });
    F_Erro.Translate(error);
    EXPECT_EQ(shown, wordingOf(QStringLiteral("Porta COM9 não encontrada")));
    EXPECT_EQ(F_Erro.sMensagemTecnica, QStringLiteral("Porta COM9 não encontrada"));
}

TEST_F(ErroTest, SilentAbortShowsNothing)
{
    F_Erro.Translate(db::Abort());
    EXPECT_TRUE(script.records().isEmpty());
}

TEST_F(ErroTest, WhenTheServerCannotWordTheErrorTheTechnicalTextIsShown)
{
    const QString technical = QStringLiteral("ERROR:  relation \"x\" does not exist");
    struct Case {
        const char* name;
        std::function<void()> breakIt;
    };
    // The breakages pile up, as nothing is repaired between rounds: the function dropped in the
    // second case is still gone in the third and fourth. A new case inherits the state left by
    // those before it.
    const Case cases[] = {
        {"no wording", [&] {
             // PostgreSQL refuses to replace a function if its return type or parameter name
             // changes, so both must match the existing one.
             tdb.exec(QStringLiteral("CREATE OR REPLACE FUNCTION vorta.pkg_erro_mensagem_erro(p_mensagem text) RETURNS text"
                                     " LANGUAGE sql AS 'select null::text'"));
         }},
        {"function missing", [&] { tdb.exec(QStringLiteral("DROP FUNCTION vorta.pkg_erro_mensagem_erro(text)")); }},
        {"transaction already failed", [&] {
             // After the division by zero PostgreSQL rejects further statements in this
             // transaction, so the session cannot be asked for a wording.
             conn.startTransaction();
             EXPECT_THROW(conn.exec(QStringLiteral("select 1/0")), db::DbError);
         }},
        {"no database", [&] { db::unregisterAlias(QStringLiteral("Data_Base")); }},
    };
    for (const Case& c : cases) {
        c.breakIt();
        EXPECT_EQ(translate(technical), technical) << c.name;
        EXPECT_EQ(F_Erro.sMensagemTecnica, technical) << c.name;
    }
    EXPECT_EQ(script.records().size(), 4) << "the dialog shows in every case";
    // Puts back what the last two cases took away: the alias is registered again and the failed
    // transaction ended before TearDown closes the connection.
    db::registerAlias(QStringLiteral("Data_Base"), &conn);
    conn.rollback();
}

TEST_F(ErroTest, CopiesShownAndTechnicalTextsToTheClipboard)
{
    const db::DbError error = serverError();
    script.onModal([&](QDialog* d) {
        // Triggers the menu action while the dialog is open. The clipboard is read after Translate
        // returns, so the copied text must outlast the dialog's showing.
        static_cast<TF_Erro*>(d)->Copiarinformaestcnicas1->trigger();
        return int(QDialog::Accepted);
    });
    F_Erro.Translate(error);
    const QString expected = QStringLiteral("****** Mensagem Exibida ******\n"
                                            "Layout de etiqueta -1 não cadastrado.\n"
                                            "\n"
                                            "****** Mensagem Técnica ******\n")
        + error.message() + QStringLiteral("\n");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

TEST_F(ErroTest, DialogLayoutAndItsWaysOut)
{
    EXPECT_EQ(F_Erro.size(), QSize(479, 208));
    EXPECT_TRUE(F_Erro.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(F_Erro.SpeedButton1->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(F_Erro.Memo1->isReadOnly());
    EXPECT_EQ(F_Erro.Copiarinformaestcnicas1->text(), QStringLiteral("Copiar informações técnicas"));
    EXPECT_EQ(F_Erro.Fechar1->text(), QStringLiteral("Fechar"));

    // Enter is sent to the memo, not to the button, so it must close the dialog even with the
    // focus in the read-only text.
    const struct { const char* name; std::function<void(TF_Erro*)> close; } ways[] = {
        {"OK button", [](TF_Erro* d) { QTest::mouseClick(d->SpeedButton1, Qt::LeftButton); }},
        {"Enter", [](TF_Erro* d) { QTest::keyClick(d->Memo1, Qt::Key_Return); }},
        {"Fechar", [](TF_Erro* d) { d->Fechar1->trigger(); }},
    };
    for (const auto& way : ways) {
        bool stillOpenAfterEsc = false, closed = false;
        // Esc comes first and must leave the dialog open; then the way under test must close it.
        // Both states are noted inside the handler, as the dialog is closed by the time Translate
        // returns.
        script.onModal([&](QDialog* d) {
            auto* dialog = static_cast<TF_Erro*>(d);
            QTest::keyClick(dialog->Memo1, Qt::Key_Escape);
            stillOpenAfterEsc = dialog->isVisible();
            way.close(dialog);
            closed = !dialog->isVisible();
            // Returns the result set by the close itself, not a constant, so the Accepted check
            // below speaks for the way used.
            return dialog->result();
        });
        F_Erro.Translate(QStringLiteral("qualquer"));
        EXPECT_TRUE(stillOpenAfterEsc) << way.name;
        EXPECT_TRUE(closed) << way.name;
        EXPECT_EQ(F_Erro.result(), QDialog::Accepted) << way.name;
    }
}

// ---- on-line accounting errors

TEST_F(ErroTest, AccountingErrorWithoutInconsistenciesShowsNothingAndRunsBothBlocks)
{
    // The wrappers must be in place before Translate. With nothing registered both routines still
    // run, but no screen opens and the technical text stays empty.
    logAccountingCalls();
    F_Erro.Translate(QStringLiteral("ERROR:  ORA-20500: CTB_ONLINE lançamento sem conta"));
    EXPECT_TRUE(script.records().isEmpty());
    EXPECT_EQ(accountingCalls(), QStringLiteral("grava_inconsistencia,zera_inconsistencia"));
    EXPECT_TRUE(F_Erro.sMensagemTecnica.isEmpty());
}

TEST_F(ErroTest, AccountingErrorShowsTheInconsistenciesThenClearsThem)
{
    logAccountingCalls();
    registerInconsistency(11, QStringLiteral("Conta contábil não informada"));
    registerInconsistency(12, QStringLiteral("Centro de custo inativo"));
    // No model reports -1 rows, so this value surviving means the handler did not run.
    int rows = -1;
    QString total, title;
    script.onModal(QStringLiteral("TF_ProcessarContabilizacaoInconsistencia"), [&](QDialog* d) {
        auto* screen = static_cast<TF_ProcessarContabilizacaoInconsistencia*>(d);
        rows = screen->cxGrid1->model()->rowCount();
        total = screen->lblTotal->text();
        title = screen->windowTitle();
        // Clearing earlier would take the rows away while the user is still reading them.
        EXPECT_EQ(accountingCalls(), QStringLiteral("grava_inconsistencia")) << "cleared only after the screen";
        ui::saveScreenshot(screen, QStringLiteral("TF_ProcessarContabilizacaoInconsistencia_CTB_ONLINE"));
        // Rejected shows that the clearing does not depend on the screen being accepted.
        return int(QDialog::Rejected);
    });

    F_Erro.Translate(QStringLiteral("ERROR:  CTB_ONLINE"));

    EXPECT_EQ(rows, 2);
    EXPECT_EQ(total, QStringLiteral("Total:2"));
    EXPECT_EQ(title, QStringLiteral("Inconsistências Contábeis"));
    ASSERT_EQ(script.records().size(), 1) << "no error dialog on this path";
    EXPECT_EQ(script.records()[0].dialogClass, QStringLiteral("TF_ProcessarContabilizacaoInconsistencia"));
    EXPECT_EQ(accountingCalls(), QStringLiteral("grava_inconsistencia,zera_inconsistencia"));
    // Both places must be empty: the view the screen reads and the pending rows of this session.
    EXPECT_EQ(sessionScalar(QStringLiteral("select count(*) from vorta_fis.inconsistencia_contabilizacao")), "0");
    EXPECT_EQ(sessionScalar(QStringLiteral("select count(*) from vorta_fis.inconsistencia_contabil_pendente"
                                           " where sessao = vorta.sessao_id()")), "0");
}

TEST_F(ErroTest, ErrorWhileTheInconsistenciesShowStillClearsThemAndGoesOn)
{
    logAccountingCalls();
    registerInconsistency(21, QStringLiteral("Histórico padrão ausente"));
    // Stands for a failure while the screen is open. The return type is spelled out because a body
    // that only throws would be deduced as void.
    script.onModal(QStringLiteral("TF_ProcessarContabilizacaoInconsistencia"), [](QDialog*) -> int {
        throw db::DbError(QStringLiteral("conexão perdida"));
    });
    try {
        F_Erro.Translate(QStringLiteral("CTB_ONLINE: período fechado"));
        ADD_FAILURE() << "the error did not go on";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("conexão perdida"));
    }
    // The clearing ran although the exception was on its way out of Translate.
    EXPECT_EQ(accountingCalls(), QStringLiteral("grava_inconsistencia,zera_inconsistencia"));
    EXPECT_EQ(sessionScalar(QStringLiteral("select count(*) from vorta_fis.inconsistencia_contabilizacao")), "0");
}

// Lower-case "ctb_online" is an ordinary error: it gets the server's wording in the dialog, and
// neither accounting routine is called.
TEST_F(ErroTest, AccountingMarkIsCaseSensitive)
{
    logAccountingCalls();
    const QString shown = translate(QStringLiteral("ctb_online em minúsculas"));
    EXPECT_EQ(shown, wordingOf(QStringLiteral("ctb_online em minúsculas")));
    EXPECT_EQ(accountingCalls(), QString());
}

// The accounting block itself failing: the error dialog cannot handle the
// error, yet the user is told, with the original error and the failure.
TEST_F(ErroTest, FailureOfTheAccountingBlockIsShownToTheUser)
{
    // With the routine renamed away, the first call of the accounting block fails on a missing
    // function.
    tdb.exec(QStringLiteral("ALTER FUNCTION vorta_fis.pkg_inconsistencia_contabil_grava_inconsistencia()"
                            " RENAME TO grava_inconsistencia_fora"));
    // The handler captures this fixture, so it is removed again below, before the fixture goes
    // away.
    ui::setErrorHandler([this](const std::exception& e) { F_Erro.Translate(e); });
    ui::runGuarded([] { throw db::DbError(QStringLiteral("CTB_ONLINE: período fechado")); });
    ui::setErrorHandler(nullptr);
    ASSERT_EQ(script.records().size(), 1);
    const auto& shown = script.records().first();
    // A plain error message, not the TF_Erro dialog, since Translate itself failed. It must hold
    // the first error as well as the name of the missing routine.
    EXPECT_EQ(shown.kind, ui::MessageKind::Error);
    EXPECT_TRUE(shown.text.contains(QStringLiteral("CTB_ONLINE: período fechado"))) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(QStringLiteral("pkg_inconsistencia_contabil_grava_inconsistencia")))
        << shown.text.toStdString();
}
