/*
 * Checks how a configured sound path turns into a file on disk, and what playing does when that
 * file is or isn't there. The fixture points VORTA_SOUND_DIR at a new temporary folder for each
 * test, so a sound exists there only if the test writes it. A ScriptedInteraction counts the
 * beeps.
 */
#include "platform/ui/Interaction.h"
#include "platform/ui/SoundPlayer.h"
#include "tests/ui/WavFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Has the same name as the class under test, which must therefore be written ui::SoundPlayer.
class SoundPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("VORTA_SOUND_DIR", dir.path().toUtf8());
    }
    // The environment belongs to the whole process, so a leftover value would reach later tests.
    void TearDown() override { qunsetenv("VORTA_SOUND_DIR"); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SoundPlayer, WindowsPathsMapToTheSoundFolderKeepingTheFileName)
{
    // Drive paths keep only their last part and bare names gain the folder, while an absolute Unix
    // path passes unchanged.
    const struct { const char* given; QString expected; } cases[] = {
        {"c:\\work\\Erro.wav", dir.filePath(QStringLiteral("Erro.wav"))},
        {"C:\\Work\\Ok.wav", dir.filePath(QStringLiteral("Ok.wav"))},
        {"chimes.wav", dir.filePath(QStringLiteral("chimes.wav"))},
        {"/opt/sons/erro.wav", QStringLiteral("/opt/sons/erro.wav")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::soundFilePath(QString::fromLatin1(c.given)), c.expected) << c.given;
}

TEST_F(SoundPlayer, DefaultFolderWithoutTheSetting)
{
    qunsetenv("VORTA_SOUND_DIR");
    EXPECT_EQ(ui::soundFilePath(QStringLiteral("c:\\work\\Erro.wav")),
              QStringLiteral("/usr/share/digitacaoph/sounds/Erro.wav"));
}

TEST_F(SoundPlayer, MissingFileBeepsInstead)
{
    ui::ScriptedInteraction script;
    ui::SoundPlayer player(QStringLiteral("c:\\work\\Erro.wav"));
    EXPECT_FALSE(player.play());
    EXPECT_FALSE(player.enabled());
    EXPECT_EQ(script.beeps(), 1);
}

TEST_F(SoundPlayer, ExistingFilePlaysWithoutBeep)
{
    ASSERT_TRUE(testsupport::writeWav(dir.filePath(QStringLiteral("Erro.wav"))));
    ui::ScriptedInteraction script;
    ui::SoundPlayer player(QStringLiteral("c:\\work\\Erro.wav"));
    EXPECT_TRUE(player.play());
    EXPECT_TRUE(player.enabled());
    EXPECT_TRUE(player.play());   // a second play reuses the loaded sound
    EXPECT_EQ(script.beeps(), 0);
}
