#pragma once
// Waits inside handlers run in 10 ms steps, each handling the pending events
// first, so the window stays responsive. A wait of `ms` makes ms div 10 + 1
// steps (one step for a negative `ms`): never less than one step.
inline constexpr int pdelay_step_ms = 10;

constexpr int pdelay_steps(int ms) { return ms < 0 ? 1 : ms / pdelay_step_ms + 1; }
