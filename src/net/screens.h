// The screens online play shows before the game (waiting for a peer, the
// lobby): lines of text drawn straight through the kit, on the desktop and
// on the page alike.
#pragma once

#include <string>
#include <vector>

namespace net {

// Lines (UTF-8) from the top of a cleared screen.
void draw_lines(const std::vector<std::string>& lines);
// One pass of the kit's loop showing `lines`. False once the window closed
// or Escape was pressed.
bool show(const std::vector<std::string>& lines);

}  // namespace net
