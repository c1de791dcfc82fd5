#pragma once

// Values the live views share across windows.

#include <cstdint>

// The wave-around colour of the running order and the pit lane monitor (red when unset).
extern int32_t PassAroundColor;
