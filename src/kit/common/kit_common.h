// Pieces both kit backends share, one header each: text conversion at the
// CP932 edge, the formatted-text buffers, the seed, the dice, the on-screen
// log and colours. Including this one brings them all.
#pragma once

#include "colour.h"
#include "cp932.h"
#include "dice.h"
#include "format.h"
#include "frame_digest.h"
#include "log.h"
#include "seed.h"
