// The text colours every screen draws with, as kit colour values. The title
// menu sets them when it starts (the kit makes colour values only once it is
// up); until then they are 0.
#pragma once

#include <cstdint>

extern uint32_t colour_white;
extern uint32_t colour_red;    // 1P's cursor on the character select
extern uint32_t colour_green;  // 2P's cursor on the character select
