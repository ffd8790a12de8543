#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// The code page a ZPL format declares with ^CI, as far as the module writes
// text into it: 28 is UTF-8, 27 Windows-1252, 0 to 13 Code Page 850 (the
// national variants of 1 to 12 are taken as 850); any other page is written
// as ASCII only. Characters a page cannot hold are printed as "?".
class PaginaCodigoZPL {
public:
    static PaginaCodigoZPL doNumero(int ci);
    static PaginaCodigoZPL utf8() { return doNumero(28); }

    int numero() const { return m_numero; }
    bool operator==(const PaginaCodigoZPL& o) const { return m_numero == o.m_numero; }

    // The text with every character the page cannot hold replaced by "?";
    // those characters are added to *substituidos (once each).
    QString ajusta(const QString& texto, QStringList* substituidos) const;
    // The bytes of a text the page holds (see ajusta).
    QByteArray codifica(const QString& texto) const;

private:
    enum class Tipo { Utf8, Cp1252, Cp850, Ascii };
    PaginaCodigoZPL(Tipo tipo, int numero) : m_tipo(tipo), m_numero(numero) {}
    int byteDe(char32_t c) const;   // -1 when the page lacks it

    Tipo m_tipo;
    int m_numero;
};
