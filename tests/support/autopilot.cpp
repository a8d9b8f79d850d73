#include "autopilot.h"

#include <memory>
#include <sstream>

#include "app/scene_state.h"
#include "battle/driver.h"
#include "game_run.h"
#include "headless.h"
#include "input/input.h"
#include "menu/title_menu.h"
#include "roller.h"

void fly(const Autopilot& pilot) {
    headless::set_random_source([pilot](int) { return side_rolling() == pilot.favoured ? 5 : 2; });
    auto visits = std::make_shared<int>(0);
    auto last_scene = std::make_shared<int>(-1);
    on_every_frame([pilot, visits, last_scene](int frame, char keys[256]) {
        if (func_state == 100 && *last_scene != 100) ++*visits;
        *last_scene = func_state;
        if (*visits >= pilot.title_visits || frame % 2 == 0) return;
        if (func_state == 100) {
            keys[menu_cursor == pilot.title_entry ? key_z : key_x] = 1;
            return;
        }
        keys[key_z] = 1;
        if (pilot.press_m || func_state == 310 || func_state == 410) keys[key_m] = 1;
    });
}

std::string frame_signature(int frame) {
    std::ostringstream o;
    const headless::Frame& f = headless::frame(frame);
    o << f.index << (f.flipped ? "F" : "") << ':';
    for (const headless::Op& op : f.ops)
        o << static_cast<int>(op.kind) << ',' << op.x << ',' << op.y << ',' << op.x2 << ',' << op.y2 << ','
          << op.handle << ',' << op.mirrored << op.transparent << ',' << op.opacity << ',' << op.colour << ','
          << op.play_type << op.from_top << ',' << op.ms << ',' << op.text << ';';
    return o.str();
}
