/*
 * Defines the wave-around colour; 255 sets just the red byte.
 */
#include "views/core/ViewSettings.h"

int32_t LiveViewsPassAroundColor = 255;
