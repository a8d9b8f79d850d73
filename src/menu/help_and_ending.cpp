/*
 * Draws three text screens, each of which waits for Z and then changes func_state: help goes back
 * to 100, the first congratulation leads to 270 and the second to 100.
 */
#include "help_and_ending.h"

#include "../app/scene_state.h"
#include "../assets/assets.h"
#include "../assets/palette.h"
#include "../input/input.h"
#include "../kit/kit.h"

void help_notice() {
    kit_draw_text(10, 10, colour_white,
                  "まだこの項目は未実装です。説明書を参照してください。Ｚキーで戻ります。");
    if (key_pressed(key_z)) func_state = 100;
}

void congratulations_first() {
    kit_draw_text(10, 10, colour_white, "Congraturations!!");
    if (key_pressed(key_z)) func_state = 270;
}

void congratulations_second() {
    kit_draw_text(10, 10, colour_white, "Congraturations!!");
    kit_draw_text(10, 50, colour_white, "ハルモアをプレイしていただき、ありがとうございました！！");
    kit_draw_text(10, 90, colour_white, "もういちどＺキーを押すとタイトルに戻ります。");
    kit_draw_text(10, 130, colour_white, "製作　－OBU　－NIMBRO");
    if (key_pressed(key_z)) {
        // help_notice returns to the same scene without this request.
        request_title_music();
        func_state = 100;
    }
}
