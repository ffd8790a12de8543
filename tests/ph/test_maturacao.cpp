// Maturation on the detail screen: the chamber temperature log typed and imported from a
// logger's file, and the ticked halves marked matured through the server.
#include "ph/U_DigitacaoPHTemperaturaCamara.h"
#include "platform/ui/Screenshot.h"
#include "tests/ph/ph_fixture.h"
#include "tests/support/Traducao.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Puts one carcass of a real session into a known state, so that its two halves differ in pH
// alone: same slaughter hour, same reading hour, same chamber log. Tests add log readings through
// registraCamara or through the F11 dialog, then compare what the detail grid shows with what the
// database holds. Times are written as whole hours after slaughter, the unit the maturation tests
// reason in.
class PhMaturacaoTest : public PhScreenTest {
protected:
    // The base fixture comes first, since the list and the database connection used below belong
    // to it. The ASSERTs stop a test here when the session is missing or the slaughter hour did
    // not take, rather than letting it fail later on a misleading status.
    void SetUp() override
    {
        PhScreenTest::SetUp();
        abreLista();
        ASSERT_FALSE(lista->MainTable->isEmpty());
        sessao = lista->MainTable->fieldByName("ID_HISTORICO_ABERTURA_CAMARA").asString();
        // The session is flagged for maturation directly in the table, before the list is searched
        // again at the end of SetUp.
        tdb.exec("update vorta_pec.historico_abertura_camara set maturacao = 1 where id_historico_abertura_camara = " + sessao);
        // One carcass of the session slaughtered two days ago, both halves read 30 h after:
        // band 1 below the pH limit, band 2 above it.
        const QString registro = scalar("select min(id_registro_abate) from vorta_pec.historico_abertura_camara_item"
                                        " where id_historico_abertura_camara = " + sessao);
        // Taken from the database clock and cut to the hour, 48 to 49 hours ago. A reading 30 h
        // after slaughter is thus at least 18 h in the past, and chamber readings up to 24 h are
        // never in the future, which the server refuses. With no minutes or seconds, the typed
        // format, which stops at minutes, loses nothing.
        abate = QDateTime::fromString(scalar("select to_char(date_trunc('hour', localtimestamp) - interval '48 hours',"
                                             " 'YYYY-MM-DD HH24:MI:SS')"),
                                      "yyyy-MM-dd HH:mm:ss");
        const QString t = abate.toString("yyyy-MM-dd HH:mm:ss");
        // The slaughter hour can come from two places. A carcass with a weighing gets it there;
        // without one the subquery yields null, this update matches no row, and the next one sets
        // data_abate instead. The hora_abate check then proves that the server's own function sees
        // the chosen hour, whichever branch applied.
        tdb.exec(QStringLiteral("update vorta_pec.carcaca_pesagem set data_pesagem = '%1' where id_carcaca_pesagem ="
                                " (select id_carcaca_pesagem from vorta_pec.registro_abate where id_registro_abate = %2)")
                     .arg(t, registro));
        tdb.exec(QStringLiteral("update vorta_pec.registro_abate set data_abate = '%1'"
                                " where id_registro_abate = %2 and id_carcaca_pesagem is null").arg(t, registro));
        ASSERT_EQ(scalar("select to_char(vorta_pec.hora_abate(" + registro + "), 'YYYY-MM-DD HH24:MI:SS')"), t);
        // Writes a half's pH and reading time and returns the id of its item. The three-argument
        // arg() fills %1 to %3 in one pass, so the single ones after it land on %4 (banda) and %5
        // (session); reordering them would swap the values silently.
        auto meia = [&](int banda, const char* ph) {
            tdb.exec(QStringLiteral("update vorta_pec.historico_abertura_camara_item set valor_ph = %1,"
                                    " data_leitura_ph = timestamp '%2' + interval '30 hours'"
                                    " where id_registro_abate = %3 and banda = %4 and id_historico_abertura_camara = %5")
                         .arg(QLatin1String(ph), t, registro).arg(banda).arg(sessao));
            return scalar(QStringLiteral("select id_hist_abertura_camara_item from vorta_pec.historico_abertura_camara_item"
                                         " where id_registro_abate = %1 and banda = %2 and id_historico_abertura_camara = %3")
                              .arg(registro).arg(banda).arg(sessao));
        };
        meiaConforme = meia(1, "5.60");
        meiaAcida = meia(2, "6.20");
        // Searches again after the updates above, because the list was opened before them.
        lista->B_LocalizaClick();
    }

    // A chamber reading some hours after slaughter, stored as the server's routine stores it.
    void registraCamara(int horas, double temperatura) const
    {
        // Goes through the test's own connection, not the screen, so these rows already exist when
        // the dialog opens. arg(double) writes a decimal point whatever the locale, as SQL needs.
        tdb.scalar(QStringLiteral("select vorta_pec.temperatura_camara_registra(%1, '%2', %3)")
                       .arg(sessao, abate.addSecs(horas * 3600).toString("yyyy-MM-dd HH:mm:ss"))
                       .arg(temperatura));
    }
    // The same instant registraCamara would store for these hours, in the day-first form the
    // dialog takes and its grid shows.
    QString digitado(int horas) const { return abate.addSecs(horas * 3600).toString("dd/MM/yyyy HH:mm"); }

    // The detail's row of a half and what it shows of it.
    static int linha(TF_DigitacaoPHDetalhe& d, const QString& id)
    {
        db::Query& itens = *d.Q_Historico_Abertura_Camara_Item;
        // Ids are compared as text, because the fixture keeps them as the strings the database
        // returned.
        for (int r = 0; r < itens.recordCount(); ++r)
            if (itens.value(r, itens.fieldIndex("ID_HIST_ABERTURA_CAMARA_ITEM")).toString() == id) return r;
        return -1;
    }
    static QString mostra(TF_DigitacaoPHDetalhe& d, const QString& id, const char* campo)
    {
        db::Query& itens = *d.Q_Historico_Abertura_Camara_Item;
        const int r = linha(d, id);
        // A missing half gives a text no field holds, so a comparison fails with a readable reason
        // instead of matching an empty value.
        return r < 0 ? QStringLiteral("(no row)") : itens.value(r, itens.fieldIndex(campo)).toString();
    }

    // Runs `corpo` in the chamber temperature dialog opened by F11.
    void naTemperaturaCamara(TF_DigitacaoPHDetalhe& d, const std::function<void(TF_DigitacaoPHTemperaturaCamara&)>& corpo)
    {
        // Without this flag, an F11 that opened nothing would skip the expectations inside corpo
        // and the test would pass unnoticed.
        bool mostrou = false;
        // The handler must be in place before the key press, since it answers the dialog that F11
        // opens.
        scripted.onModal("TF_DigitacaoPHTemperaturaCamara", [&](QDialog* dlg) {
            mostrou = true;
            corpo(*static_cast<TF_DigitacaoPHTemperaturaCamara*>(dlg));
            // The dialog is left as Rejected, and the tests still find their readings stored: each
            // one is saved when added, not when the dialog is accepted.
            return int(QDialog::Rejected);
        });
        QTest::keyClick(&d, Qt::Key_F11);
        EXPECT_TRUE(mostrou);
    }

    // The messages the operator was shown (the screens' own modal shows left out).
    QStringList avisos() const
    {
        QStringList t;
        // Kept in the order shown, so avisos().value(0) is the first message since the records
        // were last cleared.
        for (const auto& r : scripted.records())
            if (r.kind != ui::MessageKind::Modal) t << r.text.trimmed();
        return t;
    }

    // One string per row, date and temperature joined by a space, e.g. "<date> 3,5", so a whole
    // grid compares in one expectation.
    static QStringList linhas(QTableWidget* grade)
    {
        QStringList l;
        for (int r = 0; r < grade->rowCount(); ++r) l << grade->item(r, 0)->text() + " " + grade->item(r, 1)->text();
        return l;
    }

    // Ids are held as text because they are spliced into SQL and compared with grid values.
    QString sessao, meiaConforme, meiaAcida;
    QDateTime abate;
};

// Follows a half from undecided ("I") to compliant ("C") by one typed reading. Readings at 0 to 16
// h leave 8 h open before the 24 h mark; adding 20 h leaves no stretch longer than 4 h, the
// spacing of the others, and the log counts as complete.
TEST_F(PhMaturacaoTest, TypedChamberReadingCompletesTheLogAndTheHalfBecomesCompliant)
{
    for (int h : {0, 4, 8, 12, 16}) registraCamara(h, 3.0);   // the last 8 h unrecorded
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        ASSERT_EQ(mostra(d, meiaConforme, "SITUACAO_MATURACAO"), "I");
        EXPECT_EQ(mostra(d, meiaConforme, "CONFORMIDADE_MATURACAO"),
                  QString::fromUtf8("Sem decisão: temperatura da câmara com intervalos sem registro"));
        naTemperaturaCamara(d, [&](TF_DigitacaoPHTemperaturaCamara& t) {
            EXPECT_EQ(t.grdTemperaturas->rowCount(), 5);
            ASSERT_EQ(t.focusWidget(), t.edtDataHora);
            QTest::keyClicks(t.edtDataHora, digitado(20));
            QTest::keyClick(t.edtDataHora, Qt::Key_Return);   // on to the temperature, as on every screen
            ASSERT_EQ(t.focusWidget(), t.edtTemperatura);
            QTest::keyClicks(t.edtTemperatura, "3,5");
            QTest::keyClick(t.edtTemperatura, Qt::Key_Return);
            // The sixth row, after the five stored beforehand. value() gives an empty string when
            // the row is absent, so the check fails instead of crashing.
            EXPECT_EQ(linhas(t.grdTemperaturas).value(5), digitado(20) + " 3,5");
            EXPECT_TRUE(t.edtTemperatura->text().isEmpty());
            EXPECT_FALSE(ui::saveScreenshot(&t, "ph_temperatura_camara").isEmpty());
        });
        // Read right after the dialog closes, with no refresh from the test: the detail must
        // reload its rows by itself.
        EXPECT_EQ(mostra(d, meiaConforme, "SITUACAO_MATURACAO"), "C");
        EXPECT_EQ(mostra(d, meiaConforme, "CONFORMIDADE_MATURACAO"), "Conforme");
        // The same complete log leaves this half non-compliant, so its pH of 6.20 is what decides.
        EXPECT_EQ(mostra(d, meiaAcida, "SITUACAO_MATURACAO"), "N");
        EXPECT_EQ(d.txtResumoConformes->text(), "1");
    });
    // Checks the stored form: the typed "3,5" becomes 3.5, with origin D and the connected role as
    // the user.
    EXPECT_EQ(scalar("select origem || ' ' || temperatura || ' ' || usuario from vorta_pec.temperatura_camara"
                     " where id_historico_abertura_camara = " + sessao + " and data_hora = '"
                     + abate.addSecs(20 * 3600).toString("yyyy-MM-dd HH:mm:ss") + "'"),
              "D 3.5 " + role);
    EXPECT_TRUE(avisos().isEmpty()) << avisos().join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhMaturacaoTest, RefusedChamberReadingIsShownAndNothingStored)
{
    struct Caso {
        const char* dataHora;   // null: a good one
        const char* temperatura;
        const char* mensagem;
    };
    // The first four break the temperature (letters, two decimals, a thousands separator, empty),
    // the next two the date, one of them well formed but not in the calendar. These texts are
    // refused as unreadable, quoting the input back; the last case is readable and gets as far as
    // the server.
    const Caso casos[] = {
        {nullptr, "abc", "Temperatura inválida: \"abc\". Informe graus Celsius com até uma casa decimal (ex.: 2,5)."},
        {nullptr, "2,55", "Temperatura inválida: \"2,55\". Informe graus Celsius com até uma casa decimal (ex.: 2,5)."},
        {nullptr, "1.002,5", "Temperatura inválida: \"1.002,5\". Informe graus Celsius com até uma casa decimal (ex.: 2,5)."},
        {nullptr, "", "Temperatura inválida: \"\". Informe graus Celsius com até uma casa decimal (ex.: 2,5)."},
        {"31/02/2026 10:00", "3,0", "Data/hora inválida: \"31/02/2026 10:00\". Informe dd/mm/aaaa hh:mm."},
        {"ontem", "3,0", "Data/hora inválida: \"ontem\". Informe dd/mm/aaaa hh:mm."},
        // readable, refused by the server: its wording
        {"01/01/2099 10:00", "3,0", "Temperatura recusada: Temperatura da câmara precisa de data/hora (não futura) e valor."},
    };
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        naTemperaturaCamara(d, [&](TF_DigitacaoPHTemperaturaCamara& t) {
            for (const Caso& c : casos) {
                // Drops the previous case's messages, since avisos() is compared as a whole list
                // below.
                scripted.clear();
                // Both fields are emptied because keyClicks adds to whatever text a refused
                // attempt left behind.
                t.edtDataHora->clear();
                t.edtTemperatura->clear();
                QTest::keyClicks(t.edtDataHora, c.dataHora ? QString::fromUtf8(c.dataHora) : digitado(4));
                QTest::keyClicks(t.edtTemperatura, QString::fromUtf8(c.temperatura));
                t.edtTemperatura->setFocus();   // Enter in the temperature adds
                QTest::keyClick(t.edtTemperatura, Qt::Key_Return);
                EXPECT_EQ(avisos(), texto(c.mensagem)) << c.temperatura;
                // No reading is registered beforehand in this test, so the grid must stay at zero
                // rows throughout.
                EXPECT_EQ(t.grdTemperaturas->rowCount(), 0) << c.temperatura;
            }
        });
    });
    EXPECT_EQ(scalar("select count(*) from vorta_pec.temperatura_camara where id_historico_abertura_camara = " + sessao), "0");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PhMaturacaoTest, LoggerFileTakesItsGoodLinesAndNamesEachRefusedOne)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString caminho = pasta.filePath("registrador.csv");
    {
        // The inner block closes the file, which flushes it to disk before the import reads it.
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QStringList conteudo{
            "Data Hora;Temperatura",                                                      // 1 header: refused
            digitado(0) + ";3,0",                                                         // 2 semicolon, decimal comma
            abate.addSecs(4 * 3600).toString("yyyy-MM-dd HH:mm:ss") + ",3.5",             // 3 comma, decimal point
            digitado(8) + ",4,0",                                                         // 4 comma, decimal comma
            "",                                                                           // 5 blank
            digitado(12) + ";abc",                                                        // 6 unreadable temperature
            QDateTime::currentDateTime().addDays(2).toString("dd/MM/yyyy HH:mm") + ";3,0", // 7 future: the server refuses
            digitado(16) + ";2,5\r",                                                      // 8 Windows line end
            digitado(20) + ";80,0",                                                       // 9 outside the table's range
        };
        f.write(conteudo.join('\n').toUtf8());
    }
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        naTemperaturaCamara(d, [&](TF_DigitacaoPHTemperaturaCamara& t) {
            t.ImportaArquivo(caminho);
            EXPECT_EQ(linhas(t.grdTemperaturas), (QStringList{digitado(0) + " 3,0", digitado(4) + " 3,5", digitado(8) + " 4,0",
                                                              digitado(16) + " 2,5"}));
        });
        EXPECT_EQ(mostra(d, meiaConforme, "SITUACAO_MATURACAO"), "I");   // 16 h to 24 h unrecorded
    });
    const QStringList mostrado = avisos().value(0).split('\n');
    // One summary line plus one per refusal. Asserted before indexing; with no message at all,
    // split() still returns one empty entry and the test stops here.
    ASSERT_EQ(mostrado.size(), 5) << avisos().join('\n').toStdString();
    EXPECT_EQ(mostrado[0], "Linhas importadas: 4. Linhas recusadas: 4.");
    EXPECT_EQ(mostrado[1], QString::fromUtf8("Linha 1: ilegível (use data hora;temperatura)"));
    EXPECT_EQ(mostrado[2], QString::fromUtf8("Linha 6: ilegível (use data hora;temperatura)"));
    EXPECT_TRUE(mostrado[3].startsWith("Linha 7: ")) << mostrado[3].toStdString();
    EXPECT_TRUE(mostrado[3].contains(QString::fromUtf8("não futura"))) << mostrado[3].toStdString();
    EXPECT_TRUE(mostrado[4].startsWith("Linha 9: ")) << mostrado[4].toStdString();
    EXPECT_EQ(scalar("select count(*) from vorta_pec.temperatura_camara where id_historico_abertura_camara = " + sessao), "4");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Marks a mixed pair in one go: a refusal of one half must not hold back the other. The log runs
// to 24 h, so pH alone separates them.
TEST_F(PhMaturacaoTest, MarkingMaturedTakesTheCompliantHalfAndShowsTheServersRefusalOfTheOther)
{
    for (int h : {0, 4, 8, 12, 16, 20, 24}) registraCamara(h, 3.0);
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        ASSERT_EQ(mostra(d, meiaConforme, "SITUACAO_MATURACAO"), "C");
        // Ticks through the model's check role, as a click on the grid's check box would, not by
        // writing to the query.
        for (const QString& meia : {meiaConforme, meiaAcida})
            d.DS_Historico_Abertura_Camara_Item->setData(
                d.DS_Historico_Abertura_Camara_Item->index(linha(d, meia), d.gridColumn("SELECIONADO")), Qt::Checked,
                Qt::CheckStateRole);
        // The refusal names the half by this text, which is compared after F12.
        const QString nomeAcida = mostra(d, meiaAcida, "LOTE_SEQ_BANDA").trimmed();
        QTest::keyClick(&d, Qt::Key_F12);
        EXPECT_EQ(mostra(d, meiaConforme, "MATURADA"), "1");
        EXPECT_EQ(mostra(d, meiaAcida, "MATURADA"), "0");
        const QStringList mostrado = avisos().value(0).split('\n');
        ASSERT_EQ(mostrado.size(), 2) << avisos().join('\n').toStdString();
        EXPECT_EQ(mostrado[0], "Meias marcadas como maturadas: 1. Recusadas: 1.");
        EXPECT_TRUE(mostrado[1].startsWith("Meia " + nomeAcida + ": ")) << mostrado[1].toStdString();
        EXPECT_TRUE(mostrado[1].contains(QString::fromUtf8("não está abaixo de"))) << mostrado[1].toStdString();
        // The ticks stay, so the refused half can be marked once read again.
        EXPECT_EQ(mostra(d, meiaAcida, "SELECIONADO"), "1");
    });
    // Ordered by banda, so the compliant half (band 1) comes first and "1,0" has one meaning.
    EXPECT_EQ(scalar("select string_agg(maturada::text, ',' order by banda) from vorta_pec.historico_abertura_camara_item"
                     " where id_hist_abertura_camara_item in (" + meiaConforme + "," + meiaAcida + ")"),
              "1,0");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Switches language while the dialog stays open, so title, column headers and later messages must
// all follow without reopening it.
TEST_F(PhMaturacaoTest, ChamberTemperatureDialogAndItsRefusalsFollowTheLanguage)
{
    struct Caso {
        int idioma;
        const char* titulo;
        // Both headers in one string, joined by '|' as the check below joins them.
        const char* colunas;
        const char* recusa;
    };
    // The English refusal also changes its example to a decimal point, 2.5 instead of 2,5.
    const Caso casos[] = {
        {ui::Portuguese, "Temperatura da Câmara", "Data/Hora|Temperatura (°C)",
         "Temperatura inválida: \"x\". Informe graus Celsius com até uma casa decimal (ex.: 2,5)."},
        {ui::Spanish, "Temperatura de la Cámara", "Fecha/Hora|Temperatura (°C)",
         "Temperatura inválida: \"x\". Informe grados Celsius con hasta un decimal (ej.: 2,5)."},
        {ui::English, "Chamber Temperature", "Date/Time|Temperature (°C)",
         "Invalid temperature: \"x\". Enter degrees Celsius with at most one decimal (e.g. 2.5)."},
    };
    testsupport::VoltaParaPortugues volta;
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        naTemperaturaCamara(d, [&](TF_DigitacaoPHTemperaturaCamara& t) {
            for (const Caso& c : casos) {
                ui::languageDispatcher().setActiveLanguage(c.idioma);
                EXPECT_EQ(t.windowTitle(), QString::fromUtf8(c.titulo));
                EXPECT_EQ(t.grdTemperaturas->horizontalHeaderItem(0)->text() + "|" + t.grdTemperaturas->horizontalHeaderItem(1)->text(),
                          QString::fromUtf8(c.colunas));
                scripted.clear();
                // A valid date is set each round, so the "x" in the temperature is what gets
                // refused.
                t.edtDataHora->setText(digitado(4));
                t.edtTemperatura->clear();
                t.edtTemperatura->setFocus();
                QTest::keyClicks(t.edtTemperatura, "x");
                QTest::keyClick(t.edtTemperatura, Qt::Key_Return);
                EXPECT_EQ(avisos(), texto(c.recusa)) << c.titulo;
            }
        });
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
