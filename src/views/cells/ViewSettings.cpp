/*
 * Defines the shared wave-around colour; its starting value 255 is red.
 */
#include "views/cells/ViewSettings.h"

int32_t PassAroundColor = 255;
