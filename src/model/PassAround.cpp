/*
 * Gives PassAroundColor its start value, the default from the header.
 */
#include "model/PassAround.h"

TColor PassAroundColor = kDefaultPassAroundColor;
