#pragma once
// A screen's captions across the module's three languages: a table of
// representative captions, and a guard over every caption the screen shows.
#include "platform/ui/Translation.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QSet>
#include <QTableView>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Puts the module back in Portuguese however the test ends.
struct VoltaParaPortugues {
    ~VoltaParaPortugues() { ui::languageDispatcher().setActiveLanguage(ui::Portuguese); }
};

inline const char* nomeIdioma(int idioma)
{
    return idioma == ui::Spanish ? "Spanish" : idioma == ui::English ? "English" : "Portuguese";
}

// One caption of a screen: how to read it and what it reads in each language.
struct Legenda {
    std::string onde;
    std::function<QString()> le;
    QString pt, es, en;
};

inline QString tituloColuna(const QTableView* grade, int coluna)
{
    return grade->model()->headerData(coluna, Qt::Horizontal, Qt::DisplayRole).toString();
}

// Every caption in Portuguese (as the screen opened), Spanish, English and
// Portuguese again; `emCadaIdioma` runs after each switch (pictures).
inline void verificaLegendas(const std::vector<Legenda>& legendas, const std::function<void(int)>& emCadaIdioma = {})
{
    VoltaParaPortugues volta;
    ASSERT_EQ(ui::languageDispatcher().activeLanguage(), ui::Portuguese);
    for (int idioma : {int(ui::Portuguese), int(ui::Spanish), int(ui::English), int(ui::Portuguese)}) {
        ui::languageDispatcher().setActiveLanguage(idioma);
        for (const Legenda& l : legendas) {
            const QString& esperado = idioma == ui::Spanish ? l.es : idioma == ui::English ? l.en : l.pt;
            EXPECT_EQ(l.le().toStdString(), esperado.toStdString()) << l.onde << " in " << nomeIdioma(idioma);
        }
        if (emCadaIdioma) emCadaIdioma(idioma);
    }
}

// A control's caption as the guard sees it.
struct Controle {
    QString nome;     // for failures: class and object name
    QString texto;
};

// A grid's own lines (its "no data" text) come from the grid platform's
// localizer, not from the screen's table.
inline bool dentroDeGrade(const QWidget* w, const QWidget* tela)
{
    for (const QWidget* p = w->parentWidget(); p && p != tela; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p)) return true;
    return false;
}

// The captions of the visible buttons, check and radio boxes, labels and
// group boxes of the screen itself (not of dialogs it holds), keyed by control.
inline QMap<const QWidget*, Controle> legendasVisiveis(QWidget* tela, const QStringList& ignorar)
{
    QMap<const QWidget*, Controle> out;
    for (QWidget* w : tela->findChildren<QWidget*>()) {
        if (w->window() != tela || !w->isVisibleTo(tela) || w->objectName().startsWith(QLatin1String("qt_"))
            || ignorar.contains(w->objectName()) || dentroDeGrade(w, tela))
            continue;
        QString texto;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            texto = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            texto = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            texto = g->title();
        else
            continue;
        out.insert(w, {QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName(), texto});
    }
    return out;
}

// Everything the screen reads in the active language: window title, texts,
// hints and grid titles of all its controls, visible or not.
inline QMap<QString, QString> tudoQueATelaMostra(QWidget* tela)
{
    QMap<QString, QString> out;
    out.insert(QStringLiteral("window title"), tela->windowTitle());
    int n = 0;
    for (QWidget* w : tela->findChildren<QWidget*>()) {
        if (w->window() != tela) continue;
        const QString chave = QStringLiteral("%1 %2 #%3").arg(QLatin1String(w->metaObject()->className()), w->objectName()).arg(n++);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) out.insert(chave + QStringLiteral(" text"), b->text());
        if (auto* l = qobject_cast<QLabel*>(w)) out.insert(chave + QStringLiteral(" text"), l->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) out.insert(chave + QStringLiteral(" title"), g->title());
        if (!w->toolTip().isEmpty()) out.insert(chave + QStringLiteral(" hint"), w->toolTip());
        if (auto* grade = qobject_cast<QTableView*>(w); grade && grade->model())
            for (int c = 0; c < grade->model()->columnCount(); ++c)
                out.insert(chave + QStringLiteral(" column %1").arg(c), tituloColuna(grade, c));
    }
    return out;
}

inline bool temLetra(const QString& texto)
{
    for (QChar c : texto)
        if (c.isLetter()) return true;
    return false;
}

// The guard of a whole screen: each visible caption that reads as words
// changes in Spanish, except those `mesmoEmEspanhol` lists (Spanish shares
// them with Portuguese: they must change in English) and those `mesmoEmTodos`
// lists (the same in the three languages). A control missing from the
// screen's table keeps its Portuguese and fails here. Each listed exception
// must be on the screen, so the lists cannot go stale. Back in Portuguese,
// everything the screen shows reads exactly as before. `ignorar` names
// controls that show data or messages, not captions. The screen must be shown.
inline void verificaTelaTraduzida(QWidget* tela, const QStringList& mesmoEmEspanhol, const QStringList& mesmoEmTodos = {},
                                  const QStringList& ignorar = {})
{
    VoltaParaPortugues volta;
    ASSERT_EQ(ui::languageDispatcher().activeLanguage(), ui::Portuguese);
    // A toolbar lays its commands out, and so shows them, only on a shown screen.
    ASSERT_TRUE(tela->isVisible()) << tela->objectName().toStdString() << ": show the screen first";
    const QMap<QString, QString> antes = tudoQueATelaMostra(tela);
    const auto pt = legendasVisiveis(tela, ignorar);
    ui::languageDispatcher().setActiveLanguage(ui::Spanish);
    const auto es = legendasVisiveis(tela, ignorar);
    ui::languageDispatcher().setActiveLanguage(ui::English);
    const auto en = legendasVisiveis(tela, ignorar);
    ui::languageDispatcher().setActiveLanguage(ui::Portuguese);

    const std::string nomeTela = tela->objectName().toStdString();
    QSet<QString> vistos;
    int verificados = 0;
    for (auto it = pt.constBegin(); it != pt.constEnd(); ++it) {
        const QString& texto = it->texto;
        if (!temLetra(texto)) continue;
        ++verificados;
        vistos.insert(texto);
        const std::string onde = nomeTela + ": " + it->nome.toStdString() + " \"" + texto.toStdString() + "\"";
        ASSERT_TRUE(es.contains(it.key()) && en.contains(it.key())) << onde << " disappeared after a language change";
        const QString emEspanhol = es[it.key()].texto, emIngles = en[it.key()].texto;
        if (mesmoEmTodos.contains(texto)) {
            EXPECT_EQ(emEspanhol, texto) << onde;
            EXPECT_EQ(emIngles, texto) << onde;
        } else if (mesmoEmEspanhol.contains(texto)) {
            EXPECT_EQ(emEspanhol, texto) << onde;
            EXPECT_NE(emIngles, texto) << onde << " stays Portuguese in English";
        } else {
            EXPECT_NE(emEspanhol, texto) << onde << " stays Portuguese in Spanish";
        }
    }
    EXPECT_GT(verificados, 0) << nomeTela << ": no caption was checked";
    for (const QString& excecao : mesmoEmEspanhol + mesmoEmTodos)
        EXPECT_TRUE(vistos.contains(excecao)) << nomeTela << ": listed caption \"" << excecao.toStdString()
                                              << "\" is not on the screen";

    const QMap<QString, QString> depois = tudoQueATelaMostra(tela);
    ASSERT_EQ(depois.keys(), antes.keys()) << nomeTela;
    for (auto it = antes.constBegin(); it != antes.constEnd(); ++it)
        EXPECT_EQ(depois[it.key()].toStdString(), it.value().toStdString())
            << nomeTela << ": " << it.key().toStdString() << " after Spanish, English and back to Portuguese";
}

} // namespace testsupport
