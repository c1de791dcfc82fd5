#pragma once

// Values the live views share across windows.

#include <cstdint>

// The wave-around colour of the running order and the pit lane monitor (red when unset); the
// track map keeps its own.
extern int32_t LiveViewsPassAroundColor;
