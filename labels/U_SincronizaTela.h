#pragma once
#include <functional>
#include <stdexcept>

// The label worker reaches the screen and the host's database session only
// through here: each piece of work runs on the screen thread while the
// worker waits, so the session (one libpq connection) is never used by two
// threads at once and controls are touched only where they live.
//
// PreparaSincronizacaoTela() must run on the screen thread before a worker
// starts (CriarEtq does it). When the module's connection is released
// (LibExit), work not yet started is refused with ModuloEncerrado, so a
// running job ends instead of touching what was freed or waiting forever.

class ModuloEncerrado : public std::runtime_error {
public:
    ModuloEncerrado() : std::runtime_error("Módulo encerrado: a etiqueta não foi concluída") {}
};

void PreparaSincronizacaoTela();

// Runs the work on the screen thread (at once when called there) and
// rethrows what it threw.
void ExecutaNaTela(const std::function<void()>& trabalho);
