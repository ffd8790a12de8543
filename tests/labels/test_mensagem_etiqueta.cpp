// The label message dialogs: destination and ticks stored for the reprint,
// and the yes/OK/no box.
#include "labels/U_ImpressaoEtiquetasMensagem.h"
#include "labels/U_MensagemEtiqueta.h"
#include "labels_fixture.h"
#include "module/U_VORTA.h"
#include "platform/db/Query.h"
#include "platform/ui/Screenshot.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

class MensagemEtiquetaTest : public LabelTest {
protected:
    // Key, number and text of the session's IN-list rows.
    QStringList clausulaIn()
    {
        db::Query q(&db::dataBase());
        q.setSql("select chave || ':' || coalesce(numero::text, caracter) from vorta.clausula_in order by chave, numero, caracter");
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) out << q.field(0).asString();
        return out;
    }
    int mostra(TF_MensagemEtiqueta& d, const std::function<void(TF_MensagemEtiqueta&)>& acao)
    {
        scripted.onModal([&](QDialog*) {
            acao(d);
            return d.result();
        });
        return ui::interaction().runModal(&d);
    }
    QStringList informacoes() const
    {
        QStringList out;
        for (const auto& r : scripted.records())
            if (r.kind == ui::MessageKind::Information) out << r.title + "|" + r.text;
        return out;
    }
};

TEST_F(MensagemEtiquetaTest, OkStoresTheDestinationAndTheTicks)
{
    TF_MensagemEtiqueta d;
    QString porta = "PRN";
    d.Panel1->setText("Selecione a porta da Impressora                 ");
    d.ComboBox1->setVisible(true);
    d.p_DigitacaoPH = true;
    d.p_Porta = &porta;
    const int r = mostra(d, [&](TF_MensagemEtiqueta& m) {
        EXPECT_EQ(m.ComboBox1->currentText(), "PRN");
        EXPECT_EQ(m.ComboBox1->pos(), QPoint(485, 35));
        EXPECT_TRUE(m.pnlParametros->isVisible());
        ui::saveScreenshot(&m, "etiqueta_mensagem");
        m.ComboBox1->setCurrentText("TSPRN");
        m.chkBandaA->setChecked(false);
        m.chkPontaAgulha->setChecked(false);
        QTest::mouseClick(m.SpeedButton1, Qt::LeftButton);
    });
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_EQ(porta, "TSPRN");
    EXPECT_EQ(clausulaIn(), (QStringList{"1:1", "1:3", "2:B", "3:2"}));
    EXPECT_GE(scripted.beeps(), 1);   // the error sound, a beep without its file
}

TEST_F(MensagemEtiquetaTest, PiecesAndHalvesAreRequiredBeforeClosing)
{
    TF_MensagemEtiqueta d;
    QString porta = "PRN";
    d.ComboBox1->setVisible(true);
    d.p_DigitacaoPH = true;
    d.p_Porta = &porta;
    const int r = mostra(d, [&](TF_MensagemEtiqueta& m) {
        for (QCheckBox* c : {m.chkTraserio, m.chkPontaAgulha, m.chkDianteiro}) c->setChecked(false);
        m.SpeedButton1Click();
        EXPECT_TRUE(m.isVisible());
        m.chkDianteiro->setChecked(true);
        m.chkBandaA->setChecked(false);
        m.chkBandaB->setChecked(false);
        m.SpeedButton1Click();
        EXPECT_TRUE(m.isVisible());
        m.chkBandaB->setChecked(true);
        m.SpeedButton1Click();
    });
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_EQ(informacoes(), (QStringList{"..::Informação::..|É necessário informar uma das peças para realizar a impressão!",
                                          "..::Informação::..|É necessário informar uma das bandas para realizar a impressão!"}));
    EXPECT_EQ(clausulaIn(), (QStringList{"1:3", "2:B", "3:2"}));
}

TEST_F(MensagemEtiquetaTest, ClosingTheWindowChangesNothing)
{
    GravaClausulaIn(1, 9);
    TF_MensagemEtiqueta d;
    QString porta = "LPT1";
    d.ComboBox1->setVisible(true);
    d.p_DigitacaoPH = true;
    d.p_Porta = &porta;
    const int r = mostra(d, [&](TF_MensagemEtiqueta& m) {
        m.ComboBox1->setCurrentText("COM2");
        m.close();
    });
    EXPECT_NE(r, QDialog::Accepted);
    EXPECT_EQ(porta, "LPT1");
    EXPECT_EQ(clausulaIn(), QStringList{"1:9"});
}

TEST_F(MensagemEtiquetaTest, PlainMessageHidesTheChoices)
{
    TF_MensagemEtiqueta d;
    d.Panel1->setText("Aviso");
    const int r = mostra(d, [&](TF_MensagemEtiqueta& m) {
        EXPECT_FALSE(m.pnlParametros->isVisible());
        EXPECT_FALSE(m.ComboBox1->isVisible());
        m.SpeedButton1Click();
    });
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_TRUE(clausulaIn().isEmpty());
}

TEST_F(MensagemEtiquetaTest, YesOkAndNoAnswerTheirCodes)
{
    const struct { const char* nome; std::function<void(TF_ImpressaoEtiquetasMensagem&)> acao; int resultado; int janela; } casos[] = {
        {"sim", [](TF_ImpressaoEtiquetasMensagem& m) { QTest::mouseClick(m.SpeedButton2, Qt::LeftButton); }, 6, QDialog::Accepted},
        {"ok", [](TF_ImpressaoEtiquetasMensagem& m) { QTest::mouseClick(m.SpeedButton1, Qt::LeftButton); }, 1, QDialog::Accepted},
        {"nao", [](TF_ImpressaoEtiquetasMensagem& m) { QTest::mouseClick(m.SpeedButton3, Qt::LeftButton); }, 7, QDialog::Rejected},
        {"esc", [](TF_ImpressaoEtiquetasMensagem& m) { QTest::keyClick(&m, Qt::Key_Escape); }, 7, QDialog::Rejected},
    };
    for (const auto& c : casos) {
        TF_ImpressaoEtiquetasMensagem d;
        d.Panel1->setText("Número de Etiqueta inexistente!");
        scripted.onModal([&](QDialog*) {
            if (QLatin1String(c.nome) == QLatin1String("sim")) ui::saveScreenshot(&d, "etiqueta_impressao_mensagem");
            c.acao(d);
            return d.result();
        });
        EXPECT_EQ(ui::interaction().runModal(&d), c.janela) << c.nome;
        EXPECT_EQ(d.resultado, c.resultado) << c.nome;
    }
    EXPECT_GE(scripted.beeps(), 4);
}
