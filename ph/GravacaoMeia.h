#pragma once
// What the station writes on a carcass half, without widgets: the hock label
// read into its key, the carcass's tare, the origin and window of a pH, a
// weighing from the scale, its reversal, a write-off by the shrink and an
// anomaly taken off. The pH detail and the station without a screen both
// run these, on the module's connection; each write is one transaction that is
// rolled back whole when any statement fails, and the error goes on to the
// caller, who tells the operator.
#include "ph/CicloEstacao.h"
#include "platform/db/Query.h"

#include <QString>
#include <QVariant>

// A hock label: "R", the 13-digit slaughter key, the band (1 or 2) and the origin (1 to 3).
struct EtiquetaCarcaca {
    qlonglong registroAbate = 0;
    int banda = 0;
    QString recusa;   // the label's refusal, "" when it reads
};
// Throws, as any conversion error, when the origin is not a digit or the key is beyond an integer.
EtiquetaCarcaca LeEtiquetaCarcaca(const QString& codigo);

// The refusal of a pH outside the company's plausible window, "" when it is inside.
QString RecusaFaixaPH(double valor, double minimo, double maximo);
// The refusal of a change to a half whose lot was shipped, deboned or cancelled ("" when none
// did), from its lots' rows (columns expedido and cancelado).
QString RecusaMeiaQueSaiu(db::Dataset& lotes);
// Tells the server where the session's next pH comes from: 'M' the meter, 'D' typed.
void InformaOrigemPH(QChar origem);

class TGravacaoMeia {
public:
    TGravacaoMeia();

    // Whether the server holds a weight for the half: a row read before another station
    // reversed it still shows one.
    bool pesadaNoServidor(const QVariant& item);

    // The tare of the carcass's species group, or `padrao` when it has none.
    double taraCarcaca(qlonglong registroAbate, double padrao);

    // Who weighed and where, then the server's routine stores the weights and the quartering.
    void gravaPesagem(const TCicloEstacao::Pesagem& p, const QVariant& tabelaPcp, const QString& terminal);

    struct Baixa {
        QVariant item;
        qlonglong registroAbate = 0;
        int banda = 0;
        double pesoAbate = 0;   // the half's slaughter weight
    };
    // The half's chilled weight is its slaughter weight less `percentual` %; the tare is recorded with it.
    void gravaBaixa(const Baixa& meia, double percentual, double tara, const QString& justificativa,
                    const QVariant& tabelaPcp, const QString& terminal);

    // The half's weighing undone by the server's routine, which commits by itself: it runs
    // outside any transaction.
    void estornaPesagem(qlonglong registroAbate, int banda);

    // A motive recorded by hand taken off the carcass (its band "A", "B" or "AB") and the
    // carcass classified again by the server, in one transaction.
    void excluiAnomalia(const QVariant& idAnomalia, const QVariant& idRegistroAbate, const QString& banda);

    db::Query qryTaraGrupoEspecie;
    db::Query Q_GravaPesagem;
    db::Query Q_ExcluiAnomalia;

private:
    void gravaPesos(const QVariant& item, qlonglong registroAbate, int banda, double bruto, double liquido, double tara);
};
