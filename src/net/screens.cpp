/*
 * Draws white lines of text on a cleared screen, and runs single kit passes that show them until
 * the window closes or Escape is down.
 */
#include "screens.h"

#include "../input/input.h"
#include "../kit/common/kit_common.h"
#include "../kit/kit.h"

namespace net {

void draw_lines(const std::vector<std::string>& lines) {
    kit_clear_screen();
    int y = 120;
    for (const std::string& line : lines) {
        // An empty line draws nothing but still takes its 24 pixels.
        if (!line.empty()) kit_draw_text(40, y, kit_colour(255, 255, 255), "%s", kit::utf8_to_cp932(line.c_str()).c_str());
        y += 24;
    }
}

bool show(const std::vector<std::string>& lines) {
    if (kit_process_messages() != 0) return false;
    draw_lines(lines);
    char keys[kit_key_count] = {};
    kit_read_keyboard(keys);
    kit_flip();
    return keys[key_escape] == 0;
}

}  // namespace net
