#pragma once
#include "platform/db/Connection.h"
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

namespace ui { class TranslationDispatcher; }

// Texts of the grid platform (menus, filter dialogs, messages) loaded from
// "traducaodevexpress.ini": one INI section per language, keys are the
// texts' identifiers. Without the file the built-in texts stay.
class GridLocalizer {
public:
    bool load(const QString& path);
    QStringList languages() const { return m_languages; }
    // Selects a language by index from 0, clamped to the languages defined.
    void setLanguage(int index);
    int language() const { return m_language; }
    bool active() const { return m_active; }
    void activate() { m_active = !m_languages.isEmpty(); }
    QString text(const QString& key, const QString& fallback) const;

private:
    QStringList m_languages;
    QHash<QString, QHash<QString, QString>> m_texts;
    int m_language = 0;
    bool m_active = false;
};

// The module's one database connection ("Data_Base") and language switch.
class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* parent = nullptr);
    ~TDataModule_Library() override;

    db::Connection Database1;
    ui::TranslationDispatcher* siLangDispatcher_Main;
    GridLocalizer cxLocalizer;

    void DataModuleCreate();
    // Loads "traducaodevexpress.ini" from the folder, when it is there, and
    // gives its texts to every grid of the module.
    void carregaTraducaoGrade(const QString& pasta);
    void Database1AfterConnect();
    void SetEmpresa(double codigo_empresa);

    // Folder of the running program, where the grid texts file is looked for.
    static QString programFolder();
    // The parameter list stored with the module; deployment settings come from
    // the environment (DIGITACAOPH_SERVER_NAME, DIGITACAOPH_USER_NAME,
    // DIGITACAOPH_PASSWORD), nothing is built in.
    static QStringList storedParams();
};
