#include "framework/C_Form5.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorHandler.h"
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A screen whose own handlers fail, as a derived screen's may.
class FailingScreen : public TF_Single_Form5 {
public:
    FailingScreen()
    {
        edit = new QLineEdit(ClientArea);
        ClientLayout->addWidget(edit);
    }
    bool FormKeyPress(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F5) throw db::DbError("falha na tecla");
        return TF_Single_Form5::FormKeyPress(event);
    }
    void B_SairClick() override { throw db::DbError("falha ao sair"); }
    QLineEdit* edit;
};

// Errors of user actions reach the installed handler (the error dialog)
// instead of crossing the event loop; silent aborts reach nobody.
TEST(GuardedHandlers, KeyAndButtonErrorsGoToTheErrorHandler)
{
    QStringList seen;
    ui::setErrorHandler([&](const std::exception& e) { seen << QString::fromUtf8(e.what()); });
    {
        FailingScreen screen;
        screen.show();
        QApplication::setActiveWindow(&screen);
        screen.edit->setFocus();
        QTest::keyClick(screen.edit, Qt::Key_F5);
        screen.B_Sair->click();
        QTest::keyClick(screen.edit, Qt::Key_A);   // other keys still reach the control
        EXPECT_EQ(screen.edit->text(), "a");
    }
    ui::setErrorHandler(nullptr);
    EXPECT_EQ(seen, (QStringList{"falha na tecla", "falha ao sair"}));

    int calls = 0;
    ui::setErrorHandler([&](const std::exception&) { ++calls; });
    ui::runGuarded([] { throw db::Abort(); });
    ui::setErrorHandler(nullptr);
    EXPECT_EQ(calls, 0);
}

} // namespace
