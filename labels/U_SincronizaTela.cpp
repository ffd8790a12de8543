/*
 * Passes work from a worker thread to the screen thread through Qt's event queue, then blocks the
 * worker until the work has ended or been refused. A Pedido carries the work, its exception and
 * its progress between the two threads, with the mutex estado and the condition mudou tying them
 * together. PreparaSincronizacaoTela must have created the Receptor first, or a worker's
 * ExecutaNaTela throws ModuloEncerrado.
 */
#include "labels/U_SincronizaTela.h"
#include "module/DataModule_Library.h"
#include "module/Library.h"
#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <list>
#include <memory>
#include <mutex>

namespace {

struct Pedido {
    std::function<void()> trabalho;
    std::exception_ptr erro;
    bool iniciado = false;
    bool concluido = false;
    bool recusado = false;
};

std::mutex estado;
std::condition_variable mudou;

// Lives on the screen thread as a child of the module's connection; its end
// refuses every piece of work still waiting.
class Receptor : public QObject {
public:
    using QObject::QObject;
    ~Receptor() override;
    std::list<std::shared_ptr<Pedido>> pendentes;
};

Receptor* receptor = nullptr;

Receptor::~Receptor()
{
    std::lock_guard lock(estado);
    for (const auto& p : pendentes)
        if (!p->iniciado) p->recusado = true;
    pendentes.clear();
    receptor = nullptr;
    mudou.notify_all();
}

bool naTela()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void executa(const std::shared_ptr<Pedido>& pedido)
{
    {
        std::lock_guard lock(estado);
        if (pedido->recusado) return;
        // Once iniciado is set the destructor no longer refuses this request, so the worker stays
        // blocked until the work, which may use the worker's own variables, has ended.
        pedido->iniciado = true;
    }
    try {
        pedido->trabalho();
    } catch (...) {
        pedido->erro = std::current_exception();
    }
    std::lock_guard lock(estado);
    // The work may itself have ended the module, leaving receptor null.
    if (receptor) receptor->pendentes.remove(pedido);
    pedido->concluido = true;
    mudou.notify_all();
}
}

void PreparaSincronizacaoTela()
{
    std::lock_guard lock(estado);
    if (receptor || !DataModule_Library) return;
    receptor = new Receptor(&DataModule_Library->Database1);
}

void ExecutaNaTela(const std::function<void()>& trabalho)
{
    if (naTela()) {
        trabalho();
        return;
    }
    auto pedido = std::make_shared<Pedido>();
    pedido->trabalho = trabalho;
    std::unique_lock lock(estado);
    if (!receptor) throw ModuloEncerrado();
    receptor->pendentes.push_back(pedido);
    // Queued with the lock held: executa cannot get past its own lock until the wait below
    // releases this one.
    QMetaObject::invokeMethod(receptor, [pedido] { executa(pedido); }, Qt::QueuedConnection);
    mudou.wait(lock, [&] { return pedido->concluido || pedido->recusado; });
    if (pedido->recusado) throw ModuloEncerrado();
    lock.unlock();
    if (pedido->erro) std::rethrow_exception(pedido->erro);
}
