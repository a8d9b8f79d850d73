/*
 * Defines the shared text colours, which start at zero.
 */
#include "palette.h"

uint32_t colour_white;
uint32_t colour_red;
uint32_t colour_green;
